#include "app/FocusRingStripper.h"

#include "app/AppAppearance.h"
#include "app/NoFocusRingStyle.h"

#include <QApplication>
#include <QStyle>

namespace FocusRingStripper {

bool isStripped() { return qobject_cast<NoFocusRingStyle*>(QApplication::style()) != nullptr; }

void stripAll()
{
    if (!qApp || isStripped()) return;
    // A fresh base style of the same kind: the proxy owns its base, the application owns the old one.
    const QString key = QApplication::style()->name();
    QApplication::setStyle(new NoFocusRingStyle(key));
    // A new style may bring its own palette; keep the appearance the program chose.
    if (const auto dark = AppAppearance::current()) QApplication::setPalette(AppAppearance::palette(*dark));
}

}  // namespace FocusRingStripper
