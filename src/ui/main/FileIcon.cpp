#include "main/FileIcon.h"

#include "widgets/SystemSymbol.h"

#include <QCache>
#include <QHash>
#include <QMimeDatabase>

namespace FileIcon {

QIcon forPath(const QString& path)
{
    // The type follows from the file name alone, so each name is matched against the type
    // patterns once (a strip repaints the same names over and over).
    static QCache<QString, QIcon> byName(4096);
    static QHash<QString, QIcon> byType;
    static const QMimeDatabase types;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);  // empty for a folder's path
    if (const QIcon* seen = name.isEmpty() ? nullptr : byName.object(name)) return *seen;
    const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    auto known = byType.constFind(type.name());
    if (known == byType.cend()) {
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = SystemSymbol::icon(QStringLiteral("doc"), 64, QColor(142, 142, 147));
        known = byType.insert(type.name(), icon);
    }
    if (name.isEmpty()) return *known;
    byName.insert(name, new QIcon(*known));
    return *known;
}

}  // namespace FileIcon
