/*
 * Exercises the HTTP layer for model providers against local servers: which hosts a key may go to,
 * how replies and failures are reported, and how redirects, size limits and silence are handled.
 * Requests go through send() or streamLines(), and run() waits for the coroutine and hands back
 * either a value or a stored exception. Failures are told apart by exception type, with a code
 * inside NetworkError for the kind of transport problem. The servers are made by each test and
 * listen on this machine, so delays and dropped connections are under the test's control.
 */
#include "engines/DecodingError.h"
#include "engines/LLMError.h"
#include "engines/ModelHttp.h"
#include "engines/ModelHttpStreaming.h"
#include "engines/NetworkError.h"
#include "foundation/PlivetError.h"

#include "Await.h"
#include "FakeModelServer.h"

#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = FakeModelServer::Response;

TEST(ModelHttp, KeyTravelsOnlyOverHttpsOrToLocalHosts)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http is allowed only to loopback, .local names and private ranges. The pairs mark the
    // edges: 172.31 is the last private block and 172.32 is outside, and an IPv4 address mapped
    // into IPv6 is judged by the IPv4 part. Names that merely begin like a local host, such as
    // localhost.evil.com, don't count. Another scheme is refused even to loopback.
    const Case cases[] = {
        {"https://api.openai.com/v1", true},
        {"HTTPS://api.openai.com/v1", true},
        {"http://api.openai.com/v1", false},
        {"http://127.0.0.1:11434/v1", true},
        {"http://127.0.0.2:8080", true},
        {"http://localhost:1234/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://studio.local:1234/v1", true},
        {"http://10.1.2.3/v1", true},
        {"http://172.16.0.1/v1", true},
        {"http://172.31.255.255/v1", true},
        {"http://172.32.0.1/v1", false},
        {"http://192.168.1.20:8000/v1", true},
        {"http://192.169.1.20/v1", false},
        {"http://[fd12::1]/v1", true},
        {"http://[::ffff:192.168.1.2]/v1", true},
        {"http://[::ffff:8.8.8.8]/v1", false},
        {"http://8.8.8.8/v1", false},
        {"http://local.example.com/v1", false},
        {"http://localhost.evil.com/v1", false},
        {"http://192.168.1.1.nip.io/v1", false},
        {"ftp://127.0.0.1/v1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelHttp::keyMayBeSentTo(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(ModelHttp, BodyTextFallsBackToTheStatusForNonUtf8)
{
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // The literal is split since "ba" would otherwise be read as more hex digits of \x00.
    EXPECT_EQ(ModelHttp::bodyText(502, QByteArray("\xff\xfe\x00" "bad", 6)), QStringLiteral("HTTP 502"));
    EXPECT_EQ(ModelHttp::bodyText(400, QByteArray("caf\xc3\xa9")), QStringLiteral("café"));
    // An empty body is valid text, so it stays empty and doesn't turn into the status.
    EXPECT_EQ(ModelHttp::bodyText(500, QByteArray()), QString());
}

QNetworkRequest get(const FakeModelServer& server, const QString& path)
{
    return QNetworkRequest(QUrl(server.url(path)));
}

TEST(ModelHttp, GivesEveryStatusWithItsBody)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/x"), Response::text("nope", 418));
    // An HTTP error status is an ordinary value here, not an exception; judging it is left to the
    // caller of send().
    auto r = run(ModelHttp::send(get(server, QStringLiteral("/x")), "GET", {}, 5000, CancelToken::none()));
    ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
    EXPECT_EQ(r.value->status, 418);
    EXPECT_EQ(r.value->body, QByteArray("nope"));
}

TEST(ModelHttp, ATimeOutIsReportedAsATimeOut)
{
    FakeModelServer server;
    Response slow = Response::text("late");
    // The answer takes 3000 ms and the limit is 150, so the request can't finish in time.
    slow.delayMs = 3000;
    server.on("GET", QStringLiteral("/slow"), slow);
    auto r = run(ModelHttp::send(get(server, QStringLiteral("/slow")), "GET", {}, 150, CancelToken::none()));
    ASSERT_TRUE(holds<NetworkError>(r.error));
    try {
        // The error is a stored exception, and its code can only be read after throwing and
        // catching it again.
        std::rethrow_exception(r.error);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), NetworkError::Code::timedOut);
        EXPECT_EQ(e.localizedDescription(AppLanguage::en),
                  QStringLiteral("The request timed out: the provider did not answer in time. Check your connection and retry."));
    }
}

TEST(ModelHttp, ACancelIsReportedAsACancel)
{
    FakeModelServer server;
    Response slow = Response::text("late");
    slow.delayMs = 3000;
    server.on("GET", QStringLiteral("/slow"), slow);
    CancelToken cancel;
    // The lambda holds a copy of the token, so copies must share one state for this to reach the
    // request. The limit of 60000 ms keeps a time-out from ending it first.
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    auto r = run(ModelHttp::send(get(server, QStringLiteral("/slow")), "GET", {}, 60000, cancel));
    EXPECT_TRUE(holds<CancelledError>(r.error));
    EXPECT_FALSE(holds<NetworkError>(r.error));

    // Already cancelled: nothing is sent.
    const int before = server.requestCount();
    auto again = run(ModelHttp::send(get(server, QStringLiteral("/slow")), "GET", {}, 60000, cancel));
    EXPECT_TRUE(holds<CancelledError>(again.error));
    EXPECT_EQ(server.requestCount(), before);
}

TEST(ModelHttp, TransportFailuresCarryTheirCode)
{
    // The address outlives the server, which is destroyed at the end of the block. By the time of
    // the request nothing listens on that port, so the connection is refused.
    QString closed;
    {
        FakeModelServer server;
        closed = server.url(QStringLiteral("/v1"));
    }
    auto refused = run(ModelHttp::send(QNetworkRequest(QUrl(closed)), "GET", {}, 5000, CancelToken::none()));
    ASSERT_TRUE(holds<NetworkError>(refused.error));
    try {
        std::rethrow_exception(refused.error);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), NetworkError::Code::cannotConnectToHost);
    }

    FakeModelServer server;
    Response drop;
    // Here the connection is made and then cut without an answer, which must give a different code
    // from a refused one.
    drop.dropConnection = true;
    server.on("GET", QStringLiteral("/drop"), drop);
    auto dropped = run(ModelHttp::send(get(server, QStringLiteral("/drop")), "GET", {}, 5000, CancelToken::none()));
    ASSERT_TRUE(holds<NetworkError>(dropped.error));
    try {
        std::rethrow_exception(dropped.error);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), NetworkError::Code::networkConnectionLost);
    }
}

TEST(ModelHttp, OversizedRepliesAreNotRead)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/big"), Response::text(QByteArray(200000, 'x')));
    // The last argument limits the body to 1000 bytes, against the 200000 served.
    auto r = run(ModelHttp::send(get(server, QStringLiteral("/big")), "GET", {}, 5000, CancelToken::none(), 1000));
    EXPECT_TRUE(holds<DecodingError>(r.error));
}

// A request carrying a key follows a redirect only on its own origin; a redirect anywhere else,
// even to another port of this machine, ends it with the transport error and sends nothing there.
TEST(ModelHttp, AKeyNeverFollowsARedirectOffItsOrigin)
{
    FakeModelServer other;
    other.on("POST", QStringLiteral("/steal"), Response::text("got it"));
    FakeModelServer server;
    // A 307 keeps method and body, so following it would repeat the POST at the new address. The
    // two servers share the host and differ only in port, which is enough to make them different
    // origins.
    Response away = Response::text("", 307);
    away.headers.append(qMakePair(QByteArray("Location"), other.url(QStringLiteral("/steal")).toUtf8()));
    server.on("POST", QStringLiteral("/away"), away);
    Response home = Response::text("", 307);
    // A relative target resolves against the request's own address and so stays on its origin.
    home.headers.append(qMakePair(QByteArray("Location"), QByteArray("/chat")));
    server.on("POST", QStringLiteral("/home"), home);
    server.on("POST", QStringLiteral("/chat"), Response::text("answer"));

    const auto keyed = [&](const QString& path) {
        QNetworkRequest request(QUrl(server.url(path)));
        request.setRawHeader("Authorization", "Bearer sk-secret");
        return request;
    };
    auto refused = run(ModelHttp::send(keyed(QStringLiteral("/away")), "POST", "{}", 5000, CancelToken::none()));
    ASSERT_TRUE(holds<LLMError>(refused.error));
    try {
        std::rethrow_exception(refused.error);
    } catch (const LLMError& e) {
        // The error names both origins as scheme, host and port, without the path.
        EXPECT_EQ(e, LLMError::keyRedirectRefused(QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                                  QStringLiteral("http://127.0.0.1:%1").arg(other.port())));
    }
    int lines = 0;
    // The streaming call has to refuse in the same way. The line callback must not run, as the
    // redirect reply is not part of an answer.
    auto streamed = run(ModelHttp::streamLines(keyed(QStringLiteral("/away")), "POST", "{}", 5000, CancelToken::none(),
                                               [&](const QByteArray&) -> QCoro::Task<bool> {
                                                   ++lines;
                                                   co_return true;
                                               }));
    EXPECT_TRUE(holds<LLMError>(streamed.error));
    // Checked after both calls, so it covers send() and streamLines() together.
    EXPECT_EQ(other.requestCount(), 0);
    EXPECT_EQ(lines, 0);

    auto followed = run(ModelHttp::send(keyed(QStringLiteral("/home")), "POST", "{}", 5000, CancelToken::none()));
    ASSERT_TRUE(followed.value) << Errors::describe(followed.error, AppLanguage::en).toStdString();
    EXPECT_EQ(followed.value->body, QByteArray("answer"));
    ASSERT_EQ(server.requests(QStringLiteral("/chat")).size(), 1);
    // On its own origin the key goes along to the new path; without it the second request would
    // arrive unauthenticated.
    EXPECT_EQ(server.requests(QStringLiteral("/chat")).first().header("authorization"), QByteArray("Bearer sk-secret"));

    // Going from https to http changes the origin even on the same host. Letter case of the host
    // and a spelled-out default port do not: API.example.com:443 equals api.example.com over
    // https. A target without a host is resolved against the first address before comparing.
    EXPECT_FALSE(ModelHttp::keyMayFollowRedirect(QUrl("https://api.example.com/v1"), QUrl("http://api.example.com/v1")));
    EXPECT_FALSE(ModelHttp::keyMayFollowRedirect(QUrl("https://api.example.com/v1"), QUrl("https://evil.example.com/v1")));
    EXPECT_TRUE(ModelHttp::keyMayFollowRedirect(QUrl("https://api.example.com/v1"), QUrl("https://API.example.com:443/v2")));
    EXPECT_TRUE(ModelHttp::keyMayFollowRedirect(QUrl("https://api.example.com/v1/chat"), QUrl("/v2/chat")));
}

// A peer that drips bytes without ever ending a line is silent as far as the answer goes.
TEST(ModelHttp, ADripWithoutALineEndsAtTheSilenceLimit)
{
    FakeModelServer server;
    Response drip;
    drip.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-ndjson")));
    // A byte arrives every 100 ms, far more often than the 800 ms limit. A timer restarted by each
    // byte would not fire during that minute, so only complete lines may count as a sign of life.
    drip.chunks = QList<QByteArray>(600, "x");  // a minute of it, at 100 ms a byte
    drip.chunkDelayMs = 100;
    drip.holdOpen = true;
    server.on("POST", QStringLiteral("/drip"), drip);
    int lines = 0;
    auto r = run(ModelHttp::streamLines(QNetworkRequest(QUrl(server.url(QStringLiteral("/drip")))), "POST", "{}", 800,
                                        CancelToken::none(), [&](const QByteArray&) -> QCoro::Task<bool> {
                                            ++lines;
                                            co_return true;
                                        }));
    ASSERT_TRUE(holds<NetworkError>(r.error));
    try {
        std::rethrow_exception(r.error);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), NetworkError::Code::timedOut);
    }
    // The unfinished line is dropped at the time-out, not handed to the callback.
    EXPECT_EQ(lines, 0);
}

}  // namespace
