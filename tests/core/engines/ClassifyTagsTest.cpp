/*
 * Checks how a file's name, excerpt and tags become a classification request and how the model's
 * reply becomes a list of terms. The prompt and one full request are compared with stored
 * fixtures. The calls then run against a fake server, through the cloud client by default and
 * through the local engine once that is chosen. The interface language is not an argument of
 * classifyTags(), so SetUp() stores it in the settings first.
 */
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/VaultAskerClient.h"
#include "foundation/Defaults.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"

#include "LocalEngine.h"

#include <QFile>

namespace {

using Response = FakeModelServer::Response;

QString fixture(const QString& name)
{
    // Adjacent string literals are joined at compile time, so the macro has to expand to a quoted
    // path.
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/engines/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Has to stay in step with eiffel() below, which is the same tag as a parsed term.
const QString kReply =
    R"({"tags":[{"canonical_id":"tag.place.eiffel_tower","display_tag":"Tour Eiffel","multilingual_aliases":{"zh":"埃菲尔铁塔","en":"Eiffel Tower"},"description":"Monument parisien"}]})";

PlivetTerm eiffel()
{
    return PlivetTerm{"tag.place.eiffel_tower", "Tour Eiffel", {{"zh", "埃菲尔铁塔"}, {"en", "Eiffel Tower"}}, "Monument parisien"};
}

TEST(ClassifierPrompt, IsSentByteForByte)
{
    const QString prompt = VaultAsker::classifierPrompt();
    EXPECT_EQ(prompt, fixture("classifier-prompt.txt"));
    // 24 line breaks and none at the end. An editor that adds a final newline to the fixture
    // breaks the comparison above.
    EXPECT_EQ(prompt.split('\n').size(), 25);
    EXPECT_FALSE(prompt.endsWith('\n'));
}

TEST(ClassifierRequest, Golden)
{
    // The file language and the interface language are separate arguments; both are French here,
    // and the next test sets them apart.
    EXPECT_EQ(VaultAsker::classifierUserMessage("visite.txt", "La tour Eiffel est illuminée.", {"Paris", "tour"}, "fr",
                                                AppLanguage::fr),
              fixture("classifier-request-fr.txt"));
}

TEST(ClassifierRequest, Lines)
{
    // A missing file language is written as "unknown", and an empty tag list still keeps its line.
    const QString zhHant = VaultAsker::classifierUserMessage("a.jpg", "", {}, std::nullopt, AppLanguage::zhHant);
    EXPECT_EQ(zhHant.split('\n').first(), QStringLiteral("ui_language: zh-Hant（图片物体标签用这个语言）"));
    EXPECT_EQ(zhHant.split('\n')[1], QStringLiteral("file_language: unknown"));
    // An empty excerpt: the header and nothing after it.
    EXPECT_TRUE(zhHant.endsWith(QStringLiteral("\nlocal_tags: \nexcerpt:\n")));

    // Indexed by the numeric value of AppLanguage, so the order must follow the enum, and a new
    // language needs an entry here.
    const QString codes[] = {"en", "ja", "zh-Hans", "zh-Hant", "es", "pt", "fr", "de", "ko"};
    for (AppLanguage lang : AppLanguages::allCases())
        EXPECT_EQ(VaultAsker::interfaceLanguageCode(lang), codes[int(lang)]);

    QString longExcerpt;
    // Flags at even positions, one-unit characters at odd ones. A flag is one grapheme but four
    // UTF-16 units, so the 4000 graphemes kept are 2000 * 4 + 2000 = 10000 units. A cut at 4000
    // units would keep just 1600 graphemes.
    for (int i = 0; i < 10000; ++i) longExcerpt += (i % 2) ? QStringLiteral("字") : QStringLiteral("🇫🇷");
    const QString message = VaultAsker::classifierUserMessage("b.md", longExcerpt, {}, "zh-Hans", AppLanguage::en);
    // 10 is the length of the marker: two line breaks and the eight characters of "excerpt:".
    const QString sent = message.mid(message.indexOf("\nexcerpt:\n") + 10);
    EXPECT_EQ(sent, Text::graphemePrefix(longExcerpt, 4000));
    EXPECT_EQ(Text::graphemeCount(sent), 4000);
}

class ClassifyTagsTest : public LocalEngineTest {
protected:
    // The base version is called first, since GoogleTest does not chain overridden SetUp()
    // methods. The language is then fixed to English because the expected user message below is
    // built with it, and the local engine is pointed at the fake server.
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        Defaults::shared().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        ASSERT_EQ(LanguageStore::shared().language(), AppLanguage::en);
        configure(server.url("/v1"));
    }

    Settled<QList<PlivetTerm>> classify(const LLMSettings& settings, const QString& excerpt = "La tour Eiffel.")
    {
        return run(VaultAsker::classifyTags("visite.txt", excerpt, {"Paris"}, std::nullopt, settings));
    }

    // Built with the fixture, before SetUp() asks for its address, and new for each test.
    FakeModelServer server;
};

// Nothing has stored an engine choice in this test, so the cloud settings passed in are the ones
// used.
TEST_F(ClassifyTagsTest, TheCloudClientByDefault)
{
    server.on("POST", "/v1/chat/completions", chatReply("```json\n" + kReply + "\n```"));
    const auto r = classify(settingsFor(loopbackBase(server), "sk-test", "gpt-4o-mini"));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QList<PlivetTerm>{eiffel()});

    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("max_tokens"), QJsonValue(1200));
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.2);
    // Compares the whole array, so an extra message or a changed order fails too.
    EXPECT_EQ(body.value("messages").toArray(),
              (QJsonArray{QJsonObject{{"role", "system"}, {"content", VaultAsker::classifierPrompt()}},
                          QJsonObject{{"role", "user"},
                                      {"content", VaultAsker::classifierUserMessage("visite.txt", "La tour Eiffel.", {"Paris"},
                                                                                    std::nullopt, AppLanguage::en)}}}));
}

TEST_F(ClassifyTagsTest, RepliesAroundTheJson)
{
    struct Case {
        QString reply;
        QList<PlivetTerm> terms;
    };
    // The JSON is found inside a code fence or between sentences. A reply with no JSON at all
    // gives an empty list, not an error.
    const Case cases[] = {
        {"```json\n" + kReply + "\n```", {eiffel()}},
        {"Voici les étiquettes : " + kReply + " Bonne journée.", {eiffel()}},
        {"The file is about the Eiffel Tower.", {}},
    };
    for (const Case& c : cases) {
        server.reset();
        server.on("POST", "/v1/chat/completions", chatReply(c.reply));
        const auto r = classify(settingsFor(loopbackBase(server)));
        ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
        EXPECT_EQ(*r.value, c.terms) << c.reply.toStdString();
    }
}

TEST_F(ClassifyTagsTest, TheLocalEngineWhenChosen)
{
    AIServiceManager::shared().setEngineTypeRaw("local");
    server.on("POST", "/api/chat", nativeReply(kReply));
    // The cloud settings are never looked at.
    const auto r = classify(settingsFor("http://unused.example.com/v1", ""));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QList<PlivetTerm>{eiffel()});

    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("model"), QJsonValue("qwen3:8b"));
    EXPECT_DOUBLE_EQ(body.value("options").toObject().value("temperature").toDouble(), 0.2);
    // The cloud request above asks for 1200 tokens; the local engine sends 4096 in its native
    // options instead.
    EXPECT_DOUBLE_EQ(body.value("options").toObject().value("num_predict").toDouble(), 4096);  // its own limit
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), VaultAsker::classifierPrompt());

    server.reset();
    // Both the native and the compatible route fail, so whichever one is tried, the caller gets
    // the offline error.
    server.on("POST", "/api/chat", Response::text("down", 500));
    server.on("POST", "/v1/chat/completions", Response::text("down", 500));
    EXPECT_TRUE(holds<LocalEngineOfflineError>(classify(settingsFor(loopbackBase(server))).error));
}

TEST_F(ClassifyTagsTest, ModelCallFailuresReachTheCaller)
{
    // The cloud engine without a key: nothing here checks first, the vendor refuses.
    server.on("POST", "/v1/chat/completions",
              Response::json(QJsonObject{{"error", QJsonObject{{"message", "You didn't provide an API key."}}}}, 401));
    // Unlike a reply without JSON, a failed call must not look like a file without tags. The 401
    // arrives as badKey after a single request.
    const auto noKey = asLLMError(classify(settingsFor(cloudBase(server), "")).error);
    ASSERT_TRUE(noKey);
    EXPECT_EQ(noKey->kind(), LLMError::Kind::badKey);
    EXPECT_EQ(server.requestCount(), 1);
}

}  // namespace
