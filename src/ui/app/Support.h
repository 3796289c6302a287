#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The support contact: a prefilled mail in the user's mail program, or, when no program takes
// the link, the support address on the clipboard. The address is a build-time setting.
namespace Support {

// The support address (configured with -DPLIVET_SUPPORT_ADDRESS=… at build time).
QString address();

// mailto:<address>?subject=…&body=…, the query values percent-encoded; none when it does not
// form a valid link.
std::optional<QUrl> mailtoURL();
// The mail body: the program's version and the system's name and kernel version.
QString prefilledBody();
// The system line's text: the distribution's name and the kernel version.
QString systemVersion();

// Opens the mail; falls back to the clipboard silently.
void contact();

// Who opens links (the desktop's opener unless replaced); returns whether it took the link.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);

}  // namespace Support
