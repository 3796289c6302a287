/*
 * Runs the connection test against a fake model server and checks both the outcome and the
 * requests that reached the server. Each test registers its replies first, then calls check, which
 * blocks until the asynchronous test has ended, and only then reads the server's record. The chat
 * route carries the ping itself. The model list is read when the model is blank or when the chat
 * reply says the model is missing, so the request counts show which path was taken.
 */
#include "engines/VaultAskerClient.h"

#include "Await.h"
#include "FakeModelServer.h"

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;

// QCoro::waitFor runs a nested event loop until the task finishes, so network replies are still
// delivered while the test reads as straight-line code.
Outcome<LLMTestResult> check(const LLMSettings& s) { return QCoro::waitFor(VaultAsker::test(s)); }
// Reads error(), so it is meant for a failed outcome. After ASSERT_TRUE(r.ok()) that holds,
// because the streamed text is evaluated only when the assertion fails.
QString describe(const Outcome<LLMTestResult>& r) { return Errors::describe(r.error(), AppLanguage::en); }

TEST(ConnectionTest, PingsWithTheFixedTexts)
{
    FakeModelServer server;
    // The reply is padded with a space and a newline, so the bare "pong" expected below proves
    // that the answer is trimmed.
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral(" pong\n")));
    const LLMSettings s = settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral("deepseek-chat"));
    const auto r = check(s);
    ASSERT_TRUE(r.ok()) << describe(r).toStdString();
    EXPECT_EQ(r.value(), (LLMTestResult{QStringLiteral("pong"), QStringLiteral("deepseek-chat"), false}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = requests[0].json();
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 512);
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("You have read the user's workplace Markdown notes (receipts, invoices, photos converted to "
                             "notes, documents). Answer only from those notes. If they uploaded spending records or "
                             "receipts, answer finance questions from them. Cite file names. If the notes do not contain "
                             "the answer, say so."));
    // The user message has the same layout as a real question, with "ping" in the place of the
    // notes. The comparison is exact, so any change to the wording or the line breaks fails here.
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("笔记：\nping\n\n问题：Reply with the single word pong."));
}

TEST(ConnectionTest, FillsAnEmptyModelFromTheList)
{
    FakeModelServer server;
    // The expected pick is the third of four, so simply taking the first or the last listed id
    // would fail.
    server.on("GET", QStringLiteral("/v1/models"), modelList({"whisper-1", "o3", "gpt-4o-mini", "gpt-4.1-mini"}));
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("pong")));
    // A model of one space counts as empty, just like the null string used further down.
    const auto r = check(settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral(" ")));
    ASSERT_TRUE(r.ok()) << describe(r).toStdString();
    EXPECT_EQ(r.value().model, QStringLiteral("gpt-4o-mini"));
    EXPECT_TRUE(r.value().switched);
    EXPECT_EQ(server.requests(QStringLiteral("/v1/chat/completions")).first().json().value(QStringLiteral("model")).toString(),
              QStringLiteral("gpt-4o-mini"));

    // Nothing listed: the model stays empty and the settings are not usable.
    server.reset();
    server.on("GET", QStringLiteral("/v1/models"), modelList({}));
    const auto empty = check(settingsFor(cloudBase(server), QStringLiteral("sk-1"), QString()));
    EXPECT_EQ(asLLMError(empty.error()), LLMError::of(LLMError::Kind::notConfigured));
    // The earlier completion is not counted because reset() came in between. An empty list ends
    // the test before a ping is sent.
    EXPECT_EQ(server.requests(QStringLiteral("/v1/chat/completions")).size(), 0);
}

TEST(ConnectionTest, RepairsAMissingModelOnce)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/v1/models"), modelList({"other-model"}));
    // The reply depends on the model in the body: "gone-model" gets the 404 and the replacement
    // gets "pong", so one route serves both attempts.
    server.on("POST", QStringLiteral("/v1/chat/completions"), [](const FakeModelServer::Request& request) {
        if (request.json().value(QStringLiteral("model")).toString() == QLatin1String("gone-model"))
            return Response::text(R"({"error":{"code":"model_not_found"}})", 404);
        return chatReply(QStringLiteral("pong"));
    });
    const auto r = check(settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral("gone-model")));
    ASSERT_TRUE(r.ok()) << describe(r).toStdString();
    EXPECT_EQ(r.value(), (LLMTestResult{QStringLiteral("pong"), QStringLiteral("other-model"), true}));
    EXPECT_EQ(server.requests(QStringLiteral("/v1/chat/completions")).size(), 2);
    EXPECT_EQ(server.requests(QStringLiteral("/v1/models")).size(), 2);  // the error's suggestions, then the repair
}

TEST(ConnectionTest, ASecondFailureIsTheResult)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/v1/models"), modelList({"other-model"}));
    server.on("POST", QStringLiteral("/v1/chat/completions"), [](const FakeModelServer::Request& request) {
        // This 404 is plain text without an error code, so the missing model has to be recognised
        // from the wording.
        if (request.json().value(QStringLiteral("model")).toString() == QLatin1String("gone-model"))
            return Response::text("model does not exist", 404);
        return Response::text("slow down", 429);
    });
    const auto r = check(settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral("gone-model")));
    EXPECT_EQ(asLLMError(r.error()), LLMError::of(LLMError::Kind::rateLimited)) << describe(r).toStdString();
    // One attempt per model: the 429 on the replacement starts neither another repair nor a retry.
    EXPECT_EQ(server.requests(QStringLiteral("/v1/chat/completions")).size(), 2);

    // A failure that is not a missing model is reported without a repair.
    server.reset();
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text("bad key", 401));
    const auto key = check(settingsFor(cloudBase(server), QStringLiteral("sk-1"), QStringLiteral("m")));
    EXPECT_EQ(asLLMError(key.error()), LLMError::of(LLMError::Kind::badKey));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(ConnectionTest, SendsNothingWhenNotConfigured)
{
    FakeModelServer server;
    // A good reply is registered on purpose: if a request were sent, the check would succeed
    // instead of giving the expected error.
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("pong")));
    const auto cloud = check(settingsFor(cloudBase(server), QString(), QStringLiteral("m")));
    EXPECT_EQ(asLLMError(cloud.error()), LLMError::of(LLMError::Kind::notConfigured));
    EXPECT_EQ(describe(cloud), QStringLiteral("Please enter both API Key and model name."));
    // The literal key "none" is treated like a missing key.
    const auto placeholder = check(settingsFor(cloudBase(server), QStringLiteral("none"), QStringLiteral("m")));
    EXPECT_EQ(asLLMError(placeholder.error()), LLMError::of(LLMError::Kind::notConfigured));
    const auto wrongKey = check(settingsFor(cloudBase(server), QStringLiteral("gsk_abc"), QStringLiteral("m")));
    EXPECT_EQ(asLLMError(wrongKey.error()), LLMError::of(LLMError::Kind::wrongProviderKey));
    EXPECT_EQ(server.requestCount(), 0);

    // A loopback base needs no key.
    const auto local = check(settingsFor(loopbackBase(server), QString(), QStringLiteral("m")));
    ASSERT_TRUE(local.ok()) << describe(local).toStdString();
    // The three refused checks sent nothing, so this single request is the local one.
    EXPECT_EQ(server.requestCount(), 1);
    // With an empty key the header is still sent, and only the scheme word arrives.
    EXPECT_EQ(server.requests().first().header("Authorization"), QByteArray("Bearer"));
}

}  // namespace
