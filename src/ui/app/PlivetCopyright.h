#pragma once

#include <QString>

// The version text and the credit lines the About window, the help window and the support mail
// show.
namespace PlivetCopyright {

// The program's version ("1.0.0" when none was set).
QString shortVersion();
QString makerLine();
QString copyrightLine();

}  // namespace PlivetCopyright
