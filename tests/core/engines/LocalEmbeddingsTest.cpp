/*
 * Runs LocalInferenceProvider's embedding calls against a scripted HTTP server and checks both the
 * vectors returned and the requests sent. The texts first go out together, as an array in one
 * request. A list reply with the wrong number of items, or a reply of neither known shape, leads
 * to one further request per text, with a plain string as input; a native reply to the batch is
 * taken as it stands. Failed replies and connections on either path surface as
 * LocalEngineOfflineError with the name of the embedding model.
 */
#include "engines/LocalEngineOfflineError.h"
#include "engines/LocalOnlyViolation.h"

#include "LocalEngine.h"

namespace {

using Response = FakeModelServer::Response;
using Vectors = QList<QVector<float>>;

// Qt's JSON numbers are doubles. Widening a float is exact, so values such as 0.25 compare equal
// after the round trip.
QJsonArray numbers(const QVector<float>& v)
{
    QJsonArray a;
    for (float x : v) a.append(double(x));
    return a;
}

// {"object": "list", "data": [{"object": "embedding", "embedding"?: […], "index": i}, …]}
Response listReply(const QList<std::optional<QVector<float>>>& items)
{
    QJsonArray data;
    int i = 0;
    for (const auto& item : items) {
        // The counter moves on for items without an embedding too, so index equals position.
        QJsonObject o{{"object", "embedding"}, {"index", i++}};
        // Without a value the field is left out altogether; an empty vector would still write
        // "embedding": [].
        if (item) o.insert("embedding", numbers(*item));
        data.append(o);
    }
    return Response::json(QJsonObject{{"object", "list"}, {"data", data}});
}

// {"embedding": […]}
Response nativeReply(const QVector<float>& v) { return Response::json(QJsonObject{{"embedding", numbers(v)}}); }

class LocalEmbeddingsTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        // The base resets the shared settings, so it has to run before configure; the other way
        // round the address would be lost.
        LocalEngineTest::SetUp();
        configure(server.url(QStringLiteral("/v1")));
    }

    static Settled<Vectors> embed(const QStringList& texts)
    {
        LocalInferenceProvider engine;
        return run(engine.generateEmbeddings(texts));
    }

    // Built with the fixture, before SetUp runs, so its address is known there.
    FakeModelServer server;
};

TEST_F(LocalEmbeddingsTest, OneBatchRequestInTheListShape)
{
    // The vectors differ in length, two numbers and one: equal dimensions are not required.
    server.on("POST", "/v1/embeddings", listReply({QVector<float>{0.5f, -1.0f}, QVector<float>{2.0f}}));
    const auto r = embed({"first", "second"});
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, (Vectors{{0.5f, -1.0f}, {2.0f}}));
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Compares the whole body, so one additional field would fail the test.
    EXPECT_EQ(request.json(), (QJsonObject{{"model", "bge-m3"}, {"input", QJsonArray{"first", "second"}}}));
    EXPECT_TRUE(request.header("authorization").isEmpty());
}

TEST_F(LocalEmbeddingsTest, VectorsFollowTheOrderOfDataNotTheirIndex)
{
    // The item marked index 1 comes first and stays first: the result is 2, 1 and not 1, 2. The
    // replies also lack the "object" fields, which are not needed.
    server.on("POST", "/v1/embeddings",
              Response::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", QJsonArray{2}}, {"index", 1}},
                                                             QJsonObject{{"embedding", QJsonArray{1}}, {"index", 0}}}}}));
    EXPECT_EQ(*embed({"a", "b"}).value, (Vectors{{2.0f}, {1.0f}}));
}

TEST_F(LocalEmbeddingsTest, TheNativeShapeGivesOneVectorWhateverTheCount)
{
    // Three texts get one vector and no further request, so callers cannot count on one vector per
    // text when a server answers in this shape.
    server.on("POST", "/v1/embeddings", nativeReply({0.25f, 0.75f}));
    EXPECT_EQ(*embed({"a", "b", "c"}).value, (Vectors{{0.25f, 0.75f}}));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(LocalEmbeddingsTest, AnotherCountFallsBackToOneRequestPerText)
{
    server.on("POST", "/v1/embeddings", [](const FakeModelServer::Request& request) {
        const QJsonValue input = request.json().value("input");
        // Two items for three texts: the batch reply is discarded, and the nines must not show up
        // in the result.
        if (input.isArray()) return listReply({QVector<float>{9}, QVector<float>{9}});
        // Both shapes are taken text by text.
        const float n = float(input.toString().size());
        return input.toString() == "bb" ? nativeReply({n}) : listReply({QVector<float>{n}});
    });
    const auto r = embed({"a", "bb", "ccc"});
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, (Vectors{{1.0f}, {2.0f}, {3.0f}}));
    const auto requests = server.requests();
    // One batch and three single requests.
    ASSERT_EQ(requests.size(), 4);
    // Starts at 1 because request 0 is the batch. For i = 2 the expected input is "bb", a string
    // and not an array of one.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(requests[i].json(), (QJsonObject{{"model", "bge-m3"}, {"input", QString(i, QChar(u'a' + i - 1))}}));
}

TEST_F(LocalEmbeddingsTest, ABadIndexIsNoListShape)
{
    // The count fits and the embedding is there, but the index is the string "0". That alone
    // disqualifies the list shape, so the text is asked for again by itself.
    server.on("POST", "/v1/embeddings", [](const FakeModelServer::Request& request) {
        if (request.json().value("input").isArray())
            return Response::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"embedding", QJsonArray{1}}, {"index", "0"}}}}});
        return nativeReply({7});
    });
    EXPECT_EQ(*embed({"a"}).value, Vectors{{7.0f}});
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(LocalEmbeddingsTest, AnItemWithoutEmbeddingGivesAnEmptyVector)
{
    // An item without an embedding still counts: two items for two texts, hence no second round,
    // and the later vector keeps its place.
    server.on("POST", "/v1/embeddings", listReply({std::nullopt, QVector<float>{1.0f}}));
    EXPECT_EQ(*embed({"a", "b"}).value, (Vectors{{}, {1.0f}}));

    server.reset();
    server.on("POST", "/v1/embeddings", listReply({std::nullopt}));
    LocalInferenceProvider engine;
    const auto one = run(engine.generateEmbedding("only"));
    ASSERT_TRUE(one.value) << describeEn(one.error).toStdString();
    EXPECT_TRUE(one.value->isEmpty());
    // A single text is sent as an array of one, like a batch.
    EXPECT_EQ(server.requests().first().json().value("input"), QJsonValue(QJsonArray{"only"}));
}

TEST_F(LocalEmbeddingsTest, FailuresAreAnOfflineEngine)
{
    struct Case {
        const char* what;
        std::function<void(FakeModelServer&)> script;
        int requests;  // -1: the network layer may resend on its own
    };
    const Case cases[] = {
        // No per-text retry after an error status.
        {"batch 404", [](FakeModelServer& s) { s.on("POST", "/v1/embeddings", Response::text("model not found", 404)); }, 1},
        // The vectors of the first text are dropped with the second.
        {"per-text empty data",
         [](FakeModelServer& s) {
             // Replies are used in turn. The batch gets 0 items for 2 texts, the first text gets
             // [1], and the second gets an empty list, which fails the whole call: 1 + 2 requests.
             s.on("POST", "/v1/embeddings", Response::json(QJsonObject{{"data", QJsonArray{}}}));
             s.on("POST", "/v1/embeddings", nativeReply({1}));
             s.on("POST", "/v1/embeddings", Response::json(QJsonObject{{"data", QJsonArray{}}}));
         },
         3},
        {"per-text error status",
         [](FakeModelServer& s) {
             // An object of neither shape starts the single requests. The 503 for the first text
             // ends the call, so the second is not sent: 1 + 1 requests.
             s.on("POST", "/v1/embeddings", Response::json(QJsonObject{}));
             s.on("POST", "/v1/embeddings", Response::text("busy", 503));
         },
         2},
        {"dropped connection",
         [](FakeModelServer& s) {
             Response drop;
             drop.dropConnection = true;
             s.on("POST", "/v1/embeddings", drop);
         },
         -1},
    };
    for (const Case& c : cases) {
        // Clears the script and the request count of the row before; the address set in SetUp
        // stays in use.
        server.reset();
        c.script(server);
        const auto r = embed({"a", "b"});
        EXPECT_FALSE(r.value) << c.what;
        EXPECT_TRUE(holds<LocalEngineOfflineError>(r.error)) << c.what << ": " << describeEn(r.error).toStdString();
        // An exception_ptr shows its contents only when rethrown. A different type has already
        // been reported above, so the last handler merely keeps it from leaving the test.
        try {
            std::rethrow_exception(r.error);
        } catch (const LocalEngineOfflineError& e) {
            EXPECT_EQ(e.model(), QStringLiteral("bge-m3")) << c.what;
            // The server's own words, such as "busy", are not passed on.
            EXPECT_FALSE(e.detail()) << c.what;
        } catch (...) {
        }
        if (c.requests >= 0) {
            EXPECT_EQ(server.requestCount(), c.requests) << c.what;
        }
    }
}

TEST_F(LocalEmbeddingsTest, ARefusedConnectionIsAnOfflineEngineNotTheTransportError)
{
    // The two models have different names, which shows that the error carries the embedding model
    // and not the chat model.
    configure(closedBase(), QStringLiteral("openai"), QStringLiteral("qwen3:8b"), QStringLiteral("nomic-embed-text"));
    const auto r = embed({"a"});
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error)) << describeEn(r.error).toStdString();
    try {
        std::rethrow_exception(r.error);
    } catch (const LocalEngineOfflineError& e) {
        EXPECT_EQ(e.model(), QStringLiteral("nomic-embed-text"));
        EXPECT_FALSE(e.detail());
    }
}

TEST_F(LocalEmbeddingsTest, AnEmptyListSendsNothingButTheGuardStillRuns)
{
    const auto r = embed({});
    ASSERT_TRUE(r.value);
    EXPECT_TRUE(r.value->isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    // The model name ends in ":cloud", which is refused even with no text to send: the guard comes
    // before the shortcut for an empty list.
    configure(server.url("/v1"), QStringLiteral("openai"), QStringLiteral("qwen3:8b"), QStringLiteral("embed:cloud"));
    const auto refused = embed({});
    EXPECT_TRUE(holds<LocalOnlyViolation>(refused.error));
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
