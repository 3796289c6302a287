#include "main/FileIcon.h"

#include "widgets/SystemSymbol.h"

#include <QHash>
#include <QMimeDatabase>

namespace FileIcon {

QIcon forPath(const QString& path)
{
    static QHash<QString, QIcon> byType;
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const auto known = byType.constFind(type.name());
    if (known != byType.cend()) return *known;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = SystemSymbol::icon(QStringLiteral("doc"), 64, QColor(142, 142, 147));
    byType.insert(type.name(), icon);
    return icon;
}

}  // namespace FileIcon
