/*
 * Takes the first source that answers: the environment variable, then the desktop portal, then
 * off.
 */
#include "app/ReducedMotion.h"

#include "app/DesktopPortal.h"

#include <QtGlobal>

namespace ReducedMotion {

bool isOn()
{
    const QByteArray forced = qgetenv("PLIVET_REDUCED_MOTION");
    // A non-empty value other than "1", such as "0", keeps motion on without asking the portal.
    if (!forced.isEmpty()) return forced == "1";
    if (const auto animations = DesktopPortal::readSetting(QStringLiteral("org.gnome.desktop.interface"),
                                                           QStringLiteral("enable-animations"))) {
        if (animations->userType() == QMetaType::Bool) return !animations->toBool();
    }
    return false;
}

}  // namespace ReducedMotion
