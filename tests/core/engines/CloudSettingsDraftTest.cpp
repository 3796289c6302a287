/*
 * Exercises the draft behind the cloud settings window: opening it from stored settings, switching
 * between providers, listing models, testing the connection and saving. Edits live in the draft
 * until a save or a test writes them to the settings store, while switching providers writes only
 * the outgoing key to the secret store. Tests store settings first, then create and hydrate a
 * draft, then edit it and compare its state with the store and with the requests the local server
 * recorded. Automatic listing runs on a timer, so those tests let the event loop turn for a
 * measured time.
 */
#include "engines/CloudSettingsDraft.h"

#include "engines/LLMError.h"
#include "engines/LLMProviderPreset.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "MemorySecretStore.h"
#include "l10n/L10n.h"

#include "Await.h"
#include "FakeModelServer.h"
#include "TempHome.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;
using Form = CloudSettingsDraft::ModelForm;

QString u(const char* s) { return QString::fromUtf8(s); }
// Expected messages come from the same English table the draft uses, so the tests pin which
// message appears and not its wording.
QString t(const char* key, const QStringList& args = {}) { return L10n::t(QString::fromLatin1(key), args, AppLanguage::en); }

// An unknown id falls back to the custom preset instead of failing, so a mistyped id in a test
// behaves like "custom". The result refers into the list of all(), which therefore has to outlive
// the call.
const LLMProviderPreset& preset(const char* id)
{
    for (const LLMProviderPreset& p : LLMProviderPreset::all())
        if (p.id == QLatin1String(id)) return p;
    return LLMProviderPreset::custom();
}

// The cast is unchecked: it holds only while the shared store is a MemorySecretStore. A test that
// replaces the store must install another of the same type.
MemorySecretStore& secrets() { return static_cast<MemorySecretStore&>(SecretStore::shared()); }

QString storedKey(const QString& provider) { return secrets().items().value(LLMSettingsStore::providerKeyItem(provider)); }

class CloudSettingsDraftTest : public TempHomeTest {
protected:
    void SetUp() override { LLMSettingsStore::resetShared(); }
    // The draft goes first, so it is released before the settings store is reset. The proxy
    // applies to the whole application and has to be cleared here, or later tests would send their
    // requests through a server that no longer exists.
    void TearDown() override
    {
        draft.reset();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        LLMSettingsStore::resetShared();
    }

    // Stored cloud settings, then a draft of them as the window opens it (listing not started).
    CloudSettingsDraft& openWith(const QString& base, const QString& key, const QString& model, bool custom = false)
    {
        // Saved in two steps because settingsFor takes no custom flag: the flag is set on the
        // settings read back and saved again, before the draft is created from them.
        LLMSettingsStore::shared().save(settingsFor(base, key, model));
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.usesCustomEndpoint = custom;
        LLMSettingsStore::shared().save(s);
        return reopen();
    }
    CloudSettingsDraft& reopen()
    {
        // Replaces the draft of an earlier call, so a reference returned before is no longer good
        // after the next reopen() or draft.reset().
        draft = CloudSettingsDraft::create(AppLanguage::en);
        draft->hydrate();
        return *draft;
    }
    // These two block until the coroutine has finished while the event loop keeps running, which
    // the local server needs in order to answer.
    void load(bool forcePick = false) { QCoro::waitFor(draft->loadModels(forcePick)); }
    void test() { QCoro::waitFor(draft->testConnection()); }

    FakeModelServer server;
    std::shared_ptr<CloudSettingsDraft> draft;
};

TEST_F(CloudSettingsDraftTest, PlaceholderKeysCountAsNoKey)
{
    // The words are recognised in any letter case and with blanks around them, as " NONE " and
    // "\tollama\n" show. Each one goes through the same round: buttons, switching, saving, and a
    // loopback address.
    for (const char* word : {"", "local", " NONE ", "n/a", "Dummy", "placeholder", "custom", "\tollama\n"}) {
        SCOPED_TRACE(word);
        CloudSettingsDraft& d = openWith(u("https://api.openai.com/v1"), u("sk-real-openai-key"), u("gpt-4o"));
        d.setApiKey(u(word));
        EXPECT_FALSE(d.canRefresh());
        EXPECT_FALSE(d.canTest());
        // Not stashed: switching away keeps the real key of the vendor.
        d.apply(preset("groq"), false);
        EXPECT_EQ(storedKey(u("openai")), u("sk-real-openai-key"));
        d.apply(preset("openai"), false);
        EXPECT_EQ(d.draft().apiKey, u("sk-real-openai-key"));
        // Not saved: the stored key stays.
        d.setApiKey(u(word));
        // Saving succeeds although the key field holds no usable key: it leaves the active key
        // item alone instead of overwriting it with the word.
        EXPECT_TRUE(d.save());
        EXPECT_EQ(secrets().items().value(LLMSettingsStore::activeKeyItem()), u("sk-real-openai-key"));
        // A loopback address needs no key for the test.
        d.setBaseURL(server.url("/v1"));
        EXPECT_TRUE(d.canTest());
        EXPECT_FALSE(d.canRefresh());
    }
}

TEST_F(CloudSettingsDraftTest, ALoopbackAddressWithoutAKeyAsksWithTheLocalStandIn)
{
    server.on("GET", "/v1/models", modelList({"llama3.2", "qwen2.5:7b"}));
    server.on("POST", "/v1/chat/completions", chatReply(u("pong")));
    // Opened without a key on an address of no preset, the draft starts on the first preset.
    CloudSettingsDraft& d = openWith(server.url("/v1"), QString(), u("llama3.2"));
    EXPECT_EQ(d.providerId(), u("groq"));
    d.startAutomaticListing();
    // Opening moved the draft to the first preset, so the loopback address has to be entered
    // again; this edit is also what sets off the listing.
    d.setBaseURL(server.url("/v1"));
    EXPECT_EQ(d.hint(), CloudSettingsDraft::Hint::localServer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.models().isEmpty(); }, 3000));
    EXPECT_EQ(server.requests("/v1/models").first().header("Authorization"), "Bearer ollama");

    test();
    EXPECT_EQ(d.status(), t("llm.testOk", {u("pong")}));
    EXPECT_EQ(server.requests("/v1/chat/completions").first().header("Authorization"), "Bearer ollama");
    // The word "ollama" exists only in the request header. Neither the draft, the saved settings
    // nor the secret store may pick it up, even though the test has just saved the settings.
    EXPECT_EQ(d.draft().apiKey, u(""));
    EXPECT_EQ(LLMSettingsStore::shared().settings().apiKey, u(""));
    EXPECT_TRUE(secrets().items().isEmpty());
}

TEST_F(CloudSettingsDraftTest, EachProviderKeepsItsOwnKey)
{
    CloudSettingsDraft& d = openWith(u("https://api.openai.com/v1"), QString(), u("gpt-4o-mini"));
    d.apply(preset("groq"), true);
    // Groq without a key gets its own message. DeepSeek without one gets the general hint with its
    // key page, and so does Groq below once its stashed key is back.
    EXPECT_EQ(d.status(), t("llm.needGroqKey"));
    d.setApiKey(u("gsk_groq_key_1"));
    d.apply(preset("deepseek"), true);
    EXPECT_EQ(d.status(), t("llm.presetHint", {u("https://platform.deepseek.com/api_keys")}));
    EXPECT_EQ(d.draft().apiKey, u(""));
    EXPECT_EQ(d.draft().baseURL, preset("deepseek").baseURL);
    EXPECT_EQ(d.draft().model, u("deepseek-chat"));
    d.setApiKey(u("sk-deepseek-2"));
    // Leaving a provider stashes its key and entering one fetches it: the DeepSeek key is written
    // here and the Groq key, stashed on the way to DeepSeek, comes back.
    d.apply(preset("groq"), true);
    EXPECT_EQ(d.draft().apiKey, u("gsk_groq_key_1"));
    EXPECT_EQ(d.status(), t("llm.presetHint", {u("https://console.groq.com/keys")}));

    // Custom and back: each side gets its own key again.
    d.applyCustom();
    EXPECT_EQ(d.status(), t("llm.customHint"));
    EXPECT_TRUE(d.draft().usesCustomEndpoint);
    // A first visit to the custom endpoint starts blank. Nothing of the DeepSeek or Groq address,
    // model or key may carry over.
    EXPECT_EQ(d.draft().baseURL, u(""));
    EXPECT_EQ(d.draft().model, u(""));
    EXPECT_EQ(d.draft().apiKey, u(""));
    d.setApiKey(u("custom-key-3"));
    d.apply(preset("groq"), false);
    EXPECT_EQ(d.draft().apiKey, u("gsk_groq_key_1"));
    d.applyCustom();
    EXPECT_EQ(d.draft().apiKey, u("custom-key-3"));
    EXPECT_EQ(storedKey(u("deepseek")), u("sk-deepseek-2"));
    EXPECT_EQ(storedKey(u("custom")), u("custom-key-3"));

    // Only the stash was written: the stored settings are untouched.
    EXPECT_EQ(LLMSettingsStore::shared().settings().baseURL, u("https://api.openai.com/v1"));
}

TEST_F(CloudSettingsDraftTest, OpeningSettlesTheDraft)
{
    struct Case {
        const char* name;
        QString base;
        QString key;
        bool custom;
        QString stashedFor;  // a key stashed under this provider
        QString wantBase;
        QString wantKey;
        bool wantCustom;
        // Null means that no chip is selected, which happens for an unknown address with a key and
        // no custom flag.
        const char* selectedChip;
    };
    const QString groq = preset("groq").baseURL;
    const QString mistral = preset("mistral").baseURL;
    // The address decides first: a preset's address clears the custom flag. Without a key, the
    // vendor's stashed key is used; an address of no vendor gives way to the first preset, unless
    // the endpoint is marked custom. A key on an unknown address keeps everything as stored.
    const Case cases[] = {
        {"stale custom flag on a preset's address", mistral, u("sk-m-1"), true, {}, mistral, u("sk-m-1"), false, "mistral"},
        {"no key and no vendor: the first preset", u("https://llm.example.net/v1"), {}, false, {}, groq, {}, false, "groq"},
        {"no key: the vendor's stashed one", mistral, {}, false, u("mistral"), mistral, u("stashed-1"), false, "mistral"},
        {"a custom endpoint without a key stays", u("https://llm.example.net/v1"), {}, true, u("custom"),
         u("https://llm.example.net/v1"), u("stashed-1"), true, "custom"},
        {"a key and no vendor stays", u("https://llm.example.net/v1"), u("sk-x-1"), false, {},
         u("https://llm.example.net/v1"), u("sk-x-1"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before openWith, because the stashed key is looked up while the draft is
        // hydrated.
        if (!c.stashedFor.isEmpty()) LLMSettingsStore::shared().stash(u("stashed-1"), c.stashedFor);
        CloudSettingsDraft& d = openWith(c.base, c.key, u("m"), c.custom);
        EXPECT_EQ(d.draft().baseURL, c.wantBase);
        EXPECT_EQ(d.draft().apiKey, c.wantKey);
        EXPECT_EQ(d.draft().usesCustomEndpoint, c.wantCustom);
        EXPECT_FALSE(d.status());
        QStringList selected;
        // Custom is appended to the presets so that the whole row of chips is checked; comparing
        // the full list also catches a second chip selected by mistake.
        for (const LLMProviderPreset& p : LLMProviderPreset::all() + QList<LLMProviderPreset>{LLMProviderPreset::custom()})
            if (d.isChipSelected(p)) selected.append(p.id);
        EXPECT_EQ(selected, c.selectedChip ? QStringList{u(c.selectedChip)} : QStringList());
        // The order matters: the draft is dropped, then the secrets are swapped for an empty
        // store, then the settings store starts anew. Otherwise "stashed-1" or the last active key
        // would fill in for a missing key in the next case.
        draft.reset();
        SecretStore::setShared(std::make_unique<MemorySecretStore>());
        LLMSettingsStore::resetShared();
    }
}

TEST_F(CloudSettingsDraftTest, ThePickerListsModelsThenSuggestionsWithTheCurrentModelFirst)
{
    // A preset's address with a further path still counts as that preset.
    server.on("GET", "/v1/models", modelList({"gpt-4o", "gpt-4.1", "ft:mine"}));
    CloudSettingsDraft& d = openWith(u("https://api.openai.com/v1/extra"), u("sk-openai-key-1"), u("gpt-4o"));
    EXPECT_TRUE(d.isChipSelected(preset("openai")));
    // These are the suggestions alone, as nothing is listed yet. The current model "gpt-4o" is
    // already among them and keeps its second place; only a model found nowhere is put in front.
    EXPECT_EQ(d.pickerModels(), (QStringList{u("gpt-4o-mini"), u("gpt-4o"), u("gpt-4.1-mini"), u("gpt-4.1"), u("o4-mini")}));
    EXPECT_EQ(d.modelForm(), Form::picker);

    // Listed models first; a listed suggestion is not repeated; an unknown current model leads.
    d.setBaseURL(loopbackBase(server));
    load();
    d.setBaseURL(u("https://api.openai.com/v1/extra"));
    d.setModel(u("my-own"));
    // One current model, three listed ones, then the three of the five suggestions not listed yet:
    // "gpt-4o" and "gpt-4.1" appear once, seven entries in all.
    EXPECT_EQ(d.pickerModels(), (QStringList{u("my-own"), u("gpt-4o"), u("gpt-4.1"), u("ft:mine"), u("gpt-4o-mini"),
                                             u("gpt-4.1-mini"), u("o4-mini")}));

    // No vendor, no list, no model: the free field.
    d.apply(preset("groq"), false);
    d.setBaseURL(u("https://llm.example.net/v1"));
    d.setModel(QString());
    EXPECT_EQ(d.modelForm(), Form::freeField);
    d.applyCustom();
    EXPECT_EQ(d.modelForm(), Form::customField);
}

TEST_F(CloudSettingsDraftTest, ListingReplacesOnlyAModelThatIsNotListed)
{
    struct Case {
        const char* name;
        QStringList listed;
        QString current;
        bool forcePick;
        QString wantModel;
        // The number of models the draft keeps, which is lower than the number sent when some are
        // filtered out.
        int listedCount;
    };
    // A current model found in the list stays, even next to a preferred one. If it is missing, a
    // preferred id wins over the order: "gpt-4o-mini" is taken although "x" comes first. Without a
    // preferred id the first entry is taken, and an empty list changes nothing. In the last case
    // two of three ids are dropped before the choice, so "y" counts as the first.
    const Case cases[] = {
        {"listed stays", {u("b"), u("deepseek-chat")}, u("b"), false, u("b"), 2},
        {"a preferred id", {u("x"), u("gpt-4o-mini"), u("deepseek-chat")}, u("gone"), false, u("gpt-4o-mini"), 3},
        {"else the first", {u("x"), u("y")}, u("gone"), false, u("x"), 2},
        {"nothing listed", {}, u("gone"), false, u("gone"), 0},
        {"a forced pick keeps a listed model", {u("x"), u("b")}, u("b"), true, u("b"), 2},
        {"speech and embedding ids are left out", {u("whisper-1"), u("text-embed-3"), u("y")}, u("gone"), false, u("y"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        server.on("GET", "/v1/models", modelList(c.listed));
        openWith(cloudBase(server), u("sk-cloud-key-1"), c.current);
        load(c.forcePick);
        EXPECT_EQ(draft->draft().model, c.wantModel);
        EXPECT_EQ(draft->models().size(), c.listedCount);
        EXPECT_EQ(server.requests("/v1/models").first().header("Authorization"), "Bearer sk-cloud-key-1");
    }

    // A failure empties the list and says nothing.
    server.reset();
    server.on("GET", "/v1/models", Response::text("down", 500));
    load();
    // The list held one model from the last case above, so this shows that it is cleared and not
    // kept as it was.
    EXPECT_TRUE(draft->models().isEmpty());
    EXPECT_FALSE(draft->status());

    // What is never asked: a custom endpoint, a short key for a cloud address, no key.
    server.reset();
    for (const QString& key : {u("sk-1234"), u(""), u("   ")}) {
        openWith(cloudBase(server), key, u("m"));
        load();
    }
    // The address and key are the ones that were listed above; only the custom flag differs, so
    // the flag alone must hold the request back. The count below covers this draft and the three
    // before it.
    openWith(cloudBase(server), u("sk-cloud-key-1"), u("m"), true);
    load();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(draft->modelForm(), Form::customField);
}

TEST_F(CloudSettingsDraftTest, FiveEditsWithin400MillisecondsSendOneListing)
{
    server.on("GET", "/v1/models", modelList({"m-1"}));
    CloudSettingsDraft& d = openWith(cloudBase(server), u("sk-initial-1"), u("m-1"));
    d.startAutomaticListing();
    // Each edit starts the delay over. The five edits are 60 ms apart, so no pause is long enough
    // for a request, and the listing planned for the initial key is dropped as well.
    for (const char* key : {"sk-a", "sk-ab", "sk-abc", "sk-abcd1", "sk-abcd12"}) {
        d.setApiKey(u(key));
        QTest::qWait(60);
    }
    EXPECT_TRUE(d.automaticListingPending());
    // The extra 300 ms leave time for the answer after the delay has run out. The only request
    // carries the last key typed, not the one that started the wait.
    QTest::qWait(CloudSettingsDraft::kListingDelayMs + 300);
    ASSERT_EQ(server.requests("/v1/models").size(), 1);
    EXPECT_EQ(server.requests("/v1/models").first().header("Authorization"), "Bearer sk-abcd12");
    EXPECT_EQ(d.models(), QStringList{u("m-1")});

    // A model pick is no new identity; closing the window stops the listing.
    d.setModel(u("other"));
    EXPECT_FALSE(d.automaticListingPending());
    d.setApiKey(u("sk-abcd123"));
    d.stopAutomaticListing();
    // Waits past the delay, so a listing that survived the stop would have been sent by now and
    // raised the count to 2.
    QTest::qWait(CloudSettingsDraft::kListingDelayMs + 100);
    EXPECT_EQ(server.requests("/v1/models").size(), 1);
}

TEST_F(CloudSettingsDraftTest, ANewIdentityDropsTheListingUnderWayButNotARefresh)
{
    // Each key gets its own list; the first key's answer comes late.
    server.on("GET", "/v1/models", [](const FakeModelServer::Request& request) {
        // Cuts off "Bearer ", seven characters, leaving the key. The model name is built from it,
        // so the list shown later tells which request it came from.
        const QByteArray key = request.header("Authorization").mid(7);
        Response r = modelList({QString::fromLatin1(key) + u("-model")});
        if (key == "sk-slow-key-1") r.delayMs = 700;
        return r;
    });
    CloudSettingsDraft& d = openWith(cloudBase(server), u("sk-slow-key-1"), u("m"));
    d.startAutomaticListing();
    // Makes sure the first listing is really under way; an edit made earlier would merely restart
    // the delay and test something else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.loadingModels(); }, 2000));
    d.setApiKey(u("sk-fast-key-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.models().isEmpty(); }, 3000));
    EXPECT_EQ(d.models(), QStringList{u("sk-fast-key-2-model")});
    // The slow answer takes 700 ms, so after 800 more it is due. The list must still be that of
    // the second key.
    QTest::qWait(800);
    EXPECT_EQ(d.models(), QStringList{u("sk-fast-key-2-model")});
    EXPECT_FALSE(d.loadingModels());

    // A refresh runs to its end and, finishing last, wins.
    d.setApiKey(u("sk-slow-key-1"));
    d.startRefresh();
    d.setApiKey(u("sk-fast-key-2"));
    // Loading has to count as unfinished until the refresh itself ends. If it ended with the
    // listing for the second key, the wait would stop early and find that key's model instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.loadingModels(); }, 3000));
    EXPECT_EQ(d.models(), QStringList{u("sk-slow-key-1-model")});
}

TEST_F(CloudSettingsDraftTest, KnownMixUpsStopTheTestBeforeAnythingIsSentOrSaved)
{
    struct Case {
        QString base;
        QString key;
        const char* status;
    };
    // An address that is not a model endpoint, a key without Groq's "gsk_" beginning on Groq's
    // address, and a Groq key on another vendor's address.
    const Case cases[] = {
        {u("https://tencentcloudapi.com"), u("sk-tencent-1"), "llm.wrongTencent"},
        {u("https://api.groq.com/openai/v1"), u("sk-not-groq-1"), "llm.needGroqKey"},
        {u("https://api.mistral.ai/v1"), u("gsk_groq_key_1"), "llm.wrongKeyBrand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Created without openWith and without hydrating, because the checks below need settings
        // and secrets in which nothing has been stored yet.
        draft = CloudSettingsDraft::create(AppLanguage::en);
        draft->setBaseURL(c.base);
        draft->setApiKey(c.key);
        draft->setModel(u("m"));
        test();
        EXPECT_EQ(draft->status(), t(c.status));
        EXPECT_FALSE(draft->testing());
        // A test normally saves the draft, so the missing entry and the empty secret store prove
        // that the refusal comes before the save, not just before the request.
        EXPECT_FALSE(Defaults::shared().contains(u("plivet.llm.baseURL")));
        EXPECT_TRUE(secrets().items().isEmpty());
    }
}

TEST_F(CloudSettingsDraftTest, ATestSavesSwitchesToAnAvailableModelAndCutsTheReply)
{
    const QString longReply = QString(100, QLatin1Char('p'));
    server.on("GET", "/v1/models", modelList({"other-model"}));
    server.on("POST", "/v1/chat/completions", [&](const FakeModelServer::Request& request) {
        // Only the vanished model is refused. The draft then has to fetch the list, take
        // "other-model" from it and ask again, which this handler answers.
        if (request.json().value(u("model")).toString() == u("gone-model"))
            return Response::text(R"({"error":{"code":"model_not_found","message":"no such model"}})", 404);
        return chatReply(longReply);
    });
    CloudSettingsDraft& d = openWith(cloudBase(server), u("sk-cloud-key-1"), u("gone-model"), true);
    ASSERT_TRUE(d.draft().usesCustomEndpoint);  // so nothing is listed before the test
    test();
    EXPECT_EQ(d.draft().model, u("other-model"));
    EXPECT_EQ(d.models(), QStringList{u("other-model")});
    // The model that worked is the one stored, not the one the test began with.
    EXPECT_EQ(Defaults::shared().string(u("plivet.llm.model")), u("other-model"));
    // The reply has 100 characters and the status shows the first 80.
    EXPECT_EQ(d.status(), t("llm.autoSwitched", {u("other-model"), QString(80, QLatin1Char('p'))}));

    // Not custom and nothing listed yet: the test lists first and picks from the list.
    server.reset();
    server.on("GET", "/v1/models", modelList({"x", "deepseek-chat"}));
    server.on("POST", "/v1/chat/completions", chatReply(u("pong")));
    // This replaces the draft, so the reference d from above must not be used any more.
    CloudSettingsDraft& listed = openWith(cloudBase(server), u("sk-cloud-key-1"), u("m"));
    test();
    // "m" is not in the list, so the preferred "deepseek-chat" is chosen before the chat request
    // and the test succeeds at the first try. That is why the status is the plain success and not
    // the message about a switch.
    EXPECT_EQ(listed.draft().model, u("deepseek-chat"));
    EXPECT_EQ(listed.status(), t("llm.testOk", {u("pong")}));
    EXPECT_EQ(Defaults::shared().string(u("plivet.llm.model")), u("deepseek-chat"));

    // A failure says why, with the server's words as given.
    server.reset();
    server.on("POST", "/v1/chat/completions", Response::text("<i>maintenance</i>", 418));
    test();
    // Formatting the message with an empty reason gives its fixed beginning, which works as long
    // as the reason stands at its end. The markup in the answer must come through unescaped.
    EXPECT_TRUE(listed.status()->startsWith(t("llm.testFail", {u("")})));
    EXPECT_TRUE(listed.status()->contains(u("<i>maintenance</i>")));
}

TEST_F(CloudSettingsDraftTest, KeysGoToTheSecretStoreOnly)
{
    CloudSettingsDraft& d = openWith(u("https://api.mistral.ai/v1"), QString(), u("mistral-large-2512"));
    d.setApiKey(u("sk-secret-mistral-9"));
    ASSERT_TRUE(d.save());
    // One save writes the key twice: as the active key and under its provider, where a later
    // switch back finds it.
    EXPECT_EQ(secrets().items().value(LLMSettingsStore::activeKeyItem()), u("sk-secret-mistral-9"));
    EXPECT_EQ(storedKey(u("mistral")), u("sk-secret-mistral-9"));
    QFile defaults(Defaults::shared().filePath());
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    const QByteArray stored = defaults.readAll();
    // The address proves that the settings did reach this file; without that check, a missing key
    // would show nothing.
    EXPECT_TRUE(stored.contains("api.mistral.ai"));
    EXPECT_FALSE(stored.contains("sk-secret"));
}

TEST_F(CloudSettingsDraftTest, AKeyTheSecretStoreRefusesIsNotReportedAsKept)
{
    server.on("POST", "/v1/chat/completions", chatReply(u("pong")));
    // Opened with the custom flag, so the test goes straight to the chat request and needs no
    // model list.
    CloudSettingsDraft& d = openWith(cloudBase(server), QString(), u("m"), true);
    d.setApiKey(u("sk-cloud-key-1"));
    // Switched on only after opening, so the settings themselves are stored as usual and just the
    // key writes fail.
    secrets().setFailWrites(true);
    // Keeps the message up to its first parenthesis, so the comparison doesn't depend on the
    // reason the store gives.
    const QString refused = t("llm.keySaveFailed", {u("")}).section(u("("), 0, 0);

    EXPECT_FALSE(d.save());
    ASSERT_TRUE(d.status());
    EXPECT_TRUE(d.status()->startsWith(refused));

    test();  // the endpoint answers, and the key is still not kept
    // Both facts are reported, the working endpoint on the first line and the refused key on the
    // second. Success alone would suggest that the key had been kept.
    EXPECT_TRUE(d.status()->startsWith(t("llm.testOk", {u("pong")}) + u("\n") + refused));

    // The refusal must also win over the hint that choosing a preset normally shows.
    d.apply(preset("groq"), true);  // stashing the outgoing key fails too
    EXPECT_TRUE(d.status()->startsWith(refused));
    EXPECT_TRUE(secrets().items().isEmpty());
}

TEST_F(CloudSettingsDraftTest, AKeyNeverTravelsInClearTextToAPublicHost)
{
    // The fake server stands for a proxy that would carry any request anywhere.
    server.on("*", "http://192.168.7.7/v1/models", modelList({"lan-model"}));
    server.on("*", "http://192.168.7.7/v1/chat/completions", chatReply(u("pong")));
    // With this proxy set, plain HTTP requests to any host arrive at the local server under their
    // full address. A count of zero therefore shows that nothing was sent at all, not merely that
    // the host was out of reach.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u("127.0.0.1"), server.port()));

    CloudSettingsDraft& d = openWith(u("http://203.0.113.9/v1"), u("sk-cloud-key-1"), u("m"));
    d.startAutomaticListing();
    // Goes through the address as it looks while being typed, because each partial form is an
    // identity of its own and could set off a listing.
    for (const char* part : {"http://203.0.113.9", "http://203.0.113.9/v", "http://203.0.113.9/v1"}) {
        d.setBaseURL(u(part));
        d.setApiKey(u("sk-cloud-key-1"));
        QTest::qWait(50);
    }
    QTest::qWait(CloudSettingsDraft::kListingDelayMs + 200);
    // Automatic listing, a direct load and the connection test are three separate ways to send the
    // key; each is tried before the requests are counted.
    QCoro::waitFor(d.loadModels(false));
    test();
    EXPECT_EQ(server.requestCount(), 0);
    // Only the test explains the refusal, and it names the host. The two listings before it stay
    // silent, like other failed listings.
    EXPECT_EQ(d.status(),
              t("llm.testFail", {LLMError::insecureKeyTransport(u("203.0.113.9")).localizedDescription(AppLanguage::en)}));

    // A private address is reached, with the key.
    d.setBaseURL(u("http://192.168.7.7/v1"));
    test();
    ASSERT_FALSE(server.requests("http://192.168.7.7/v1/chat/completions").isEmpty());
    EXPECT_EQ(server.requests("http://192.168.7.7/v1/chat/completions").first().header("Authorization"),
              "Bearer sk-cloud-key-1");
    EXPECT_EQ(d.status(), t("llm.testOk", {u("pong")}));
}

}  // namespace
