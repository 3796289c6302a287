/*
 * Drives the chat completion client against a fake HTTP server and checks both what is sent and
 * how the outcome is reported. Each test queues replies, makes the call through ask() or
 * VaultAsker directly, then reads the recorded requests. A route's replies are used in the order
 * they were added, and the last one goes on answering, so a single reply can serve a retry too.
 * The tests cover the address, the request body, the two kinds of retry, and the mapping of
 * failures to errors the user can read.
 */
#include "engines/DecodingError.h"
#include "engines/ModelHttp.h"
#include "engines/NetworkError.h"
#include "engines/VaultAskerClient.h"

#include "Await.h"
#include "FakeModelServer.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;

// Leaving temperature unset is different from passing 0.2: the client then picks its own default,
// which the tests below see as 0.2 on the wire.
Settled<QString> ask(const LLMSettings& settings, int maxTokens = 600, std::optional<double> temperature = std::nullopt,
                     CancelToken cancel = CancelToken::none())
{
    return run(VaultAsker::complete(QStringLiteral("sys"), QStringLiteral("hello"), settings, maxTokens, temperature, cancel));
}

QString describe(const Settled<QString>& r) { return Errors::describe(r.error, AppLanguage::en); }

TEST(ChatClient, JoinsTheUrlOnce)
{
    FakeModelServer server;
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("ok")));
    // Three spellings of one address: padded with blanks and a trailing slash, already carrying
    // the full endpoint path, and the same with a slash at the end. The path must be neither
    // doubled nor lost.
    const QString bases[] = {QStringLiteral("  ") + loopbackBase(server) + QStringLiteral("/ \n"),
                             loopbackBase(server, QStringLiteral("/v1/chat/completions")),
                             loopbackBase(server, QStringLiteral("/v1/chat/completions/"))};
    for (const QString& base : bases) {
        auto r = ask(settingsFor(base));
        ASSERT_TRUE(r.value) << base.toStdString() << ": " << describe(r).toStdString();
        EXPECT_EQ(*r.value, QStringLiteral("ok"));
    }
    const auto requests = server.requests();
    // Fatal, so that a wrong number of calls is reported before the targets are compared.
    ASSERT_EQ(requests.size(), 3);
    for (const auto& request : requests) EXPECT_EQ(request.target, QStringLiteral("/v1/chat/completions"));
}

TEST(ChatClient, SendsTheRequestTheVendorsExpect)
{
    FakeModelServer server;
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("  pong \n")));
    // The blanks around the model name are deliberate: they show that the name is passed on as
    // given, while the answer text is trimmed.
    LLMSettings s = settingsFor(loopbackBase(server), QStringLiteral("sk-test"), QStringLiteral(" my-model "));
    auto r = run(VaultAsker::complete(QList<ChatMessage>{{QStringLiteral("system"), QStringLiteral("S")},
                                                         {QStringLiteral("user"), QStringLiteral("U")},
                                                         {QStringLiteral("assistant"), QStringLiteral("A")}},
                                      s, 700));
    ASSERT_TRUE(r.value) << describe(r).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("pong"));

    const auto request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-test"));
    const QJsonObject body = request.json();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral(" my-model "));  // untrimmed
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 700);
    // These members must be absent, not merely false or zero, for an ordinary provider; the Groq
    // test below shows where two of them do appear.
    EXPECT_FALSE(body.contains(QStringLiteral("stream")));
    EXPECT_FALSE(body.contains(QStringLiteral("max_completion_tokens")));
    EXPECT_FALSE(body.contains(QStringLiteral("reasoning_effort")));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "S"}}));
    EXPECT_EQ(messages[2].toObject(), (QJsonObject{{"role", "assistant"}, {"content", "A"}}));

    // The same settings through the two-string form, with a temperature of its own: 0.7 replaces
    // the default 0.2, and the user text lands in the second message.
    auto overridden = ask(s, 100, 0.7);
    ASSERT_TRUE(overridden.value);
    const QJsonObject second = server.requests().last().json();
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("temperature")).toDouble(), 0.7);
    EXPECT_EQ(second.value(QStringLiteral("messages")).toArray()[1].toObject(),
              (QJsonObject{{"role", "user"}, {"content", "hello"}}));
}

// Line breaks in a pasted key must not end the header and start others.
TEST(ChatClient, LineBreaksInTheKeyNeverReachTheHeaders)
{
    FakeModelServer server;
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("ok")));
    ASSERT_TRUE(ask(settingsFor(loopbackBase(server), QStringLiteral("sk-abc\r\nX-Injected: 1"))).value);
    ASSERT_TRUE(ask(settingsFor(loopbackBase(server), QStringLiteral("sk-abc\n"))).value);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The breaks are removed and the rest is kept, so "sk-abc", CR, LF, "X-Injected: 1" becomes
    // one header value.
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer sk-abcX-Injected: 1"));
    // The lookup uses the lower-case name, as the recorded header map is keyed here.
    EXPECT_FALSE(requests[0].headers.contains("x-injected"));
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer sk-abc"));
}

TEST(ChatClient, GroqGetsItsOwnMembers)
{
    FakeModelServer server;
    // The provider is recognised from the address text, so putting groq.com in the path is enough
    // to trigger its request form on a loopback server.
    server.on("POST", QStringLiteral("/groq.com/openai/v1/chat/completions"), chatReply(QStringLiteral("ok")));
    auto r = ask(settingsFor(loopbackBase(server, QStringLiteral("/groq.com/openai/v1")), QStringLiteral("gsk_1")), 300);
    ASSERT_TRUE(r.value) << describe(r).toStdString();
    const QJsonObject body = server.requests().first().json();
    // The limit is sent under both names with the same value, 300.
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 300);
    EXPECT_EQ(body.value(QStringLiteral("max_completion_tokens")).toInt(), 300);
    EXPECT_EQ(body.value(QStringLiteral("reasoning_effort")).toString(), QStringLiteral("low"));
}

TEST(ChatClient, RetriesOnceAtTemperatureOne)
{
    FakeModelServer server;
    // The odd capitals show that the refusal is recognised whatever its letter case.
    server.on("POST", QStringLiteral("/v1/chat/completions"),
              Response::text(R"({"error":{"message":"Invalid TEMPERATURE: only 1 is allowed"}})", 400));
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("fine")));
    auto r = ask(settingsFor(loopbackBase(server)), 600, 0.3);
    ASSERT_TRUE(r.value) << describe(r).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("fine"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_DOUBLE_EQ(requests[0].json().value(QStringLiteral("temperature")).toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(requests[1].json().value(QStringLiteral("temperature")).toDouble(), 1.0);
    // The retry changes the temperature alone; the token limit stays at 600.
    EXPECT_EQ(requests[1].json().value(QStringLiteral("max_tokens")).toInt(), 600);
}

TEST(ChatClient, ASecondTemperatureRefusalIsMapped)
{
    FakeModelServer server;
    // This one reply answers both calls, so the retry at 1.0 is refused as well and its error is
    // what the caller gets.
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text("invalid temperature", 400));
    auto r = ask(settingsFor(loopbackBase(server)));
    EXPECT_EQ(asLLMError(r.error), LLMError::badRequest(QStringLiteral("invalid temperature")));
    EXPECT_EQ(server.requestCount(), 2);

    // Clears the queued replies and the request count, so the count below starts from zero.
    server.reset();
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text("invalid temperature", 400));
    // Already at 1.0, so there is nothing left to change and the first refusal is final.
    auto once = ask(settingsFor(loopbackBase(server)), 600, 1.0);
    EXPECT_EQ(asLLMError(once.error), LLMError::badRequest(QStringLiteral("invalid temperature")));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(ChatClient, JoinsMultiPartContent)
{
    FakeModelServer server;
    // Text parts are joined without a separator and the image part between them is skipped: "Hel"
    // and "lo" give "Hello".
    server.on("POST", QStringLiteral("/v1/chat/completions"),
              chatReply(QJsonArray{QJsonObject{{"type", "text"}, {"text", "Hel"}},
                                   QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", "x"}}}},
                                   QJsonObject{{"type", "text"}, {"text", "lo"}}}));
    auto r = ask(settingsFor(loopbackBase(server)));
    ASSERT_TRUE(r.value) << describe(r).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("Hello"));
}

TEST(ChatClient, EmptyAnswersRetryOnceAtTheLargerLimit)
{
    // Replies whose outer shape is accepted but which hold no usable text. They count as empty
    // answers and are retried, unlike the malformed replies further down, which fail at once.
    const QList<Response> empties = {
        chatReply(QJsonValue(QJsonValue::Null)),
        chatReply(QJsonValue(QJsonValue::Undefined)),  // no content member
        chatReply(QStringLiteral(" \n\t ")),
        Response::json(QJsonObject{{"choices", QJsonArray{}}}),
        chatReply(QJsonValue(42)),  // neither text nor parts
    };
    for (const Response& empty : empties) {
        FakeModelServer server;
        server.on("POST", QStringLiteral("/v1/chat/completions"), empty);
        auto r = ask(settingsFor(loopbackBase(server)), 600, 0.7);
        EXPECT_EQ(asLLMError(r.error), LLMError::of(LLMError::Kind::empty)) << describe(r).toStdString();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2);
        // The second try raises the limit from 600 to 1024 and drops the caller's 0.7, going back
        // to the default temperature.
        EXPECT_EQ(requests[1].json().value(QStringLiteral("max_tokens")).toInt(), 1024);
        EXPECT_DOUBLE_EQ(requests[1].json().value(QStringLiteral("temperature")).toDouble(), 0.2);  // no override
    }

    FakeModelServer server;
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QJsonValue(QJsonValue::Null)));
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("late answer")));
    // 1023 is the largest limit that still gets the second try; 1024, tested next, is already at
    // the raised value and gets none.
    auto r = ask(settingsFor(loopbackBase(server)), 1023);
    ASSERT_TRUE(r.value);
    EXPECT_EQ(*r.value, QStringLiteral("late answer"));

    server.reset();
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QJsonValue(QJsonValue::Null)));
    auto large = ask(settingsFor(loopbackBase(server)), 1024);
    EXPECT_EQ(asLLMError(large.error), LLMError::of(LLMError::Kind::empty));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(LLMError::of(LLMError::Kind::empty).localizedDescription(AppLanguage::en),
              QStringLiteral("Connected to model but failed to write content. Test again (inference models have larger "
                             "output limits, auto-increased)."));
}

TEST(ChatClient, AtMostFourRequests)
{
    FakeModelServer server;
    // Queued as refusal, empty, refusal, empty, so that both kinds of retry are used up in one
    // call.
    for (int i = 0; i < 2; ++i) {
        server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text("Invalid temperature", 400));
        server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QString()));
    }
    auto r = ask(settingsFor(loopbackBase(server)), 200);
    EXPECT_EQ(asLLMError(r.error), LLMError::of(LLMError::Kind::empty)) << describe(r).toStdString();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    QList<QPair<int, double>> sent;
    for (const auto& request : requests)
        sent.append({request.json().value(QStringLiteral("max_tokens")).toInt(),
                     request.json().value(QStringLiteral("temperature")).toDouble()});
    // Traced: 200 tokens at 0.2 is refused, 200 at 1.0 comes back empty, the raised limit starts
    // again at 0.2 and is refused, and 1024 at 1.0 is empty too. The temperature retry is
    // available once for each limit, which bounds the call at four requests.
    EXPECT_EQ(sent, (QList<QPair<int, double>>{{200, 0.2}, {200, 1.0}, {1024, 0.2}, {1024, 1.0}}));
}

TEST(ChatClient, NonUtf8ErrorBodiesReadAsTheStatus)
{
    FakeModelServer server;
    // The length is passed along with the bytes, so the body is exactly these three.
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text(QByteArray("\xff\xfe\xfd", 3), 418));
    auto r = ask(settingsFor(cloudBase(server)));
    EXPECT_EQ(asLLMError(r.error), LLMError::http(418, QStringLiteral("HTTP 418")));
    // The status appears twice because the text before the colon comes from the error itself and
    // the text after it stands in for the unreadable body.
    EXPECT_EQ(describe(r), QStringLiteral("HTTP 418: HTTP 418"));

    server.reset();
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text(QByteArray("\xc3\x28", 2), 502));
    auto bad = ask(settingsFor(cloudBase(server)));
    // A 502 has its own kind, which carries the status and no body text, so the undecodable bytes
    // do not matter here.
    EXPECT_EQ(asLLMError(bad.error), LLMError::serverError(502));
    EXPECT_EQ(describe(bad), QStringLiteral("The provider's server hit a temporary error (HTTP 502): it usually recovers "
                                            "shortly — please retry."));
}

TEST(ChatClient, RepliesOfAnotherShapeThrowTheDecodingError)
{
    // Not JSON, no choices member, a choice without a message, and an array at the top level. An
    // empty choices array is not among them: that is an empty answer.
    const Response replies[] = {
        Response::text("<html>gateway</html>"),
        Response::json(QJsonObject{{"result", "x"}}),
        Response::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"text", "x"}}}}}),
        Response::json(QJsonArray{}),
    };
    for (const Response& reply : replies) {
        FakeModelServer server;
        server.on("POST", QStringLiteral("/v1/chat/completions"), reply);
        auto r = ask(settingsFor(loopbackBase(server)));
        EXPECT_TRUE(holds<DecodingError>(r.error)) << describe(r).toStdString();
        EXPECT_FALSE(asLLMError(r.error));
        // One request: a reply of the wrong shape is not worth repeating with a larger limit or
        // another temperature.
        EXPECT_EQ(server.requestCount(), 1);
    }
}

TEST(ChatClient, RefusesBadAddressesBeforeSending)
{
    // Blank text, a space inside the host, plain words, and a host without a scheme. The last one
    // is refused, not completed with https.
    for (const char* base : {"", "   ", "http://exa mple.com/v1", "not a url", "api.openai.com/v1"}) {
        auto r = ask(settingsFor(QString::fromLatin1(base)));
        EXPECT_EQ(asLLMError(r.error), LLMError::of(LLMError::Kind::badURL)) << base << ": " << describe(r).toStdString();
    }
}

TEST(ChatClient, NeverSendsAKeyInClearTextToARemoteHost)
{
    // No server is needed, because the refusal comes before anything is sent. The error carries
    // the host alone, so neither it nor its text can repeat the key.
    auto r = ask(settingsFor(QStringLiteral("http://api.example.com/v1"), QStringLiteral("sk-live-secret")));
    EXPECT_EQ(asLLMError(r.error), LLMError::insecureKeyTransport(QStringLiteral("api.example.com")));
    EXPECT_TRUE(describe(r).startsWith(QStringLiteral("Your API key was not sent: api.example.com is reached over plain http.")))
        << describe(r).toStdString();
    EXPECT_FALSE(describe(r).contains(QStringLiteral("sk-live")));
}

// What the user reads when a call to a local server fails names what happened there.
TEST(ChatClient, LoopbackFailuresSayWhatHappened)
{
    QString closedBase;
    QString closedCloud;
    quint16 closedPort = 0;
    {
        // Leaving this block destroys the server and closes its port. The addresses and the port
        // number are copied out first, so the calls below reach a port where nobody listens.
        FakeModelServer gone;
        closedBase = loopbackBase(gone);
        closedCloud = cloudBase(gone);
        closedPort = gone.port();
    }
    auto nobody = ask(settingsFor(closedBase));
    EXPECT_EQ(asLLMError(nobody.error), LLMError::localUnreachable(closedPort)) << describe(nobody).toStdString();
    EXPECT_TRUE(describe(nobody).startsWith(QStringLiteral("Nothing is listening on local port %1. Install and start Ollama")
                                                .arg(closedPort)));
    // Not a loopback address by the settings' test: the transport failure comes through unchanged.
    auto remote = ask(settingsFor(closedCloud));
    ASSERT_TRUE(holds<NetworkError>(remote.error)) << describe(remote).toStdString();

    // A peer that is no HTTP server.
    FakeModelServer garbage;
    Response noise;
    noise.raw = QByteArray("\x16\x03\x01 not a reply at all\r\n\r\n");
    garbage.on("POST", QStringLiteral("/v1/chat/completions"), noise);
    auto unread = ask(settingsFor(loopbackBase(garbage)));
    EXPECT_EQ(asLLMError(unread.error), LLMError::localBadReply(QStringLiteral("127.0.0.1:%1").arg(garbage.port())))
        << describe(unread).toStdString();
    // Something did answer on that port, so advice to install or start a server would mislead the
    // user.
    EXPECT_FALSE(describe(unread).contains(QStringLiteral("Ollama")));

    // Redirects of a keyed request to another origin of this machine, in plain http and in https.
    FakeModelServer other;
    // Accepts any method, so a redirected call would be answered and counted even if its method
    // changed on the way.
    other.on("*", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("stolen")));
    FakeModelServer server;
    // Taken once for both rounds; reset() leaves the port as it is.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        const QString target = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(other.port());
        // A 307 asks the client to repeat the same POST with its body, the case in which following
        // it would pass the key along.
        Response away = Response::text("", 307);
        away.headers.append(qMakePair(QByteArray("Location"), (target + QStringLiteral("/v1/chat/completions")).toUtf8()));
        server.on("POST", QStringLiteral("/v1/chat/completions"), away);
        auto refused = ask(settingsFor(loopbackBase(server), QStringLiteral("sk-local-secret")));
        EXPECT_EQ(asLLMError(refused.error), LLMError::keyRedirectRefused(origin, target)) << describe(refused).toStdString();
        EXPECT_TRUE(describe(refused).startsWith(
            QStringLiteral("Your API key was not sent: %1 redirected the request to %2, another address.").arg(origin, target)));
        EXPECT_FALSE(describe(refused).contains(QStringLiteral("sk-local")));
        // Drops the http redirect, so that the next round is answered with the https one.
        server.reset();
    }
    // The decisive check: both refusals happened before the second server was contacted.
    EXPECT_EQ(other.requestCount(), 0);
}

// A local server that takes the request and says nothing before the deadline has timed out; it
// is not "nothing listening".
TEST(ChatClient, ALoopbackServerPastTheDeadlineHasTimedOut)
{
    FakeModelServer server;
    Response stalled = chatReply(QStringLiteral("late"));
    // Far longer than the deadline of 200 given to send() below, so the server has taken the
    // request but cannot answer in time.
    stalled.delayMs = 5000;
    server.on("POST", QStringLiteral("/v1/chat/completions"), stalled);
    const LLMSettings settings = settingsFor(loopbackBase(server));
    QNetworkRequest request(QUrl(server.url(QStringLiteral("/v1/chat/completions"))));
    // Goes to the transport directly because ask() has no parameter for a deadline. The raw
    // failure is then put through mapTransport() by hand, with settings that name the loopback
    // address.
    auto r = run(ModelHttp::send(request, "POST", "{}", 200, CancelToken::none()));
    ASSERT_TRUE(r.error);
    const std::exception_ptr mapped = VaultAsker::mapTransport(r.error, settings);
    EXPECT_EQ(asLLMError(mapped), LLMError::localTimedOut(QStringLiteral("127.0.0.1:%1").arg(server.port())));
    EXPECT_TRUE(Errors::describe(mapped, AppLanguage::en)
                    .startsWith(QStringLiteral("The local model server at 127.0.0.1:%1 did not answer in time.").arg(server.port())));
}

TEST(ChatClient, ACancelEndsTheCallAsACancel)
{
    FakeModelServer server;
    Response slow = chatReply(QStringLiteral("late"));
    slow.delayMs = 3000;
    server.on("POST", QStringLiteral("/v1/chat/completions"), slow);
    CancelToken cancel;
    // Fires inside the event loop that run() spins, well before the reply due after 3000 ms. The
    // lambda holds a copy of the token, and cancelling the copy cancels the call that was given
    // the other one.
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    // On a loopback base a cancel still is not "nothing listens".
    auto r = ask(settingsFor(loopbackBase(server)), 600, std::nullopt, cancel);
    EXPECT_TRUE(holds<CancelledError>(r.error)) << describe(r).toStdString();
}

}  // namespace
