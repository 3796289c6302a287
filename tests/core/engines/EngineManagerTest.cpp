/*
 * Checks that the manager reads the stored "aiEngineType" choice and passes each call to the cloud
 * or the local engine accordingly. One fake server plays both engines under different paths, so
 * the vector that comes back, or the path that was requested, tells which of them answered.
 * Settings, defaults and the manager are shared objects: the set-up points both engines at the
 * server first, and each test then changes the choice and calls again. The tests also cover
 * failures, the change signal and the probe of the local server.
 */
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalEngineOfflineError.h"
#include "foundation/Defaults.h"

#include "LocalEngine.h"

namespace {

using Response = FakeModelServer::Response;
using Vectors = QList<QVector<float>>;

// The cloud half at "/cloud" of the fake server, the local half at "/v1".
class EngineManagerTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        configure(server.url("/v1"));
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.baseURL = server.url("/cloud");
        s.apiKey = "sk-test";
        LLMSettingsStore::shared().setSettings(s);
        // The two replies differ in their single component, 1 for the cloud path and 2 for the
        // local one, so a test can read the answering engine off the vector.
        server.on("POST", "/cloud/embeddings", vectorsReply({{1}}));
        server.on("POST", "/v1/embeddings", vectorsReply({{2}}));
    }

    static AIServiceManager& manager() { return AIServiceManager::shared(); }

    FakeModelServer server;
};

TEST_F(EngineManagerTest, TheStoredChoiceSelectsTheEngine)
{
    EXPECT_EQ(manager().engineTypeRaw(), QStringLiteral("cloud"));
    EXPECT_EQ(manager().current().kind(), AIEngineType::cloud);
    struct Case {
        const char* stored;
        AIEngineType engine;
    };
    // Just the exact text "local" selects the local engine. Another case, a blank on either side,
    // an empty text or an unknown word all end at the cloud engine.
    for (const Case& c : {Case{"local", AIEngineType::local}, Case{"Local", AIEngineType::cloud},
                          Case{" local", AIEngineType::cloud}, Case{"local ", AIEngineType::cloud},
                          Case{"", AIEngineType::cloud}, Case{"cloud", AIEngineType::cloud},
                          Case{"mlx", AIEngineType::cloud}}) {
        // Written straight to the defaults, past the manager's setter, so the manager has to
        // follow the stored text itself. The raw getter must return that text as it stands, even
        // when it selects nothing of its own.
        Defaults::shared().setString("aiEngineType", QString::fromUtf8(c.stored));
        EXPECT_EQ(manager().engineTypeRaw(), QString::fromUtf8(c.stored));
        EXPECT_EQ(manager().current().kind(), c.engine) << c.stored;
        // Compares addresses: for "local" the current engine must be the very object localEngine()
        // returns, not merely one of the same kind.
        EXPECT_EQ(&manager().current() == &manager().localEngine(), c.engine == AIEngineType::local);
    }
}

TEST_F(EngineManagerTest, EachCallGoesToTheEngineChosenAtThatMoment)
{
    EXPECT_EQ(*run(manager().generateEmbedding("q")).value, QVector<float>{1});
    manager().setEngineTypeRaw("local");
    EXPECT_EQ(*run(manager().generateEmbedding("q")).value, QVector<float>{2});
    EXPECT_EQ(*run(manager().generateEmbeddings({"q"})).value, Vectors{{2}});
    manager().setEngineTypeRaw("cloud");
    EXPECT_EQ(*run(manager().generateEmbeddings({"q"})).value, Vectors{{1}});
    // Each engine got one single and one batch call, hence two requests apiece.
    EXPECT_EQ(server.requests("/cloud/embeddings").size(), 2);
    EXPECT_EQ(server.requests("/v1/embeddings").size(), 2);
}

TEST_F(EngineManagerTest, TagsAreForwardedToo)
{
    server.on("POST", "/api/chat", nativeReply(R"(["garden"])"));
    manager().setEngineTypeRaw("local");
    const QString path = home.file("a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("roses");
    // Closed before the call because QFile buffers its writes; the text must be on disk when the
    // path is read.
    file.close();
    EXPECT_EQ(*run(manager().extractTags(path)).value, QStringList{"garden"});
    EXPECT_EQ(server.requests("/api/chat").size(), 1);
}

TEST_F(EngineManagerTest, AnEnginesFailureReachesTheCallerAndTheOtherIsNotTried)
{
    LLMSettings s = LLMSettingsStore::shared().settings();
    s.baseURL = cloudBase(server, "/cloud");
    s.apiKey.clear();
    LLMSettingsStore::shared().setSettings(s);
    // "Local" is not the exact word, so it lands on the unconfigured cloud engine just as "cloud"
    // does.
    for (const char* stored : {"cloud", "Local"}) {
        Defaults::shared().setString("aiEngineType", QString::fromUtf8(stored));
        EXPECT_EQ(asLLMError(run(manager().generateEmbedding("q")).error), LLMError::of(LLMError::Kind::notConfigured));
        EXPECT_EQ(asLLMError(run(manager().generateEmbeddings({"q"})).error), LLMError::of(LLMError::Kind::notConfigured));
    }
    // The missing key is noticed before anything is sent, and the working local path is not used
    // as a substitute.
    EXPECT_EQ(server.requestCount(), 0);

    server.reset();
    // A 404 from the local server comes back as the offline error, and the cloud path sees no
    // request.
    server.on("POST", "/v1/embeddings", Response::text("gone", 404));
    manager().setEngineTypeRaw("local");
    EXPECT_TRUE(holds<LocalEngineOfflineError>(run(manager().generateEmbedding("q")).error));
    EXPECT_EQ(server.requests("/cloud/embeddings").size(), 0);
}

TEST_F(EngineManagerTest, TheChoiceIsPublishedOnlyWhenItChanges)
{
    int changes = 0;
    const auto connection = QObject::connect(&manager(), &AIServiceManager::engineTypeRawChanged, [&changes] { ++changes; });
    manager().setEngineTypeRaw("cloud");  // reads the same as before
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Defaults::shared().string("aiEngineType"), QStringLiteral("cloud"));
    manager().setEngineTypeRaw("local");
    manager().setEngineTypeRaw("local");
    // Of the two equal calls just the first signals.
    EXPECT_EQ(changes, 1);
    manager().setEngineTypeRaw(" local");  // stored as given
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Defaults::shared().string("aiEngineType"), QStringLiteral(" local"));
    // The manager outlives this test while the lambda refers to the local counter, so a later
    // change would write to a dead variable if the connection stayed.
    QObject::disconnect(connection);
}

TEST_F(EngineManagerTest, TheProbeOfTheLocalModelList)
{
    struct Case {
        int status;
        bool answers;
    };
    for (const Case c : {Case{200, true}, Case{404, false}, Case{503, false}}) {
        // Cleared on each pass so that the request count below belongs to one status alone.
        server.reset();
        server.on("GET", "/v1/models", Response::json(QJsonObject{{"data", QJsonArray{}}}, c.status));
        EXPECT_EQ(*run(manager().probeEmbedRuntime()).value, c.answers) << c.status;
        EXPECT_EQ(server.requests("/v1/models").size(), 1);
    }

    // Whatever the engine choice; the stored base trimmed of blanks and slashes.
    server.reset();
    server.on("GET", "/v1/models", Response::json(QJsonObject{{"data", QJsonArray{}}}));
    manager().setEngineTypeRaw("local");
    configure("  " + server.url("/v1/") + " ");
    EXPECT_TRUE(*run(manager().probeEmbedRuntime()).value);

    configure(closedBase());
    // An unsuccessful probe is the value false, not an error, so the result can be dereferenced
    // here.
    EXPECT_FALSE(*run(manager().probeEmbedRuntime()).value);

    server.reset();
    configure(server.url("/v1"), "openai", "qwen3:8b", "bge-m3:cloud");
    EXPECT_FALSE(*run(manager().probeEmbedRuntime()).value);
    // With the "bge-m3:cloud" name configured the answer is false without asking the server; the
    // reset above makes this zero speak for that call alone.
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
