#include "app/ChromeTextField.h"

#include "app/AppAppearance.h"
#include "shell/ThemeStore.h"

#include <QLineEdit>

namespace ChromeTextField {

namespace {

constexpr const char* kFollowed = "plivetChromeTextField";

QString rgba(QColor c, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(opacity * 255));
}

void restyle(QLineEdit* field)
{
    // The text colour of the appearance the program shows (or is about to show).
    const QColor text = AppAppearance::palette(ThemeStore::shared().resolvedDark()).color(QPalette::WindowText);
    // Written for this one field: focus keeps the same border.
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 7px; border: 1px solid %1; border-radius: 6px;"
                                        " background: %2; }")
                             .arg(rgba(text, 0.14), rgba(text, 0.06)));
}

}  // namespace

void apply(QLineEdit* field)
{
    if (!field) return;
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    restyle(field);
    if (!field->property(kFollowed).toBool()) {
        field->setProperty(kFollowed, true);
        QObject::connect(&ThemeStore::shared(), &ThemeStore::modeChanged, field, [field] { restyle(field); });
    }
}

}  // namespace ChromeTextField
