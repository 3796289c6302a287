/*
 * Builds a mailto link from the support address and a prefilled text and hands it to a link
 * opener. contact() drives the rest: mailtoURL() joins the encoded parts, then the replaceable
 * opener or the desktop's gets the link. When there is no valid link, or the opener refuses it,
 * the address goes to the clipboard instead.
 */
#include "app/Support.h"

#include "app/PlivetCopyright.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QSysInfo>

#ifndef PLIVET_SUPPORT_ADDRESS
#define PLIVET_SUPPORT_ADDRESS ""
#endif

namespace Support {

namespace {

UrlOpener& opener()
{
    static UrlOpener o;
    return o;
}

// Query values keep letters, digits and "!$'()*+,-./:;?@_~"; everything else (also "&" and "=",
// which would end the value) is percent-encoded from its UTF-8 bytes.
QByteArray encodeQueryValue(const QString& value)
{
    static const QByteArray kept = QByteArrayLiteral("!$'()*+,-./:;?@_~");
    QByteArray out;
    for (const char ch : value.toUtf8()) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alnum || kept.contains(ch)) {
            out.append(ch);
        } else {
            out.append('%');
            // Each half of the byte gives one hex digit, so a leading zero is kept: a line feed
            // (0x0A) becomes "%0A", and "é" (bytes C3 A9) becomes "%C3%A9".
            out.append(QByteArray::number(byte >> 4, 16).toUpper());
            out.append(QByteArray::number(byte & 0xF, 16).toUpper());
        }
    }
    return out;
}

}  // namespace

QString address()
{
    const QString configured = QStringLiteral(PLIVET_SUPPORT_ADDRESS).trimmed();
    return configured.isEmpty() ? QStringLiteral("support@plivet.example") : configured;
}

QString systemVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

QString prefilledBody()
{
    return QStringLiteral("------------------\nApp Version: ") + QStringLiteral("Plivet v") +
           PlivetCopyright::shortVersion() + QStringLiteral("\nSystem Version: ") + systemVersion() +
           QStringLiteral("\n------------------\nPlease describe your issue or feedback below:\n\n");
}

std::optional<QUrl> mailtoURL()
{
    // The second argument lists characters left as they are in the address. The subject needs the
    // stricter encoding: its "&" becomes "%26", since a bare one would end the subject and begin
    // another field.
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(address(), "!$&'()*+,/:=@") +
                               QByteArrayLiteral("?subject=") +
                               encodeQueryValue(QStringLiteral("[Plivet Support] Feedback & Inquiry")) +
                               QByteArrayLiteral("&body=") + encodeQueryValue(prefilledBody());
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Setting an empty function brings the desktop's opener back, as contact() tests it on each call.
void setUrlOpener(UrlOpener o) { opener() = std::move(o); }

void contact()
{
    if (const auto url = mailtoURL()) {
        const bool opened = opener() ? opener()(*url) : QDesktopServices::openUrl(*url);
        if (opened) return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto* data = new QMimeData;
        data->setText(address());
        clipboard->setMimeData(data);
    }
}

}  // namespace Support
