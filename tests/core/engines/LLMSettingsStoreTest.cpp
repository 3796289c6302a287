/*
 * Checks the store that keeps the model settings in memory, loads them from the defaults and the
 * secret store when constructed, and writes them back on save. Ordinary settings go to the
 * defaults file, while API keys go to the secret store, once as the current key and once under the
 * vendor's id. A second store built over the same shared defaults and secrets plays the next start
 * of the program, so values have to be written before the store that should see them is created.
 * Placeholder keys, change signals and failing secret writes are covered as well.
 */
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "MemorySecretStore.h"

#include "TempHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class LLMSettingsStoreTest : public TempHomeTest {
protected:
    // Looked up on each call because a test may replace the shared store, which would leave a kept
    // reference dangling. The cast throws if the shared store is of another type.
    MemorySecretStore& secrets() { return dynamic_cast<MemorySecretStore&>(SecretStore::shared()); }
    // Reads the file itself rather than asking Defaults, to see what really reached the disk. A
    // file that cannot be opened reads as empty, and defaultsJson() then gives an empty object.
    QByteArray defaultsFile() const
    {
        QFile f(Defaults::shared().filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject defaultsJson() const { return QJsonDocument::fromJson(defaultsFile()).object(); }
};

TEST_F(LLMSettingsStoreTest, FreshLoadGivesTheDefaults)
{
    LLMSettingsStore store;
    EXPECT_EQ(store.settings(), LLMSettings());
}

TEST_F(LLMSettingsStoreTest, LoadTakesOnlyNonEmptyStrings)
{
    Defaults& d = Defaults::shared();
    // Set before the store exists, since loading happens in its constructor.
    d.setString(QStringLiteral("plivet.llm.baseURL"), QStringLiteral(" https://api.deepseek.com/v1 "));
    d.setString(QStringLiteral("plivet.llm.model"), QString());                     // empty: the default stays
    d.setValue(QStringLiteral("plivet.local.chatModel"), QJsonValue(42));           // not a string
    d.setString(QStringLiteral("plivet.local.embedModel"), QStringLiteral("nomic"));
    d.setBool(QStringLiteral("plivet.llm.customEndpoint"), true);
    d.setString(QStringLiteral("plivet.local.mlxModel"), QStringLiteral("mlx-community/Qwen3-4B-Instruct-4bit"));
    // The key is trimmed on loading, unlike the base address above.
    secrets().write(QStringLiteral("plivet.llm.apiKey"), QStringLiteral("  sk-abc\n"));

    LLMSettingsStore store;
    const LLMSettings s = store.settings();
    EXPECT_EQ(s.baseURL, QStringLiteral(" https://api.deepseek.com/v1 "));  // not trimmed
    EXPECT_EQ(s.model, QStringLiteral("gpt-4o-mini"));
    // The number stored under this key is ignored, not turned into a text.
    EXPECT_EQ(s.localChatModel, QStringLiteral("qwen2.5:7b"));
    EXPECT_EQ(s.localEmbedModel, QStringLiteral("nomic"));
    EXPECT_TRUE(s.usesCustomEndpoint);
    EXPECT_EQ(s.apiKey, QStringLiteral("sk-abc"));
    // The retired in-process model id moves on, but only in memory.
    EXPECT_EQ(s.localMLXModel, QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit"));
    EXPECT_EQ(d.string(QStringLiteral("plivet.local.mlxModel")), QStringLiteral("mlx-community/Qwen3-4B-Instruct-4bit"));
    // The next save stores it.
    store.save(s);
    EXPECT_EQ(d.string(QStringLiteral("plivet.local.mlxModel")), QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit"));
}

TEST_F(LLMSettingsStoreTest, GroqBaseFallsBackToTheGroqKey)
{
    Defaults::shared().setString(QStringLiteral("plivet.llm.baseURL"), QStringLiteral("https://api.groq.com/openai/v1"));
    secrets().write(QStringLiteral("plivet.llm.apiKey"), QStringLiteral("ollama"));  // a placeholder reads as none
    secrets().write(QStringLiteral("plivet.llm.apiKey.groq"), QStringLiteral(" gsk_live \n"));
    LLMSettingsStore store;
    EXPECT_EQ(store.settings().apiKey, QStringLiteral("gsk_live"));

    // Another vendor's base does not borrow the Groq key.
    Defaults::shared().setString(QStringLiteral("plivet.llm.baseURL"), QStringLiteral("https://api.deepseek.com/v1"));
    // A new store is needed to see the changed base; the first one has already loaded its values.
    LLMSettingsStore other;
    EXPECT_EQ(other.settings().apiKey, QString());
}

TEST_F(LLMSettingsStoreTest, SaveWritesSettingsAndKeysOnlyToTheSecretStore)
{
    LLMSettingsStore store;
    LLMSettings s;
    s.baseURL = QStringLiteral("https://api.deepseek.com/v1");
    s.apiKey = QStringLiteral(" sk-secret-123 ");
    s.model = QStringLiteral("deepseek-chat");
    s.localMLXMirror = QString();  // an empty text is written as an empty text
    QString error;
    ASSERT_TRUE(store.save(s, &error)) << error.toStdString();
    // In memory the settings stay exactly as given, blanks around the key included.
    EXPECT_EQ(store.settings(), s);

    const auto items = secrets().items();
    EXPECT_EQ(items.value(QStringLiteral("plivet.llm.apiKey")), QStringLiteral(" sk-secret-123 "));  // untrimmed
    // The same key is kept a second time under the vendor found from the base address, so that it
    // can be read back by vendor id later.
    EXPECT_EQ(items.value(QStringLiteral("plivet.llm.apiKey.deepseek")), QStringLiteral(" sk-secret-123 "));
    EXPECT_EQ(items.size(), 2);

    const QByteArray file = defaultsFile();
    // Guards the next check: a missing file would read as empty and pass it without proving
    // anything.
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains("sk-secret")) << file.constData();
    const QJsonObject json = defaultsJson();
    EXPECT_EQ(json.value(QStringLiteral("plivet.llm.baseURL")).toString(), s.baseURL);
    EXPECT_EQ(json.value(QStringLiteral("plivet.llm.model")).toString(), s.model);
    EXPECT_EQ(json.value(QStringLiteral("plivet.llm.customEndpoint")), QJsonValue(false));
    EXPECT_EQ(json.value(QStringLiteral("plivet.local.mlxMirror")), QJsonValue(QString()));
    // The test left these fields alone, yet save writes them too, with their default values.
    for (const char* key : {"plivet.local.baseURL", "plivet.local.chatModel", "plivet.local.embedModel",
                            "plivet.local.chatRuntime", "plivet.local.mlxModel"})
        EXPECT_TRUE(json.value(QLatin1String(key)).isString()) << key;
    for (const QString& key : json.keys()) EXPECT_FALSE(key.contains(QLatin1String("apiKey"))) << key.toStdString();

    // Loading again gives the key back trimmed.
    LLMSettingsStore again;
    EXPECT_EQ(again.settings().apiKey, QStringLiteral("sk-secret-123"));
    EXPECT_EQ(again.settings().model, QStringLiteral("deepseek-chat"));
}

TEST_F(LLMSettingsStoreTest, VendorIdOfTheStashedKey)
{
    struct Case {
        const char* base;
        bool custom;
        const char* item;
    };
    // The vendor comes from the host, so the extra /chat in the first path makes no difference. An
    // unknown host and the custom flag both lead to "custom", the flag even on Groq's own address.
    const Case cases[] = {
        {"https://api.groq.com/openai/v1/chat", false, "plivet.llm.apiKey.groq"},
        {"https://llm.example.org/v1", false, "plivet.llm.apiKey.custom"},  // no preset has this host
        {"https://api.groq.com/openai/v1", true, "plivet.llm.apiKey.custom"},  // the custom endpoint wins
    };
    for (const Case& c : cases) {
        // A new secret store for each case, so the count of two below means the current key and
        // one vendor copy from this save alone.
        SecretStore::setShared(std::make_unique<MemorySecretStore>());
        LLMSettingsStore store;
        LLMSettings s;
        s.baseURL = QString::fromUtf8(c.base);
        s.usesCustomEndpoint = c.custom;
        s.apiKey = QStringLiteral("gsk_k");
        ASSERT_TRUE(store.save(s));
        const auto items = secrets().items();
        EXPECT_EQ(items.size(), 2) << c.base;
        EXPECT_EQ(items.value(QString::fromUtf8(c.item)), QStringLiteral("gsk_k")) << c.base;
    }
}

TEST_F(LLMSettingsStoreTest, PlaceholderKeyIsNeverStored)
{
    secrets().write(QStringLiteral("plivet.llm.apiKey"), QStringLiteral("sk-old"));
    secrets().write(QStringLiteral("plivet.llm.apiKey.openai"), QStringLiteral("sk-old"));
    LLMSettingsStore store;
    LLMSettings s = store.settings();
    // A placeholder is recognised despite capitals and surrounding blanks.
    s.apiKey = QStringLiteral("  OLLAMA \n");
    ASSERT_TRUE(store.save(s));
    // Saving a placeholder empties the key in memory but leaves the stored keys as they were: it
    // neither overwrites nor deletes them.
    EXPECT_EQ(store.settings().apiKey, QString());
    EXPECT_EQ(secrets().items().value(QStringLiteral("plivet.llm.apiKey")), QStringLiteral("sk-old"));
    EXPECT_EQ(secrets().items().value(QStringLiteral("plivet.llm.apiKey.openai")), QStringLiteral("sk-old"));
    EXPECT_EQ(secrets().items().size(), 2);

    // Stashing a placeholder reports success although nothing is written.
    EXPECT_TRUE(store.stash(QStringLiteral("  OLLAMA \n"), QStringLiteral("groq")));
    EXPECT_FALSE(secrets().items().contains(QStringLiteral("plivet.llm.apiKey.groq")));
    // The check applies on reading too: a placeholder already in the secret store reads as no key,
    // the same as an absent item.
    secrets().write(QStringLiteral("plivet.llm.apiKey.kimi"), QStringLiteral(" Local "));
    EXPECT_EQ(store.key(QStringLiteral("kimi")), QString());
    EXPECT_EQ(store.key(QStringLiteral("absent")), QString());
}

TEST_F(LLMSettingsStoreTest, StashAndReadVendorKeys)
{
    LLMSettingsStore store;
    EXPECT_TRUE(store.stash(QStringLiteral(" gsk_abc\n"), QStringLiteral("groq")));
    // stash trims the key before writing it, whereas save stores it as typed.
    EXPECT_EQ(secrets().items().value(QStringLiteral("plivet.llm.apiKey.groq")), QStringLiteral("gsk_abc"));
    EXPECT_EQ(store.key(QStringLiteral("groq")), QStringLiteral("gsk_abc"));
}

TEST_F(LLMSettingsStoreTest, SaveCloudConfigKeepsTheLocalHalf)
{
    LLMSettingsStore store;
    LLMSettings current = store.settings();
    current.localChatModel = QStringLiteral("llama3.2");
    current.localChatRuntime = QStringLiteral("openai");
    ASSERT_TRUE(store.save(current));

    // Stands for a form opened before the local settings changed. Its cloud fields must be taken
    // over and its local ones ignored, so "llama3.2" survives and "stale" does not.
    LLMSettings draft;  // a draft whose local half is stale
    draft.baseURL = QStringLiteral("https://api.mistral.ai/v1");
    draft.apiKey = QStringLiteral("mk-1");
    draft.model = QStringLiteral("mistral-large-2512");
    draft.usesCustomEndpoint = true;
    draft.localChatModel = QStringLiteral("stale");
    ASSERT_TRUE(store.saveCloudConfig(draft));
    const LLMSettings s = store.settings();
    EXPECT_EQ(s.baseURL, draft.baseURL);
    EXPECT_EQ(s.apiKey, draft.apiKey);
    EXPECT_EQ(s.model, draft.model);
    EXPECT_TRUE(s.usesCustomEndpoint);
    EXPECT_EQ(s.localChatModel, QStringLiteral("llama3.2"));
    EXPECT_EQ(s.localChatRuntime, QStringLiteral("openai"));
}

TEST_F(LLMSettingsStoreTest, PublishesOnlyChangesAndPersistsOnlyOnSave)
{
    LLMSettingsStore store;
    QSignalSpy spy(&store, &LLMSettingsStore::settingsChanged);
    LLMSettings s = store.settings();
    // Setting equal settings gives no signal.
    store.setSettings(s);
    EXPECT_EQ(spy.count(), 0);
    s.model = QStringLiteral("other");
    store.setSettings(s);
    EXPECT_EQ(spy.count(), 1);
    // setSettings changes the copy in memory alone; nothing reaches the defaults before save.
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("plivet.llm.model")));
    store.save(s);
    EXPECT_EQ(spy.count(), 1);  // already published
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("plivet.llm.model")), QStringLiteral("other"));
}

TEST_F(LLMSettingsStoreTest, WithoutASecretServiceSavingAKeyFailsVisibly)
{
    // Makes each write to the secret store fail, as on a system without a secret service.
    secrets().setFailWrites(true);
    LLMSettingsStore store;
    LLMSettings s;
    s.apiKey = QStringLiteral("sk-secret-xyz");
    QString error;
    EXPECT_FALSE(store.save(s, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The API key could not be saved"))) << error.toStdString();
    // The message is meant to be shown, so it must not carry the key.
    EXPECT_FALSE(error.contains(QStringLiteral("sk-secret-xyz")));
    EXPECT_TRUE(secrets().items().isEmpty());
    // The key must not end up in the plain defaults file as a substitute.
    EXPECT_FALSE(defaultsFile().contains("sk-secret-xyz"));
    EXPECT_EQ(store.settings().apiKey, QStringLiteral("sk-secret-xyz"));  // still usable this run
    // Emptied first, so the text checked below can come from stash alone.
    error.clear();
    EXPECT_FALSE(store.stash(QStringLiteral("sk-secret-xyz"), QStringLiteral("openai"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LLMSettingsStoreTest, SharedStoreReloads)
{
    Defaults::shared().setString(QStringLiteral("plivet.llm.model"), QStringLiteral("m1"));
    // Drops the shared store so that the next call builds one that loads the model just written; a
    // store created earlier would keep its old value.
    LLMSettingsStore::resetShared();
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, QStringLiteral("m1"));
    EXPECT_EQ(&LLMSettingsStore::shared(), &LLMSettingsStore::shared());
}

}  // namespace
