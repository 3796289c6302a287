/*
 * Drives a scripted HTTP server through a real QNetworkAccessManager and checks both what the
 * client sees and what the server recorded. Each test first registers its answers with on(), then
 * sends requests and blocks in waitFor(), whose event loop lets the reply make progress; the
 * recorded requests are read after the replies are in. Line-by-line streaming, queued answers,
 * unregistered paths, delays and dropped connections are covered.
 */
#include "FakeModelServer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the loop until the reply finishes (or a generous guard expires).
void waitFor(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // A reply that has already finished does not emit finished() again, so entering the loop then
    // would sit out the whole 20 s guard.
    if (!reply->isFinished()) loop.exec();
}

TEST(FakeModelServer, StreamsLinesAClientReadsOneByOne)
{
    FakeModelServer server;
    server.on("POST", QStringLiteral("/api/chat"),
              FakeModelServer::Response::lines({R"({"message":{"content":"Hel"}})", R"({"message":{"content":"lo"}})",
                                                R"({"done":true})"},
                                               30));
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.url(QStringLiteral("/api/chat"))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = nam.post(req, QByteArray(R"({"model":"m","stream":true})"));
    QStringList lines;
    QByteArray pending;
    // Network chunks need not match lines: one may hold half a line or several. Bytes after the
    // last newline stay in pending for the next chunk, and text with no newline is never counted,
    // so three lines below also mean that the last one was terminated.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        pending += reply->readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(pending.left(nl)));
            pending.remove(0, nl + 1);
        }
    });
    waitFor(reply);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral(R"({"done":true})"));
    reply->deleteLater();

    const auto received = server.requests(QStringLiteral("/api/chat"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].method, QByteArray("POST"));
    EXPECT_EQ(received[0].json().value(QStringLiteral("model")).toString(), QStringLiteral("m"));
    EXPECT_EQ(received[0].header("Content-Type"), QByteArray("application/json"));
}

TEST(FakeModelServer, QueuesAnswersThenRepeatsTheLast)
{
    FakeModelServer server;
    // Two answers for the same method and path form a queue: the first request takes the 503, the
    // second the 200, and the third gets the 200 again because the last answer stays.
    server.on("GET", QStringLiteral("/v1/models"), FakeModelServer::Response::text("busy", 503));
    server.on("GET", QStringLiteral("/v1/models"),
              FakeModelServer::Response::json(QJsonObject{{"data", QJsonArray{}}}));
    QNetworkAccessManager nam;
    QList<int> statuses;
    for (int i = 0; i < 3; ++i) {
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/v1/models?x=1")))));
        waitFor(reply);
        statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        reply->deleteLater();
    }
    EXPECT_EQ(statuses, (QList<int>{503, 200, 200}));
    // The query is kept apart from the path, which is why "/v1/models?x=1" found the answers
    // registered for "/v1/models".
    EXPECT_EQ(server.requests().first().query, QStringLiteral("x=1"));

    QNetworkReply* missing = nam.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/nothing")))));
    waitFor(missing);
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    missing->deleteLater();
    // Three model requests plus the one answered with 404: a request without a registered answer
    // is recorded too.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST(FakeModelServer, DelaysAndDroppedConnections)
{
    FakeModelServer server;
    FakeModelServer::Response slow = FakeModelServer::Response::text("late");
    slow.delayMs = 3000;
    server.on("GET", QStringLiteral("/slow"), slow);
    FakeModelServer::Response drop;
    drop.dropConnection = true;
    server.on("GET", QStringLiteral("/drop"), drop);

    QNetworkAccessManager nam;
    QNetworkRequest timed(QUrl(server.url(QStringLiteral("/slow"))));
    // The client gives up after 200 ms, long before the 3000 ms answer and the 20 s guard in
    // waitFor(), so the error can only come from the time-out.
    timed.setTransferTimeout(200);
    QNetworkReply* reply = nam.get(timed);
    waitFor(reply);
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);  // how Qt reports its transfer time-out
    reply->deleteLater();

    QNetworkReply* dropped = nam.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/drop")))));
    waitFor(dropped);
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
    dropped->deleteLater();
}

}  // namespace
