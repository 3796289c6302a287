/*
 * Checks how the ids of usable chat models are fetched from a server and how one of them is
 * chosen. The fetching tests run against a fake server and look at the request sent, the filtering
 * of the reply and the error given for each kind of failure. The choice works on plain lists
 * without a server, combining the current model, a fixed preference order and the order received.
 */
#include "engines/DecodingError.h"
#include "engines/LLMCatalog.h"

#include "Await.h"
#include "FakeModelServer.h"

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;

// Blocks until the coroutine is done. The Outcome holds either the list or the error, so tests
// look at failures without catching anything.
Outcome<QStringList> list(const LLMSettings& s) { return QCoro::waitFor(LLMCatalog::chatModels(s)); }

TEST(LLMCatalog, ListsBelowTheBaseNotBelowChatCompletions)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/v1/models"), modelList({"gpt-4o-mini"}));
    // Both spellings must end at /v1/models: the first loses its /chat/completions/ tail, the
    // second its leading blank and doubled slash.
    for (const QString& base : {loopbackBase(server, QStringLiteral("/v1/chat/completions/")),
                                QStringLiteral(" ") + loopbackBase(server, QStringLiteral("/v1//"))}) {
        const auto r = list(settingsFor(base, QStringLiteral("sk-k")));
        ASSERT_TRUE(r.ok()) << Errors::describe(r.error(), AppLanguage::en).toStdString();
        EXPECT_EQ(r.value(), QStringList{"gpt-4o-mini"});
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, QStringLiteral("/v1/models"));
    EXPECT_EQ(requests[0].method, QByteArray("GET"));
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer sk-k"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    // A GET without a body must not announce a content type. The header is looked up in lower
    // case.
    EXPECT_FALSE(requests[0].headers.contains("content-type"));
}

TEST(LLMCatalog, KeepsOnlyChatModelsInTheOrderReceived)
{
    FakeModelServer server;
    server.on("GET", QStringLiteral("/v1/models"),
              modelList({"distil-WHISPER-large", "meta-llama/llama-guard-4-12b", "openai/gpt-oss-20b", "text-embedding-3",
                         "playai-tts", "canopylabs/orpheus-v1", "zeta", "alpha", "zeta"}));
    const auto r = list(settingsFor(cloudBase(server)));
    ASSERT_TRUE(r.ok());
    // Four of nine ids remain. The whisper id is dropped although it is in capitals, and "zeta"
    // stays twice because the list is neither sorted nor stripped of duplicates.
    EXPECT_EQ(r.value(), (QStringList{"openai/gpt-oss-20b", "zeta", "alpha", "zeta"}));
}

TEST(LLMCatalog, FailuresAreValues)
{
    FakeModelServer server;
    QString body;
    // This letter takes two bytes in UTF-8, so a cut at 280 bytes instead of 280 characters would
    // leave half the expected text.
    for (int i = 0; i < 400; ++i) body.append(QChar(u'é'));
    server.on("GET", QStringLiteral("/v1/models"), Response::text(body.toUtf8(), 401));
    auto r = list(settingsFor(loopbackBase(server)));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(asLLMError(r.error()), LLMError::http(401, body.left(280)));  // not the 401 rule of the chat client

    server.reset();
    // The byte 0xff cannot occur in UTF-8, so the body gives no text and the status stands in for
    // it.
    server.on("GET", QStringLiteral("/v1/models"), Response::text(QByteArray("\xff", 1), 500));
    r = list(settingsFor(loopbackBase(server)));
    EXPECT_EQ(asLLMError(r.error()), LLMError::http(500, QStringLiteral("HTTP 500")));

    server.reset();
    // An entry with just a "name" fails the decoding as a whole; it is not skipped.
    server.on("GET", QStringLiteral("/v1/models"), Response::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"name", "x"}}}}}));
    r = list(settingsFor(loopbackBase(server)));
    EXPECT_TRUE(holds<DecodingError>(r.error()));

    r = list(settingsFor(QStringLiteral("http://exa mple.com")));
    EXPECT_EQ(asLLMError(r.error()), LLMError::of(LLMError::Kind::badURL));

    // A key is not sent over plain http to a remote host; the error names that host.
    r = list(settingsFor(QStringLiteral("http://api.example.com/v1"), QStringLiteral("sk-live")));
    EXPECT_EQ(asLLMError(r.error()), LLMError::insecureKeyTransport(QStringLiteral("api.example.com")));
}

TEST(LLMCatalog, Pick)
{
    struct Case {
        const char* current;
        QStringList available;
        const char* expected;
    };
    // The current model is kept if offered, then the preference order decides, then the first id
    // received. With nothing offered the current one stays, even if empty. In the hunyuan-lite row
    // the server's order loses, because llama3.2 comes last among the preferred ids.
    const Case cases[] = {
        {"mine", {"openai/gpt-oss-20b", "mine"}, "mine"},                // the current one wins when offered
        {"", {"gpt-4o-mini", "openai/gpt-oss-120b"}, "openai/gpt-oss-120b"},  // earlier in the preference list
        {"gone", {"x-1", "x-2"}, "x-1"},
        {"gone", {}, "gone"},
        {"", {}, ""},
        {"gone", {"llama3.2", "hunyuan-lite"}, "hunyuan-lite"},
        {"GPT-4O-MINI", {"gpt-4o-mini"}, "gpt-4o-mini"},  // exact matches only
    };
    for (const Case& c : cases)
        EXPECT_EQ(LLMCatalog::pick(QString::fromLatin1(c.current), c.available), QString::fromLatin1(c.expected))
            << c.current;
    // The order of this list decides what pick returns, so its length and both ends are fixed
    // here.
    EXPECT_EQ(LLMCatalog::preferredIDs().size(), 16);
    EXPECT_EQ(LLMCatalog::preferredIDs().first(), QStringLiteral("openai/gpt-oss-20b"));
    EXPECT_EQ(LLMCatalog::preferredIDs().last(), QStringLiteral("llama3.2"));
}

}  // namespace
