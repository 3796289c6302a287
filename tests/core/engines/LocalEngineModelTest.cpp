/*
 * Drives a LocalEngineModel through stored settings and a scripted HTTP server, then checks the
 * rows, menus, notes and status it derives. Most cases write the settings first, with a base
 * address that either answers or is closed, wait for a refresh to finish and only then read the
 * model. The two timer cases start the model's own ticking with appear(), wait on its state and
 * stop it with disappear(). The last case needs no server: it changes the MLX store and the files
 * on disk between reads.
 */
#include "engines/LocalEngineModel.h"

#include "engines/MLXModelStore.h"
#include "l10n/L10n.h"

#include "LocalEngine.h"
#include "LocalEngineSettings.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>
#include <set>

namespace {

using Item = LocalEngineModel::Item;
using Response = FakeModelServer::Response;

// Rows expected for every runtime, with the server up or down. The cases below only add to this
// set.
const std::set<Item> kAlways = {Item::header, Item::status, Item::embedModel, Item::embedHint};

// Asks the model about every value from 0 to Item::explanation and compares as a whole set, so an
// unexpected row fails a test just like a missing one. This relies on explanation being the last
// value: an item added behind it would not be looked at.
std::set<Item> shownItems(const LocalEngineModel& model)
{
    std::set<Item> out;
    for (int i = 0; i <= static_cast<int>(Item::explanation); ++i)
        if (model.shows(static_cast<Item>(i))) out.insert(static_cast<Item>(i));
    return out;
}

// Takes the set by value, so kAlways and the sets built from it stay as they are while the copy
// grows.
std::set<Item> with(std::set<Item> items, std::initializer_list<Item> more)
{
    items.insert(more);
    return items;
}

QString en(const char* key, const QStringList& args = {}) { return L10n::t(QString::fromLatin1(key), args, AppLanguage::en); }

// qWaitFor keeps the event loop running while it polls, so timers and network replies go on
// arriving. It gives up after the limit and returns false, which ASSERT_TRUE turns into a failure
// instead of a hang.
bool waitUntil(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

// The default embedding name has no ":latest", so it does not match the "bge-m3:latest" that the
// scripted servers list. Cases about a missing embedding model depend on that difference.
void store(const QString& base, const QString& runtime, const QString& chat = QStringLiteral("qwen2.5:7b"),
           const QString& embed = QStringLiteral("bge-m3"))
{
    saveLocalSettings(base, runtime, chat, embed);
}

QString stored(const char* key) { return storedText(QString::fromLatin1(key)); }

class LocalEngineModelTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, so the model is created in the environment prepared for
        // this test.
        LocalEngineTest::SetUp();
        model = LocalEngineModel::create(AppLanguage::en);
    }

    std::shared_ptr<LocalEngineModel> model;
    FakeModelServer server;

    // Returns only when the refresh has finished, so the state can be read on the next line
    // without waiting.
    void refresh() { QCoro::waitFor(model->refreshLocal()); }
};

TEST_F(LocalEngineModelTest, EachRuntimeShowsItsItems)
{
    // With the server down there is no list to compare with, so neither the recommendation row nor
    // a missing-model row is expected in these three sets.
    const std::set<Item> serverDown = with(kAlways, {Item::address, Item::chatModel, Item::tools, Item::modelHint,
                                                     Item::explanation});
    const std::set<Item> appleDown = with(kAlways, {Item::embedRuntime});
    const std::set<Item> mlxDown = with(kAlways, {Item::embedRuntime, Item::address, Item::mlxModel, Item::tools});
    // The server lists "bge-m3:latest" while "bge-m3" is stored: the missing embedding row shows
    // for every runtime, and so does the pull row (the server is online).
    const auto up = [](std::set<Item> items) { return with(std::move(items), {Item::recommendation, Item::missingEmbedModel}); };
    struct Case {
        const char* runtime;
        bool serverUp;
        std::set<Item> items;
        LocalEngineModel::Status status;
        // Speaks for the chat runtime: under "apple" it stays false even while the server answers.
        // embedRuntimeOnline, checked below, follows the server alone.
        bool localOnline;
    };
    const Case cases[] = {
        {"openai", false, serverDown, LocalEngineModel::Status::server, false},
        {"apple", false, appleDown, LocalEngineModel::Status::appleUnavailable, false},
        {"mlx", false, mlxDown, LocalEngineModel::Status::mlx, false},
        {"openai", true, up(serverDown), LocalEngineModel::Status::server, true},
        {"apple", true, up(appleDown), LocalEngineModel::Status::appleUnavailable, false},
        {"mlx", true, up(mlxDown), LocalEngineModel::Status::mlx, true},
    };
    server.on("GET", "/v1/models", modelList({"qwen2.5:7b", "bge-m3:latest"}));
    const QString down = closedBase();
    // All cases share one model, so each refresh must replace what the previous one left. The
    // second case sets appleReason, for example, and the third expects it to be gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runtime) + (c.serverUp ? " up" : " down"));
        store(c.serverUp ? server.url("/v1") : down, c.runtime);
        refresh();
        EXPECT_EQ(shownItems(*model), c.items);
        EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(model->state().localOnline, c.localOnline);
        EXPECT_EQ(model->state().embedRuntimeOnline, c.serverUp);
        EXPECT_TRUE(model->state().localModelsProbed);
        EXPECT_EQ(model->state().appleReason,
                  QString(c.runtime) == "apple" ? std::optional<QString>("settings.apple.reason.device") : std::nullopt);
        // A failed listing leaves the missing rows hidden and says so (not under "apple").
        EXPECT_EQ(model->showsNoModels(), !c.serverUp && QString(c.runtime) != "apple");
        EXPECT_EQ(model->recommendRow(), c.serverUp ? LocalEngineModel::RecommendRow::installed
                                                    : LocalEngineModel::RecommendRow::empty);
    }
}

// Chat names are narrowed in steps. From the five names of the first case the embedding, cloud,
// vision and coder models drop out and "qwen2.5:7b" remains. If only coder and vision models are
// there, they are offered after all, and the fallback is used only when nothing listed can chat.
TEST_F(LocalEngineModelTest, MenuCandidates)
{
    struct Case {
        const char* what;
        bool chat;
        QStringList names;
        // For chat this is a last resort. For embedding it goes to the front unless the very same
        // name is listed: "bge-m3" is put before "bge-m3:latest", but is not doubled when "bge-m3"
        // itself is listed.
        QString fallback;
        QStringList expected;
    };
    const Case cases[] = {
        {"general models only", true, {"bge-m3:latest", "chat-cloud", "chat-vision", "chat-coder:7b", "qwen2.5:7b"}, "", {"qwen2.5:7b"}},
        {"only special-purpose ones left", true, {"chat-coder:7b", "chat-vision"}, "", {"chat-coder:7b", "chat-vision"}},
        {"no chat model: the fallback", true, {"bge-m3:latest"}, "qwen2.5:7b", {"qwen2.5:7b"}},
        {"no chat model, no fallback", true, {"bge-m3:latest"}, "", {}},
        {"the fallback is ignored otherwise", true, {"llama3"}, "qwen2.5:7b", {"llama3"}},
        {"markers ignore case", true, {"Nomic-Embed-Text", "BGE-M3", "Chat-Cloud", "Qwen3"}, "", {"Qwen3"}},
        {"embedding models, fallback first", false, {"bge-m3:latest", "nomic-embed-text:latest", "qwen2.5:7b"}, "bge-m3",
         {"bge-m3", "bge-m3:latest", "nomic-embed-text:latest"}},
        {"fallback already listed", false, {"bge-m3", "qwen2.5:7b"}, "bge-m3", {"bge-m3"}},
        {"markers ignore case (embedding)", false, {"Nomic-Embed-Text", "BGE-M3", "Chat-Cloud"}, "", {"Nomic-Embed-Text", "BGE-M3"}},
    };
    for (const Case& c : cases) {
        const QStringList got = c.chat ? LocalEngineModel::chatCandidates(c.names, c.fallback)
                                       : LocalEngineModel::embedCandidates(c.names, c.fallback);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(LocalEngineModelTest, ModelMenusCountTheirOwnEntries)
{
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b"}));
    store(server.url("/v1"), "openai", "qwen2.5:7b", "nomic-embed-text");
    refresh();
    // The stored name leads although the server does not list it, and the chat model is left out:
    // one stored plus one listed name makes the 2 in the text below.
    EXPECT_EQ(model->embedChoices(), (QStringList{"nomic-embed-text", "bge-m3:latest"}));
    EXPECT_EQ(en("settings.localModelPick", {QString::number(model->embedChoices().size())}),
              "Pick from 2 models installed here");

    // Nothing listed: the stored name alone, trimmed and as stored; no name, no menu.
    store(closedBase(), "openai", "  qwen3:8b ", "");
    refresh();
    // The trimmed name comes from the fallback; the untouched one is kept as well, so the menu has
    // an entry equal to the stored value.
    EXPECT_EQ(model->chatChoices(), (QStringList{"qwen3:8b", "  qwen3:8b "}));
    EXPECT_TRUE(model->embedChoices().isEmpty());
    // Without a list nobody can tell whether the model is installed, so it is not reported as
    // missing.
    EXPECT_FALSE(model->missingChatModel());
}

TEST_F(LocalEngineModelTest, AMissingModelOffersTheFirstInstalledAlternative)
{
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b"}));
    store(server.url("/v1"), "openai", " qwen2.5:7b ", "bge-m3");
    refresh();
    // Names are compared exactly: "bge-m3" is not "bge-m3:latest".
    const auto missing = model->missingEmbedModel();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->model, "bge-m3");
    // value(0) gives an empty string for an empty list, so a lost alternative fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(missing->alternatives.value(0), "bge-m3:latest");
    EXPECT_EQ(en("settings.modelMissingUse", {missing->alternatives.value(0)}), "Use bge-m3:latest");
    // The trimmed chat name is installed; the stored one keeps its blanks.
    EXPECT_FALSE(model->missingChatModel());
    EXPECT_EQ(model->settings().localChatModel, " qwen2.5:7b ");

    // No refresh follows: the new name is checked against the list already fetched, and the setter
    // also writes it to the stored settings.
    model->setLocalEmbedModel(missing->alternatives.value(0));
    EXPECT_FALSE(model->missingEmbedModel());
    EXPECT_FALSE(model->shows(Item::missingEmbedModel));
    EXPECT_EQ(stored("plivet.local.embedModel"), "bge-m3:latest");
}

TEST_F(LocalEngineModelTest, SetUpSavesOnlyWhatIsInstalled)
{
    struct Case {
        const char* what;
        std::optional<QStringList> listed;  // none: no server
        QString chat;
        QString embed;
        QString note;
        // True only when a chat model was picked but no embedding model was found. With nothing
        // usable at all it stays false, and the note says it instead.
        bool missingEmbed;
    };
    const Case cases[] = {
        {"chat and embedding models", QStringList{"llama3.1:8b", "qwen3:8b", "bge-m3:latest"}, "qwen3:8b",
         "bge-m3:latest", en("settings.autoConfigPicked", {"qwen3:8b", "bge-m3:latest"}), false},
        {"no embedding model", QStringList{"qwen2.5:7b"}, "qwen2.5:7b", "old-embed",
         en("settings.autoConfigNoEmbed", {"qwen2.5:7b"}), true},
        {"nothing usable", std::nullopt, "old-chat", "old-embed", en("settings.autoConfigNone"), false},
    };
    // Run in reverse too: a later result replaces the note and the flag.
    for (const bool reversed : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            // Reversed, the index runs 2, 1, 0. Only the middle case raises the flag, so in either
            // direction a case that expects it cleared comes right after.
            const Case& c = cases[reversed ? 2 - i : i];
            SCOPED_TRACE(c.what);
            server.reset();
            if (c.listed) server.on("GET", "/v1/models", modelList(*c.listed));
            // The old names are written again before each run, because an earlier run may have
            // replaced them. That way an unchanged value proves that nothing was saved for it.
            store(c.listed ? server.url("/v1") : closedBase(), "openai", "old-chat", "old-embed");
            QCoro::waitFor(model->applyRecommendedConfig());
            EXPECT_EQ(stored("plivet.local.chatModel"), c.chat);
            EXPECT_EQ(stored("plivet.local.embedModel"), c.embed);
            EXPECT_EQ(model->state().autoConfigNote, c.note);
            EXPECT_EQ(model->state().autoConfigMissingEmbed, c.missingEmbed);
            EXPECT_TRUE(model->state().localModelsProbed);
        }
    }
}

TEST_F(LocalEngineModelTest, TheTickOnlyProbesTheModelList)
{
    server.on("GET", "/v1/models", modelList({"qwen2.5:7b"}));
    store(server.url("/v1"), "openai");
    // Short enough for several ticks to fit into the waits below.
    model->setTickInterval(40);
    model->appear();
    ASSERT_TRUE(waitUntil([&] { return model->state().localModelsProbed; }));
    // Forgets the requests made so far, so the loop below sees only what the ticks send after the
    // first refresh.
    server.reset();
    server.on("GET", "/v1/models", Response::text("down", 503));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 3; }));
    for (const FakeModelServer::Request& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/v1/models");
    }
    // Three received requests do not mean that their answers were handled, so the offline flags
    // need a wait of their own.
    ASSERT_TRUE(waitUntil([&] { return !model->state().embedRuntimeOnline && !model->state().localOnline; }));
    // The list stays as it was: only a refresh fetches it again.
    EXPECT_EQ(model->state().localModels, QStringList{"qwen2.5:7b"});

    model->disappear();
    // Lets a request already under way arrive before the count is taken. The 200 ms after it would
    // hold five more ticks of 40 ms.
    QTest::qWait(100);
    const int count = server.requestCount();
    QTest::qWait(200);
    EXPECT_EQ(server.requestCount(), count);
}

TEST_F(LocalEngineModelTest, QuickRuntimeSwitchesKeepTheLastWrites)
{
    store(closedBase(), "openai");
    // An hour between ticks, so the requests counted below come from the runtime switches and not
    // from the timer.
    model->setTickInterval(60 * 60 * 1000);
    model->appear();
    ASSERT_TRUE(waitUntil([&] { return model->state().localModelsProbed; }));

    // The first switch's probe answers late and online; the second's at once and offline. The
    // late answers are written last and stay.
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.on("GET", "/v1/models", [calls](const FakeModelServer::Request&) {
        const int n = ++*calls;
        // By number: the first request gets the list after 500 ms, the second and third get 503 at
        // once, and later ones get the list at once.
        if (n == 2 || n == 3) return Response::text("down", 503);
        Response r = modelList({"qwen3:8b"});
        if (n == 1) r.delayMs = 500;
        return r;
    });
    // Nothing is called on the model here; it notices the saved settings itself. There is no wait
    // between the two saves, so the second switch comes while the first probe is still open.
    store(server.url("/v1"), "apple");
    store(server.url("/v1"), "mlx");
    // The request count alone would not do, since the fourth answer may still be on its way; the
    // list shows that it was applied.
    ASSERT_TRUE(waitUntil([&] { return calls->load() >= 4 && model->state().localModels == QStringList{"qwen3:8b"}; }))
        << model->state().localModels.join(",").toStdString();
    EXPECT_TRUE(model->state().embedRuntimeOnline);
    EXPECT_TRUE(model->state().localOnline);
    EXPECT_FALSE(model->state().appleReason);
    model->disappear();
}

TEST_F(LocalEngineModelTest, TheInProcessStatusFollowsTheStoreAndTheDisk)
{
    MLXModelStore mlx;
    // The model gets a store that the test holds, so errors and progress can be set by hand
    // without a real download.
    model = LocalEngineModel::create(AppLanguage::en, mlx);
    const QString id = QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit");
    // Changes a copy of the current settings and saves it whole, so the other fields keep their
    // values.
    LLMSettings s = LLMSettingsStore::shared().settings();
    s.localMLXModel = id;
    LLMSettingsStore::shared().save(s);
    EXPECT_EQ(model->mlxStatus(), LocalEngineModel::MLXStatus::notDownloaded);
    EXPECT_EQ(model->mlxDownloadRow(), LocalEngineModel::MLXDownloadRow::offer);

    // A sparse file of 2.3 decimal gigabytes.
    const QString folder = *MLXModelStore::modelFolder(id);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile weights(folder + "/model.safetensors");
    ASSERT_TRUE(weights.open(QIODevice::WriteOnly));
    ASSERT_TRUE(weights.resize(2'300'000'000));
    weights.close();
    // No refresh was run since the file appeared: the status is worked out from the disk when it
    // is asked for.
    EXPECT_EQ(model->mlxStatus(), LocalEngineModel::MLXStatus::ready);
    // 2,300,000,000 bytes divided by 10^9 is 2.3; counted in units of 2^30 the text would say 2.1.
    EXPECT_EQ(model->mlxReadyText(), "Model ready (2.3 GB)");
    EXPECT_EQ(model->mlxDownloadRow(), LocalEngineModel::MLXDownloadRow::downloaded);

    // A stored failure hides "ready" until the next download starts.
    mlx.setLastError(QStringLiteral("boom"));
    EXPECT_EQ(model->mlxStatus(), LocalEngineModel::MLXStatus::failed);
    mlx.setDownloadProgress(0.999);
    EXPECT_EQ(model->mlxStatus(), LocalEngineModel::MLXStatus::downloading);
    // 0.999 is 99.9 percent and is cut, not rounded, so 100 does not show before the download is
    // complete.
    EXPECT_EQ(LocalEngineModel::percent(*mlx.downloadProgress()), 99);

    // Another model, not on disk, while a download runs: no button.
    model->setMLXModel(QStringLiteral("mlx-community/Qwen3-8B-4bit"));
    EXPECT_EQ(model->mlxDownloadRow(), LocalEngineModel::MLXDownloadRow::none);
}

}  // namespace
