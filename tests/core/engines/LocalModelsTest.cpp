/*
 * Checks what LocalInferenceProvider finds out about local models, namely which are installed,
 * which to recommend and whether the chosen runtime is available, and which runtime
 * LLMSettingsStore picks when none is stored. Most cases put an address and a runtime in place
 * with configure(), script the server and run one task to its end. The provider's calls take no
 * settings but read the shared ones, so configure() has to come first. Request counts are checked
 * beside the results, because some paths may ask only one of two lists and others must not touch
 * the network.
 */
#include "engines/LLMSettingsStore.h"
#include "engines/MLXModelStore.h"
#include "foundation/Defaults.h"

#include "LocalEngine.h"
#include "ScriptedLmBackend.h"

namespace {

using Response = FakeModelServer::Response;

// {"models": [{"name": …, "size": …}, …]}
Response tagsList(const QStringList& names)
{
    QJsonArray models;
    for (const QString& name : names) models.append(QJsonObject{{"name", name}, {"size", 1234}});
    return Response::json(QJsonObject{{"models", models}});
}

class LocalModelsTest : public LocalEngineTest {
protected:
    // Every case starts with the base at the server's /v1; a case that needs another address or
    // runtime calls configure() again.
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        configure(server.url(QStringLiteral("/v1")));
    }

    // The value is dereferenced unchecked, because a server that fails or is absent is expected to
    // give an empty list and not an error.
    QStringList available() { return *run(LocalInferenceProvider::availableModels()).value; }
    LocalInferenceProvider::Recommendation recommend() { return *run(LocalInferenceProvider::recommendModels()).value; }

    FakeModelServer server;
};

TEST_F(LocalModelsTest, TheCompatibleListIsAskedFirst)
{
    server.on("GET", "/v1/models", modelList({"qwen3:8b", "bge-m3"}));
    // The native list lies beside /v1, not below it. The name "other" would show up in the result
    // if both lists were merged.
    server.on("GET", "/api/tags", tagsList({"other"}));
    EXPECT_EQ(available(), (QStringList{"bge-m3", "qwen3:8b"}));
    EXPECT_EQ(server.requests("/v1/models").size(), 1);
    EXPECT_TRUE(server.requests("/api/tags").isEmpty());
}

TEST_F(LocalModelsTest, TheNativeListIsAskedOnlyWhenTheCompatibleOneIsEmpty)
{
    struct Case {
        const char* what;
        Response models;
    };
    // All of these count as an empty list. One item without an id spoils the whole answer: "a" is
    // not returned either, and the native list is asked instead.
    const Case cases[] = {
        {"empty data", modelList({})},
        {"error status", Response::text("not found", 404)},
        {"another shape", Response::json(QJsonObject{{"models", QJsonArray{}}})},
        {"an item without id", Response::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{}}}})},
        {"no JSON", Response::text("<html></html>", 200, "text/html")},
    };
    for (const Case& c : cases) {
        // Clears the recorded requests too, so the count of 1 below holds for each case by itself.
        server.reset();
        server.on("GET", "/v1/models", c.models);
        server.on("GET", "/api/tags", tagsList({"qwen3:8b", "Bge-m3"}));
        EXPECT_EQ(available(), (QStringList{"Bge-m3", "qwen3:8b"})) << c.what;
        EXPECT_EQ(server.requests("/api/tags").size(), 1) << c.what;
    }
}

TEST_F(LocalModelsTest, NativeListBesideABaseWithoutV1)
{
    configure(server.url(QStringLiteral("/ollama/")));
    // The trailing slash is dropped, and as there is no /v1 to take off, the native path is
    // appended to /ollama directly.
    server.on("GET", "/ollama/api/tags", tagsList({"llama3.2"}));
    EXPECT_EQ(available(), QStringList{"llama3.2"});
    // This path has no scripted answer, yet it must be tried first; getting no list from it is
    // what leads to the native one.
    EXPECT_EQ(server.requests("/ollama/models").size(), 1);
}

TEST_F(LocalModelsTest, SortingIgnoresCaseAndKeepsTheServersOrderOfEquals)
{
    // The three spellings of "qwen" are equal without case, so they must keep the order sent here.
    // A sort by character code would put all capitals first.
    server.on("GET", "/v1/models", modelList({"qwen", "Llama", "QWEN", "Qwen", "gemma"}));
    EXPECT_EQ(available(), (QStringList{"gemma", "Llama", "qwen", "QWEN", "Qwen"}));
}

TEST_F(LocalModelsTest, NothingUsableGivesAnEmptyList)
{
    server.on("GET", "/v1/models", Response::text("oops", 500));
    // The item has a "model" but no "name", so the native list yields nothing either.
    server.on("GET", "/api/tags", Response::json(QJsonObject{{"models", QJsonArray{QJsonObject{{"model", "x"}}}}}));
    EXPECT_TRUE(available().isEmpty());

    configure(closedBase());
    EXPECT_TRUE(available().isEmpty());
}

TEST_F(LocalModelsTest, ARefusedAddressIsNeverAsked)
{
    server.on("GET", "/v1/models", modelList({"qwen3:8b"}));
    // The address itself is fine; the chat model ending in ":cloud" is what gets refused. Listing
    // does not use that model, but the check covers the settings as a whole.
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("openai"), QStringLiteral("glm-4.6:cloud"));
    EXPECT_TRUE(available().isEmpty());
    EXPECT_FALSE(*run(LocalInferenceProvider::isAvailable()).value);
    const auto r = recommend();
    EXPECT_EQ(r, LocalInferenceProvider::Recommendation{});
    // The server would have answered with a model, so a count of zero shows that the refusal comes
    // before any request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LocalModelsTest, Recommendations)
{
    struct Case {
        QStringList installed;
        std::optional<QString> chat;
        std::optional<QString> embed;
    };
    // Length is compared before the alphabet. Of "qwen3:8b", "gemma3:4b" and "phi4:14b" the second
    // has 9 characters and the others 8, so it drops out although it sorts first, and "phi4:14b"
    // then wins over "qwen3:8b".
    const Case cases[] = {
        // The coder variant is special-purpose.
        {{"qwen2.5-coder:7b", "qwen2.5:7b", "bge-m3"}, "qwen2.5:7b", "bge-m3"},
        // Only special-purpose chat models: the shortest of them.
        {{"qwen2.5-coder:14b", "llava-vision:7b", "deepseek-math"}, "deepseek-math", std::nullopt},
        // "mlx" before a shorter name.
        {{"llama3:8b", "mlx-qwen3-4b-instruct"}, "mlx-qwen3-4b-instruct", std::nullopt},
        // "cloud" never chats, but may embed.
        {{"gpt-oss:120b-cloud", "cloud-embed-v1", "llama3.2:latest"}, "llama3.2:latest", "cloud-embed-v1"},
        {{"gpt-oss:120b-cloud"}, std::nullopt, std::nullopt},
        // Only embedding models: no chat model, the alphabetically first embedding model.
        {{"nomic-embed-text", "bge-m3", "all-MiniLM-l6"}, std::nullopt, "all-MiniLM-l6"},
        // Equal length: alphabetical order decides.
        {{"qwen3:8b", "gemma3:4b", "phi4:14b"}, "phi4:14b", std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        server.reset();
        server.on("GET", "/v1/models", modelList(c.installed));
        // Needed for the case with nothing installed, where the empty first list makes the
        // provider ask this one as well.
        server.on("GET", "/api/tags", tagsList({}));
        const auto r = recommend();
        QStringList sorted = available();
        EXPECT_EQ(r.chatModel, c.chat) << c.installed.join(' ').toStdString();
        EXPECT_EQ(r.embedModel, c.embed) << c.installed.join(' ').toStdString();
        EXPECT_EQ(r.installedModels, sorted);
        // Models passed over for chat and embedding still count as installed; "gpt-oss:120b-cloud"
        // stays in this list, for example.
        EXPECT_EQ(r.installedModels.size(), c.installed.size());
    }
}

TEST_F(LocalModelsTest, NamePatterns)
{
    // Case does not matter, and short family names need a separator after them: "gte-base" and
    // "bge_small" match, while the bare "gte", "bge" and "e5" below do not.
    for (const char* name : {"nomic-embed-text", "BGE-M3", "bge_small", "gte-base", "gte_large", "e5-mistral", "multilingual-e5_x",
                             "all-minilm", "snowflake-arctic-embed", "UAE-large", "text-embedding-3-small", "my-embedding"})
        EXPECT_TRUE(LocalInferenceProvider::isEmbeddingName(QString::fromUtf8(name))) << name;
    for (const char* name : {"qwen3:8b", "llama3.2", "bge", "gte", "e5"})
        EXPECT_FALSE(LocalInferenceProvider::isEmbeddingName(QString::fromUtf8(name))) << name;
    // A marker counts anywhere in the name, at the start as in "codellama" or inside as in
    // "xcode-helper".
    for (const char* name : {"codellama", "qwen2.5-Coder", "xcode-helper", "llama3.2-vision", "glm-ocr", "mathstral",
                             "llama-guard3", "bge-reranker"})
        EXPECT_TRUE(LocalInferenceProvider::isSpecialistName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(LocalInferenceProvider::isSpecialistName(QStringLiteral("qwen3:8b")));
}

TEST_F(LocalModelsTest, Probe)
{
    struct Case {
        int status;
        bool answers;
    };
    // Only 2xx statuses count as an answer here. A redirect or an error status means no, even
    // though a server did reply.
    for (const Case c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{301, false}, Case{404, false}, Case{500, false}}) {
        server.reset();
        server.on("GET", "/health", Response::text("", c.status));
        EXPECT_EQ(*run(LocalInferenceProvider::probe(server.url("/health"))).value, c.answers) << c.status;
    }
    EXPECT_FALSE(*run(LocalInferenceProvider::probe(closedBase() + "/models")).value);
    // "port" is not a number, so this is no valid URL. That must come back as false, not as an
    // error.
    EXPECT_FALSE(*run(LocalInferenceProvider::probe(QStringLiteral("http://127.0.0.1:port/models"))).value);
    EXPECT_FALSE(*run(LocalInferenceProvider::probe(QString())).value);
    // An answer that is not HTTP at all still answers.
    EXPECT_TRUE(*run(LocalInferenceProvider::probe(QStringLiteral("data:,ok"))).value);
}

TEST_F(LocalModelsTest, AvailabilityByRuntime)
{
    server.on("GET", "/v1/models", modelList({"qwen3:8b"}));

    configure(server.url("/v1"), QStringLiteral("apple"));
    // The server is up and lists a model, but it does not make the "apple" runtime available.
    EXPECT_FALSE(*run(LocalInferenceProvider::isAvailable()).value);

    const QString id = QStringLiteral("mlx-community/Tiny-4bit");
    configure(server.url("/v1"), QStringLiteral("mlx"));
    setMLXModel(id);
    EXPECT_FALSE(*run(LocalInferenceProvider::isAvailable()).value);
    // Nothing but the disk changes between the two checks: for "mlx" the placed model alone
    // decides.
    placeModel(id);
    EXPECT_TRUE(*run(LocalInferenceProvider::isAvailable()).value);
    // Covers both runtimes above; only "openai" asks the server.
    EXPECT_EQ(server.requestCount(), 0);

    configure(server.url("/v1"), QStringLiteral("openai"));
    EXPECT_TRUE(*run(LocalInferenceProvider::isAvailable()).value);
    EXPECT_EQ(server.requests("/v1/models").size(), 1);
    server.reset();
    server.on("GET", "/v1/models", Response::text("no", 404));
    EXPECT_FALSE(*run(LocalInferenceProvider::isAvailable()).value);
}

class RuntimeDefaultTest : public LocalEngineTest {
protected:
    // Reads the stored key itself, because settings() names a runtime even when none is stored.
    // configure() does not write this key, which is why the cases can start without a stored
    // runtime.
    static std::optional<QString> storedRuntime() { return Defaults::shared().string("plivet.local.chatRuntime"); }
    static void ensure() { QCoro::waitFor(LLMSettingsStore::shared().ensureRuntimeDefault()); }

    FakeModelServer server;
};

TEST_F(RuntimeDefaultTest, AnsweringServerStoresOpenAIWhateverTheSettingsHold)
{
    server.on("GET", "/v1/models", modelList({"qwen3:8b"}));
    // "apple" is only the current setting here, not a stored choice, so it does not keep the
    // server from being asked.
    configure(server.url("/v1"), QStringLiteral("apple"));
    ensure();
    EXPECT_EQ(storedRuntime(), QStringLiteral("openai"));
    EXPECT_EQ(LLMSettingsStore::shared().settings().localChatRuntime, QStringLiteral("openai"));
    EXPECT_EQ(Defaults::shared().string("plivet.local.baseURL"), server.url("/v1"));  // the whole copy is saved
    EXPECT_EQ(server.requests("/v1/models").size(), 1);

    // Once stored, nothing is asked again.
    ensure();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(RuntimeDefaultTest, NoServerStoresMLX)
{
    // Nothing answers at this address, so "openai" in the current settings is replaced as well.
    configure(closedBase(), QStringLiteral("openai"));
    ensure();
    EXPECT_EQ(storedRuntime(), QStringLiteral("mlx"));
    EXPECT_EQ(LLMSettingsStore::shared().settings().localChatRuntime, QStringLiteral("mlx"));
}

TEST_F(RuntimeDefaultTest, AStoredRuntimeIsKept)
{
    server.on("GET", "/v1/models", modelList({"qwen3:8b"}));
    // The key is written first and the shared store dropped after it, so that the next store
    // starts out with the stored runtime.
    Defaults::shared().setString("plivet.local.chatRuntime", "apple");
    LLMSettingsStore::resetShared();
    configure(server.url("/v1"), QStringLiteral("apple"));
    ensure();
    EXPECT_EQ(storedRuntime(), QStringLiteral("apple"));
    // The server would have answered and led to "openai"; zero requests show that the stored key
    // is looked at first.
    EXPECT_EQ(server.requestCount(), 0);

    // Any stored value counts, even one no runtime has.
    Defaults::shared().setString("plivet.local.chatRuntime", "");
    ensure();
    // A null and an empty QString compare equal, while a removed key would be nullopt and fail
    // here.
    EXPECT_EQ(storedRuntime(), QString());
}

}  // namespace
