/*
 * Sends requests to model services, reads their replies and decides where an API key may travel.
 * send() lets a timer, a cancel token, a size limit and the redirect guard each abort the reply;
 * shared records tell afterwards which one acted, and each cause becomes its own exception. The
 * key rule is applied twice: when vendorRequest builds a request, and again for each redirect of a
 * request that carries "Authorization".
 */
#include "engines/ModelHttp.h"

#include "engines/DecodingError.h"
#include "engines/LLMError.h"
#include "engines/NetworkError.h"
#include "foundation/Json.h"
#include "foundation/PlivetError.h"

#include <QCoro/QCoroNetworkReply>

#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <memory>

namespace ModelHttp {

namespace {

// Why send() aborted the reply. An aborted reply reports the same Qt error whatever the cause, so
// each handler sets its flag before calling abort().
struct Flags {
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
};

// The awaiting coroutine may resume from inside the reply's own finished signal, where deleting
// the reply directly is not allowed; the event loop does it later.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

bool isPrivateOrLoopback(const QHostAddress& address)
{
    if (address.isLoopback()) return true;
    static const QList<QPair<QHostAddress, int>> ranges = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
    };
    QHostAddress probe = address;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also unwraps ::ffff:a.b.c.d
    if (isV4) probe = QHostAddress(v4);
    for (const auto& range : ranges)
        if (probe.isInSubnet(range)) return true;
    return false;
}

// "scheme://host:port", the port always written; no path, query or user part, which may carry
// secrets of their own.
QString originText(const QUrl& url)
{
    if (url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    // QUrl::host() gives an IPv6 address without brackets; they are put back so that its colons
    // cannot be confused with the one before the port.
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    return scheme + QStringLiteral("://") + host + u':' + QString::number(port);
}

}  // namespace

QNetworkAccessManager& network()
{
    // Lives as long as its thread; the main thread's one lives to the end of the process.
    static thread_local QNetworkAccessManager* manager = nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager();
        QThread* thread = QThread::currentThread();
        // Deferred deletions still run after finished(), so the manager is destroyed in the thread
        // it belongs to.
        QObject::connect(thread, &QThread::finished, manager, &QObject::deleteLater);
    }
    return *manager;
}

bool keyMayFollowRedirect(const QUrl& from, const QUrl& to)
{
    // A relative target such as "/v2/chat" takes the origin of `from`. Default ports are filled in
    // below, so https without a port equals https with port 443.
    const QUrl target = from.resolved(to);
    const auto port = [](const QUrl& u) { return u.port(u.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    return target.scheme().compare(from.scheme(), Qt::CaseInsensitive) == 0 &&
           target.host().compare(from.host(), Qt::CaseInsensitive) == 0 && port(target) == port(from) &&
           keyMayBeSentTo(target);
}

// Must run before the request is sent. Under this policy the reply waits at a redirect for
// redirectAllowed, so guardRedirects has to be connected as well.
void prepareRedirects(QNetworkRequest& request)
{
    // Left to the default policy, the network layer sends the key to wherever a reply points.
    if (request.hasRawHeader("Authorization"))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guardRedirects(QNetworkReply* reply, const QNetworkRequest& request, const std::shared_ptr<RefusedRedirect>& refused)
{
    if (!request.hasRawHeader("Authorization")) return;
    const QUrl origin = request.url();
    // `origin` stays the first request's URL, so every hop of a redirect chain is measured against
    // it and not against the hop before.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, refused](const QUrl& to) {
        if (keyMayFollowRedirect(origin, to)) {
            emit reply->redirectAllowed();
            return;
        }
        // Filled before abort(), which can finish the reply and wake the awaiting coroutine before
        // it returns.
        refused->origin = originText(origin);
        refused->target = originText(origin.resolved(to));
        // A target without a host has no origin text; the URL itself is kept, less its user part,
        // so the error still has something to name.
        if (refused->target.isEmpty()) refused->target = to.toString(QUrl::RemoveUserInfo);
        reply->abort();
    });
}

void throwIfRedirectRefused(const std::shared_ptr<RefusedRedirect>& refused)
{
    // A filled origin is the mark of a refusal; an untouched record or a null pointer passes.
    if (refused && !refused->origin.isEmpty()) throw LLMError::keyRedirectRefused(refused->origin, refused->target);
}

QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body, int timeoutMs, CancelToken cancel,
                        qint64 maxReplyBytes)
{
    cancel.throwIfCancelled();
    // Our own timer, so a time-out is told apart from a cancel (both abort the reply).
    request.setTransferTimeout(0);
    prepareRedirects(request);
    QNetworkReply* raw = verb == "GET" ? network().get(request) : network().sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
    auto flags = std::make_shared<Flags>();
    const auto refused = std::make_shared<RefusedRedirect>();
    // Connected before control returns to the event loop, so no redirect can arrive unguarded.
    guardRedirects(raw, request, refused);

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [flags, raw] {
        flags->timedOut = true;
        raw->abort();
    });
    // Never restarted: the limit covers the whole exchange, not just the silence between bytes.
    timer.start(timeoutMs);
    cancel.onCancel(raw, [flags, raw] {
        // A cancel that comes after the end must not turn a complete reply into a cancelled one.
        if (raw->isFinished()) return;
        flags->cancelled = true;
        raw->abort();
    });
    // Counts the bytes received, so the cap does not depend on an announced length. At the default
    // cap 33554432 bytes pass and one more aborts.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [flags, raw, maxReplyBytes](qint64 received, qint64) {
        if (received <= maxReplyBytes || flags->tooLarge) return;
        flags->tooLarge = true;
        raw->abort();
    });

    co_await raw;
    timer.stop();

    // The flags come before the status: a reply aborted for its size may already hold status 200
    // and would otherwise pass as a success with part of its body. When several causes are set, a
    // cancel wins.
    if (flags->cancelled) throw CancelledError();
    throwIfRedirectRefused(refused);
    if (flags->timedOut)
        throw NetworkError(NetworkError::Code::timedOut, QStringLiteral("The request timed out."),
                           QNetworkReply::TimeoutError);
    if (flags->tooLarge)
        throw DecodingError(QStringLiteral("The reply exceeds %1 bytes.").arg(maxReplyBytes));

    // Qt sets error() for a 404 or 500 too, so the presence of a status, not error(), decides
    // whether there is a reply to give back.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0) throw NetworkError::fromReply(raw->error(), raw->errorString());
    co_return Reply{status.toInt(), raw->readAll()};
}

bool keyMayBeSentTo(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    if (host == QLatin1String("localhost")) return true;
    if (host.endsWith(QLatin1String(".local"))) return true;
    QHostAddress address;
    // setAddress parses literals and makes no DNS lookup.
    if (!address.setAddress(host)) return false;  // any other name may resolve anywhere
    return isPrivateOrLoopback(address);
}

// Filters the UTF-8 bytes. The unsigned cast keeps bytes from 0x80 up, which a signed char would
// make negative and drop. "abc\r\n" gives "Bearer abc".
QByteArray bearer(const QString& key)
{
    QByteArray value = QByteArrayLiteral("Bearer ");
    for (char c : key.toUtf8())
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) value.append(c);
    return value;
}

std::optional<QUrl> endpointURL(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    // The host test catches a forgotten scheme: "localhost:8080/v1" parses with "localhost" as its
    // scheme and no host.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

QNetworkRequest jsonRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QNetworkRequest vendorRequest(const QString& address, const LLMSettings& settings)
{
    const auto url = endpointURL(address);
    if (!url) throw LLMError::of(LLMError::Kind::badURL);
    // A placeholder key skips the transport check, but the header is still set below, so the
    // redirect rules apply to it too.
    if (!settings.isPlaceholderKey() && !keyMayBeSentTo(*url)) throw LLMError::insecureKeyTransport(url->host());
    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", bearer(settings.apiKey));
    return request;
}

QList<QJsonObject> choiceMessages(const QByteArray& body)
{
    const auto root = Json::parseObject(body);
    if (!root) throw DecodingError(QStringLiteral("The reply is not a JSON object."));
    const QJsonValue choices = root->value(QStringLiteral("choices"));
    if (!choices.isArray()) throw DecodingError(QStringLiteral("The reply has no \"choices\" array."));
    // An empty "choices" array gives an empty list, not an error; a single malformed choice
    // rejects the whole reply.
    QList<QJsonObject> messages;
    for (const QJsonValue& choice : choices.toArray()) {
        const QJsonValue message = choice.toObject().value(QStringLiteral("message"));
        if (!choice.isObject() || !message.isObject())
            throw DecodingError(QStringLiteral("A choice of the reply has no \"message\" object."));
        messages.append(message.toObject());
    }
    return messages;
}

QString bodyText(int status, const QByteArray& body)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) return QStringLiteral("HTTP ") + QString::number(status);
    return text;
}

}  // namespace ModelHttp
