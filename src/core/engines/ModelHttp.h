#pragma once

#include "engines/LLMSettings.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkReply;

// The one road to model services over HTTP: a request sent through the thread's shared network
// manager and awaited on its event loop.
namespace ModelHttp {

struct Reply {
    int status = 0;
    QByteArray body;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// Replies larger than this are not read (a model's answer is far smaller).
constexpr qint64 kMaxReplyBytes = 32ll * 1024 * 1024;

// The network manager of the calling thread, made on first use.
QNetworkAccessManager& network();

// Sends `body` with `verb` ("GET" sends none) and gives the HTTP status and body, whatever the
// status. Throws NetworkError when no HTTP reply came (a time-out after `timeoutMs` as
// NetworkError::Code::timedOut), CancelledError when `cancel` fired (the reply is aborted), and
// DecodingError when the reply exceeds `maxReplyBytes`.
QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body, int timeoutMs, CancelToken cancel,
                        qint64 maxReplyBytes = kMaxReplyBytes);

// Whether an API key may travel to `url`: over https, or over plain http only to this machine
// (localhost, 127.0.0.0/8, ::1), a ".local" name or a private network (10/8, 172.16/12,
// 192.168/16, fc00::/7).
bool keyMayBeSentTo(const QUrl& url);

// Whether a key-bearing request to `from` may follow a redirect to `to` (relative to `from`):
// the same origin (scheme, host, port) and an address the key may travel to.
bool keyMayFollowRedirect(const QUrl& from, const QUrl& to);

// What a request carrying "Authorization" does with redirects: the request is set to ask
// (prepareRedirects), and the reply then follows one only where keyMayFollowRedirect allows
// (guardRedirects); any other redirect aborts it before anything is sent there, and `refused`
// holds the two origins. throwIfRedirectRefused turns that into LLMError::keyRedirectRefused.
// Requests without a key keep the manager's policy.
struct RefusedRedirect {
    QString origin;  // scheme://host:port of the request
    QString target;  // the same of where the reply pointed
};
void prepareRedirects(QNetworkRequest& request);
void guardRedirects(QNetworkReply* reply, const QNetworkRequest& request, const std::shared_ptr<RefusedRedirect>& refused);
void throwIfRedirectRefused(const std::shared_ptr<RefusedRedirect>& refused);

// The "Authorization" value for a key as the settings hold it. Control characters (a pasted
// line break) are left out: in a header they would end it and start others.
QByteArray bearer(const QString& key);

// `address` as a URL with a scheme and a host (read strictly), or none.
std::optional<QUrl> endpointURL(const QString& address);

// A request to `url` whose body is JSON.
QNetworkRequest jsonRequest(const QUrl& url);

// A request to the cloud vendor at `address` with the settings' key as "Authorization". Throws
// LLMError badURL when `address` is not a URL with a scheme and a host, and
// insecureKeyTransport when a real key may not travel to it.
QNetworkRequest vendorRequest(const QString& address, const LLMSettings& settings);

// {"choices": [{"message": {…}}, …]}, a chat completion: the message of every choice, in order.
// Throws DecodingError when the body is not of that shape; what a message holds is not looked at.
QList<QJsonObject> choiceMessages(const QByteArray& body);

// The body as UTF-8 text, or "HTTP <status>" when it is not valid UTF-8.
QString bodyText(int status, const QByteArray& body);

}  // namespace ModelHttp
