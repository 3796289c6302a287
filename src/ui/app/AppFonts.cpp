/*
 * Loads the bundled font from the program's resources and reports whether that worked.
 */
#include "app/AppFonts.h"

#include <QFontDatabase>

namespace AppFonts {

bool registerBundledFonts()
{
    // The static makes the registration run once; later calls repeat the first result, a failure
    // included.
    static const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/ui/fonts/Sora-Regular.otf"));
    return id >= 0;
}

}  // namespace AppFonts
