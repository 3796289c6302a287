/*
 * Drives the cloud provider against an in-process HTTP server and checks both sides of each
 * exchange: the requests that arrive and the value or error that comes back. The fixture puts
 * base, key and model into the shared settings store, and the provider picks them up from there at
 * each call, so a test changes its conditions through the store and not through the provider.
 * Replies are registered before the call, run() waits for the result, and the recorded requests
 * are read afterwards. Embeddings fill the larger part; the last test covers tags drawn from a
 * chat completion.
 */
#include "engines/CloudAPIProvider.h"
#include "engines/DecodingError.h"
#include "engines/LLMSettingsStore.h"
#include "engines/NetworkError.h"
#include "engines/VaultAskerClient.h"
#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"

#include "Await.h"
#include "Fixtures.h"
#include "TempHome.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;
using Vectors = QList<QVector<float>>;

// {"object": "list", "data": [{"object": "embedding", "index": i, "embedding": […]}, …]}
Response vectorsReply(const Vectors& vectors)
{
    // Gives each vector its position as "index", in the order passed in. The floats are widened to
    // double for JSON; the values used here, such as 0.25 and -0.5, survive the trip exactly,
    // which is why the tests can compare with plain equality.
    QJsonArray data;
    int i = 0;
    for (const auto& v : vectors) {
        QJsonArray numbers;
        for (float x : v) numbers.append(double(x));
        data.append(QJsonObject{{"object", "embedding"}, {"index", i++}, {"embedding", numbers}});
    }
    return Response::json(QJsonObject{{"object", "list"}, {"data", data}, {"model", "m"}});
}

class CloudProviderTest : public TempHomeTest {
protected:
    // The settings store is shared by the whole process, so it is reset on both sides of a test;
    // otherwise the base or key of one test would still apply in the next.
    void SetUp() override
    {
        LLMSettingsStore::resetShared();
        use(settingsFor(loopbackBase(server), "sk-test", "text-embedding-3-small"));
    }
    void TearDown() override { LLMSettingsStore::resetShared(); }

    // Overwrites only base, key and model on top of the current settings, so the remaining fields
    // keep the values the store already had. Tests call it again in mid-run to change the
    // endpoint.
    static void use(const LLMSettings& s)
    {
        LLMSettings merged = LLMSettingsStore::shared().settings();
        merged.baseURL = s.baseURL;
        merged.apiKey = s.apiKey;
        merged.model = s.model;
        LLMSettingsStore::shared().setSettings(merged);
    }

    CloudAPIProvider cloud;
    FakeModelServer server;
};

TEST_F(CloudProviderTest, OneEmbedding)
{
    server.on("POST", "/v1/embeddings", vectorsReply({{0.25f, -0.5f}}));
    const auto r = run(cloud.generateEmbedding("hello"));
    ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
    EXPECT_EQ(*r.value, (QVector<float>{0.25f, -0.5f}));
    const auto request = server.requests().first();
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.json(), (QJsonObject{{"model", "text-embedding-3-small"}, {"input", "hello"}}));

    // The reset also clears the recorded requests. An empty "data" list is a success with an empty
    // vector for a single text, not an error.
    server.reset();
    server.on("POST", "/v1/embeddings", vectorsReply({}));
    const auto none = run(cloud.generateEmbedding("hello"));
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->isEmpty());
}

TEST_F(CloudProviderTest, TheBaseIsTrimmedOfBlanksAndSlashes)
{
    server.on("POST", "/v1/embeddings", vectorsReply({{1}}));
    // The blanks in front and the two slashes and newline behind must all go: with one slash left
    // over, the target would read "/v1//embeddings".
    use(settingsFor("  " + loopbackBase(server) + "//\n", "sk-test"));
    ASSERT_TRUE(run(cloud.generateEmbedding("x")).value);
    EXPECT_EQ(server.requests().first().target, "/v1/embeddings");
}

TEST_F(CloudProviderTest, ABatchInOneRequest)
{
    server.on("POST", "/v1/embeddings", vectorsReply({{1}, {2}}));
    EXPECT_EQ(*run(cloud.generateEmbeddings({"a", "b"})).value, (Vectors{{1}, {2}}));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().json().value("input"), QJsonValue(QJsonArray{"a", "b"}));
}

// A batch reply whose vector count differs from the text count can't be matched to its texts, so
// it is discarded whole and each text is sent alone.
TEST_F(CloudProviderTest, AnotherCountIsAskedTextByText)
{
    struct Case {
        const char* what;
        Vectors batch;
    };
    // The batch vectors hold 9, a value no single reply gives, so a leaked batch result would
    // show. A single text is answered with its length: "a", "bb", "ccc" give 1, 2, 3.
    for (const Case& c : {Case{"two for three", {{9}, {9}}}, Case{"empty data", {}}}) {
        server.reset();
        server.on("POST", "/v1/embeddings", [&c](const FakeModelServer::Request& request) {
            const QJsonValue input = request.json().value("input");
            if (input.isArray()) return vectorsReply(c.batch);
            return vectorsReply({{float(input.toString().size())}});
        });
        const auto r = run(cloud.generateEmbeddings({"a", "bb", "ccc"}));
        ASSERT_TRUE(r.value) << c.what << ": " << Errors::describe(r.error, AppLanguage::en).toStdString();
        EXPECT_EQ(*r.value, (Vectors{{1}, {2}, {3}})) << c.what;
        const auto requests = server.requests();
        // One batch request plus three single ones; the last of them carries "ccc", so the texts
        // go out in order.
        ASSERT_EQ(requests.size(), 4) << c.what;
        EXPECT_EQ(requests[3].json().value("input"), QJsonValue("ccc"));
    }
}

// The empty batch reply starts the fallback, "a" succeeds and "b" gets the 429. That makes three
// requests: "c" is not asked, and the vector already received for "a" is given up in favour of the
// error.
TEST_F(CloudProviderTest, AFailingTextEndsTheFallback)
{
    server.on("POST", "/v1/embeddings", [](const FakeModelServer::Request& request) {
        const QJsonValue input = request.json().value("input");
        if (input.isArray()) return vectorsReply({});
        if (input == QJsonValue("b")) return Response::text("slow down", 429);
        return vectorsReply({{1}});
    });
    const auto r = run(cloud.generateEmbeddings({"a", "b", "c"}));
    const auto e = asLLMError(r.error);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, LLMError::http(429, "slow down"));
    EXPECT_EQ(server.requestCount(), 3);
}

// The server offers two vectors for no texts. The result must still be as long as the input, so it
// is empty, and there is no text left to ask one by one: the count stays at 1.
TEST_F(CloudProviderTest, AnEmptyBatchStillSendsItsRequest)
{
    server.on("POST", "/v1/embeddings", vectorsReply({{1}, {2}}));
    const auto r = run(cloud.generateEmbeddings({}));
    ASSERT_TRUE(r.value);
    EXPECT_TRUE(r.value->isEmpty());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().json().value("input"), QJsonValue(QJsonArray{}));
}

TEST_F(CloudProviderTest, AnErrorStatusKeepsTheWholeBody)
{
    const QByteArray body = "{\n  \"error\": {\n    \"message\": \"Incorrect API key provided: sk-test.\",\n"
                            "    \"type\": \"invalid_request_error\",\n    \"code\": \"invalid_api_key\"\n  }\n}\n";
    server.on("POST", "/v1/embeddings", Response::text(body, 401, "application/json"));
    const auto e = asLLMError(run(cloud.generateEmbedding("x")).error);
    ASSERT_TRUE(e);
    // The body is compared byte for byte as text, with its line breaks and indentation, so the
    // error must not be reduced to the "message" inside it.
    EXPECT_EQ(*e, LLMError::http(401, QString::fromUtf8(body)));

    server.reset();
    // The bytes FF and FE can't occur in UTF-8, so there is no text to show and the status line
    // takes its place. The space after \xfe also ends the escape; a "b" right behind it would be
    // read as another hex digit.
    server.on("POST", "/v1/embeddings", Response::text("\xff\xfe broken", 502));
    EXPECT_EQ(asLLMError(run(cloud.generateEmbeddings({"x"})).error), LLMError::http(502, "HTTP 502"));
}

TEST_F(CloudProviderTest, OtherFailuresPassUnchanged)
{
    // An element without "embedding".
    server.on("POST", "/v1/embeddings", Response::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"index", 0}}}}}));
    EXPECT_TRUE(holds<DecodingError>(run(cloud.generateEmbedding("x")).error));

    // Nothing listens: the transport error, not a mapped one.
    QString base;
    {
        // The inner scope destroys this server before the request is made, while base keeps the
        // port it had.
        FakeModelServer gone;
        base = loopbackBase(gone);
    }
    use(settingsFor(base, "sk-test"));
    const auto r = run(cloud.generateEmbedding("x"));
    EXPECT_TRUE(holds<NetworkError>(r.error)) << Errors::describe(r.error, AppLanguage::en).toStdString();

    // A base the settings accept but no request can be made of.
    use(settingsFor("http:///v1", "sk-test"));
    // Rules out the notConfigured refusal, so that the badURL below can only come from building
    // the request.
    ASSERT_TRUE(LLMSettingsStore::shared().settings().isConfigured());
    EXPECT_EQ(asLLMError(run(cloud.generateEmbeddings({"x"})).error), LLMError::of(LLMError::Kind::badURL));
}

TEST_F(CloudProviderTest, AKeyNeverTravelsInClearTextToARemoteHost)
{
    use(settingsFor("http://embeddings.example.com/v1", "sk-secret"));
    const auto e = asLLMError(run(cloud.generateEmbedding("x")).error);
    ASSERT_TRUE(e);
    // Kind and host are checked apart because this error also carries the host name it refused.
    EXPECT_EQ(e->kind(), LLMError::Kind::insecureKeyTransport);
    EXPECT_EQ(e->host(), "embeddings.example.com");
}

TEST_F(CloudProviderTest, IncompleteSettingsRefuseBeforeAnything)
{
    use(settingsFor(cloudBase(server), ""));
    // The empty key alone makes the settings incomplete, although the address is usable. All three
    // entry points must then fail alike, and the final count shows that none of them reached the
    // server.
    ASSERT_FALSE(LLMSettingsStore::shared().settings().isConfigured());
    const auto notConfigured = LLMError::of(LLMError::Kind::notConfigured);
    EXPECT_EQ(asLLMError(run(cloud.generateEmbedding("x")).error), notConfigured);
    EXPECT_EQ(asLLMError(run(cloud.generateEmbeddings({"x", "y"})).error), notConfigured);
    // Before the file is looked at: even a missing one gives the same failure.
    EXPECT_EQ(asLLMError(run(cloud.extractTags(home.file("missing.txt"))).error), notConfigured);
    EXPECT_EQ(server.requestCount(), 0);
}

// The result is the "display_tag" of each entry in reply order; the canonical ids and the aliases
// are not returned.
TEST_F(CloudProviderTest, TagsComeFromTheClassificationWithoutLocalTags)
{
    // The language is fixed first because it goes into the first line of the user message checked
    // at the end.
    Defaults::shared().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    ASSERT_EQ(LanguageStore::shared().language(), AppLanguage::en);
    const QString reply =
        R"({"tags":[{"canonical_id":"tag.doc.report","display_tag":"monthly report","multilingual_aliases":{"zh":"月报"},"description":"d"},)"
        R"({"canonical_id":"tag.org.acme","display_tag":"Acme","multilingual_aliases":{},"description":"e"}]})";
    server.on("POST", "/v1/chat/completions", chatReply(reply));
    const QString path = home.file("report.txt");
    ASSERT_TRUE(Fixtures::writeFile(path, "Acme monthly report: revenue grew."));

    const auto r = run(cloud.extractTags(path));
    ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
    EXPECT_EQ(*r.value, (QStringList{"monthly report", "Acme"}));

    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = server.requests().first().json();
    // The same model setting serves embeddings and chat, so the embedding model from SetUp turns
    // up here.
    EXPECT_EQ(body.value("model"), QJsonValue("text-embedding-3-small"));
    EXPECT_EQ(body.value("max_tokens"), QJsonValue(1200));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), VaultAsker::classifierPrompt());
    // Compared by its beginning only, up to the excerpt. The "local_tags" line is present but
    // blank, since the provider has no local tags to pass on.
    EXPECT_TRUE(messages[1].toObject().value("content").toString().startsWith(
        QStringLiteral("ui_language: en（图片物体标签用这个语言）\nfile_language: unknown\nfilename: report.txt\n"
                       "local_tags: \nexcerpt:\n")));
}

}  // namespace
