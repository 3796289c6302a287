/*
 * Turns a symbol name into an icon in one colour at two pixel densities. The name is first
 * translated through a fixed table and looked up in the icon theme; if either step fails, the
 * bundled drawing of the untranslated name is used. `icon` and `fromTheme` share that lookup, so
 * they agree as long as the theme stays the same.
 */
#include "widgets/SystemSymbol.h"

#include "widgets/StyleKit.h"

#include <QHash>
#include <QPainter>

namespace SystemSymbol {

namespace {

const QHash<QString, QString>& names()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-import-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("moon.stars"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("minus"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen-symbolic")},
    };
    return table;
}

QIcon themeIcon(const QString& symbolName)
{
    const QString name = freedesktopName(symbolName);
    // A name the table or the theme lacks gives a null icon, which `icon` takes as the sign to
    // fall back.
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) return {};
    return QIcon::fromTheme(name);
}

}  // namespace

QString freedesktopName(const QString& symbolName) { return names().value(symbolName); }

bool fromTheme(const QString& symbolName) { return !themeIcon(symbolName).isNull(); }

QIcon icon(const QString& symbolName, int size, const QColor& color)
{
    const QIcon theme = themeIcon(symbolName);
    if (theme.isNull()) return StyleKit::symbolIcon(symbolName, size, color);
    QIcon result;
    // Symbolic icons are one-colour drawings: only their coverage counts.
    const auto draw = [&theme](QPainter& p, const QRect& area) { theme.paint(&p, area); };
    // `draw` refers to the local `theme`, which works because `tinted` runs it before returning.
    for (const qreal dpr : {1.0, 2.0}) result.addPixmap(StyleKit::tinted(size, color, dpr, draw));
    return result;
}

}  // namespace SystemSymbol
