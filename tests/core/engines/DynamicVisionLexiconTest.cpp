/*
 * Checks how unknown image labels are queued, translated in batches by a chat model, stored per
 * language and announced by a signal. The rule tests call static functions directly. The others
 * register a reply, enqueue terms, wait for the request, let the event loop settle, and then look
 * at the requests, the recorded updates and the stored defaults. Two kinds of time are involved:
 * the batching delay passes in real time, while the pause after a failure follows a clock that
 * moves only when a test advances it.
 */
#include "engines/AIEngineType.h"
#include "engines/DynamicVisionLexicon.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"

#include "FakeModelServer.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Response = FakeModelServer::Response;
using namespace std::chrono_literals;

// Real time between an enqueue and its drain. The waits in the fixture are multiples of it, so
// changing it keeps them in proportion.
constexpr auto kDelay = 100ms;

// Wraps the text as a chat completion. The content is a string, so a JSON mapping passed here is
// JSON inside JSON and is parsed a second time by the lexicon.
Response chatReply(const QString& content)
{
    return Response::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}});
}

// One emitted signal, kept for later checks. The files map leads from a term to the ids of the
// files that asked for it.
struct Update {
    DynamicVisionLexicon::Translations translations;
    AppLanguage lang;
    DynamicVisionLexicon::FileMap files;
};

// Gives each test a lexicon with a short delay and a configured cloud model that points at the
// fake server. Tests that need another setup change the shared settings before they enqueue.
class DynamicVisionLexiconTest : public TempHomeTest {
protected:
    DynamicVisionLexiconTest() : clock(QDateTime(QDate(2025, 5, 1), QTime(10, 0), Qt::UTC)), lexicon(clock, kDelay)
    {
        LLMSettingsStore::resetShared();
        configureCloud(true);
        // There is no context object, so the lambda runs directly in the thread that emits, and
        // updates keeps the order of emission.
        QObject::connect(&lexicon, &DynamicVisionLexicon::didUpdateNotification,
                         [this](const auto& translations, AppLanguage lang, const auto& files) {
                             updates.append({translations, lang, files});
                         });
    }

    void configureCloud(bool withKey)
    {
        LLMSettings s;
        s.baseURL = server.url(QStringLiteral("/v1"));
        s.model = QStringLiteral("vision-namer");
        s.apiKey = withKey ? QStringLiteral("sk-test") : QString();
        // Without a key the base must not be the fake server's address either, since a loopback
        // base counts as configured with no key at all.
        s.baseURL = withKey ? s.baseURL : QStringLiteral("https://api.example.com/v1");
        LLMSettingsStore::shared().setSettings(s);
    }

    // Waits until `count` requests arrived and the event loop has handled their replies.
    bool waitForRequests(int count)
    {
        const bool arrived = QTest::qWaitFor([&] { return server.requestCount() >= count; }, 10000);
        // A request is counted when the server receives it, which is before the lexicon has read
        // the reply. This extra wait covers that gap.
        QTest::qWait(static_cast<int>(kDelay.count()));
        return arrived;
    }

    // Lets every scheduled drain run.
    void settle() { QTest::qWait(static_cast<int>(kDelay.count()) * 4); }

    // The last message holds one term per line. The terms are sorted so that no test depends on
    // the order within a batch. The request at this index must exist, so tests check the count
    // first.
    QStringList requestedTerms(int index = 0) const
    {
        const QJsonArray messages = server.requests().at(index).json().value("messages").toArray();
        QStringList terms = messages.last().toObject().value("content").toString().split(QLatin1Char('\n'));
        terms.sort();
        return terms;
    }

    FakeModelServer server;
    // Must stay above lexicon: members are built in declaration order and the lexicon's
    // constructor is given this clock.
    ManualClock clock;
    DynamicVisionLexicon lexicon;
    QList<Update> updates;
};

TEST(DynamicVisionLexiconRules, WhatCanBeTranslated)
{
    // Letters, spaces and hyphens pass, up to 40 characters. The list below holds the other side
    // of each limit: 41 characters, the empty string, digits, accents and other punctuation.
    for (const QString& yes : QStringList{"t-shirt", "dog", "Golden Retriever", QString(40, QLatin1Char('a'))})
        EXPECT_TRUE(DynamicVisionLexicon::isTranslatable(yes)) << yes.toStdString();
    for (const QString& no : QStringList{"3d", "café", "don't", "v1.2", "snake_case", "", QString(41, QLatin1Char('a'))})
        EXPECT_FALSE(DynamicVisionLexicon::isTranslatable(no)) << no.toStdString();
    // Translations are stored under these keys, so a changed prefix or language suffix would leave
    // the existing ones unread.
    EXPECT_EQ(DynamicVisionLexicon::storageKey(AppLanguage::zhHans), QStringLiteral("autotagger.visionTranslations.zhHans"));
    EXPECT_EQ(DynamicVisionLexicon::storageKey(AppLanguage::en), QStringLiteral("autotagger.visionTranslations.en"));
}

TEST(DynamicVisionLexiconRules, ReplyFormats)
{
    // The order matters for array replies, where the item at position i belongs to the term at
    // position i.
    const QStringList terms{"kayak", "dog sled"};
    using T = DynamicVisionLexicon::Translations;
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"({"kayak": "カヤック", "dog sled": "犬ぞり", "extra": "x"})", terms),
              (T{{"kayak", "カヤック"}, {"dog sled", "犬ぞり"}}));
    EXPECT_EQ(DynamicVisionLexicon::parseMapping("```json\n{\"kayak\": \"カヤック\"}\n```", terms), (T{{"kayak", "カヤック"}}));
    EXPECT_EQ(DynamicVisionLexicon::parseMapping("  ```\n{\"kayak\": \" カヤック \"}\n```  ", terms),
              (T{{"kayak", " カヤック "}}));  // values are kept as given
    // Both entries drop out: keys must match the term's case, and an empty value is no
    // translation.
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"({"Kayak": "カヤック", "dog sled": ""})", terms), T{});
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"(["カヤック", "犬ぞり"])", terms),
              (T{{"kayak", "カヤック"}, {"dog sled", "犬ぞり"}}));
    // The length matches, so only the term with the empty item is lost.
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"(["カヤック", ""])", terms), (T{{"kayak", "カヤック"}}));
    // One or three items for two terms give nothing at all, because it is unknown which term an
    // item belongs to. An item that is not a string also voids the whole array, even though "カヤック"
    // before it is usable.
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"(["カヤック"])", terms), T{});
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"(["カヤック", "犬ぞり", "余り"])", terms), T{});
    EXPECT_EQ(DynamicVisionLexicon::parseMapping(R"(["カヤック", 3])", terms), T{});
    EXPECT_EQ(DynamicVisionLexicon::parseMapping("Sure! kayak = カヤック", terms), T{});
}

TEST(DynamicVisionLexiconRules, ThePrompt)
{
    EXPECT_EQ(DynamicVisionLexicon::systemPrompt(AppLanguage::ja),
              QStringLiteral("You translate short English visual-concept labels into 日本語. For each input term return a "
                             "concise natural noun label in 日本語 (CJK: 1-6 characters; keep it a plain noun, no verbs, no "
                             "explanations). Reply with ONLY a JSON object mapping every input term to its translation."));
    // Follows the order of allCases(). The loop runs over that list, so a new language needs its
    // name here at the same position.
    const QStringList names{"English", "日本語", "中文简体", "中文繁體", "Español", "Português", "Français", "Deutsch", "한국어"};
    for (int i = 0; i < AppLanguages::allCases().size(); ++i)
        EXPECT_EQ(DynamicVisionLexicon::promptLanguageName(AppLanguages::allCases()[i]), names[i]);
}

TEST_F(DynamicVisionLexiconTest, OnlyTranslatableTermsAreQueued)
{
    server.on("POST", "/v1/chat/completions", chatReply(R"({"t-shirt": "Tシャツ"})"));
    // Only " t-shirt\n" survives, and it is trimmed before it is queued.
    lexicon.enqueue({"3d", " t-shirt\n", "café", "don't", QString(41, QLatin1Char('x'))}, AppLanguage::ja, {7});
    lexicon.enqueue({"3d", "café"}, AppLanguage::ko, {8});  // nothing left: nothing scheduled
    ASSERT_TRUE(waitForRequests(1));
    settle();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(requestedTerms(), QStringList{"t-shirt"});
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].files, (DynamicVisionLexicon::FileMap{{"t-shirt", {7}}}));
}

TEST_F(DynamicVisionLexiconTest, EnqueuesWithinTheDelayShareOneRequest)
{
    server.on("POST", "/v1/chat/completions", chatReply(R"({"kayak": "カヤック", "dog sled": "犬ぞり"})"));
    lexicon.enqueue({"kayak"}, AppLanguage::ja, {1});
    // About 33 ms, well inside the 100 ms delay, so the second enqueue joins the batch that is
    // already waiting.
    QTest::qWait(static_cast<int>(kDelay.count()) / 3);
    lexicon.enqueue({"dog sled", "kayak"}, AppLanguage::ja, {2});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(requestedTerms(), (QStringList{"dog sled", "kayak"}));

    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("max_tokens").toInt(), 800);
    const QJsonArray messages = body.value("messages").toArray();
    EXPECT_EQ(messages.first().toObject().value("content").toString(), DynamicVisionLexicon::systemPrompt(AppLanguage::ja));

    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].lang, AppLanguage::ja);
    EXPECT_EQ(updates[0].translations, (DynamicVisionLexicon::Translations{{"kayak", "カヤック"}, {"dog sled", "犬ぞり"}}));
    // The repeated term was sent once but collects the files of both calls, while "dog sled" has
    // only the file of the second.
    EXPECT_EQ(updates[0].files, (DynamicVisionLexicon::FileMap{{"kayak", {1, 2}}, {"dog sled", {2}}}));
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::ja), QStringLiteral("カヤック"));
    // Lookups are exact in case and separate for each language.
    EXPECT_EQ(lexicon.translation("Kayak", AppLanguage::ja), std::nullopt);
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::ko), std::nullopt);
    EXPECT_EQ(Defaults::shared().value("autotagger.visionTranslations.ja").toObject(),
              (QJsonObject{{"kayak", "カヤック"}, {"dog sled", "犬ぞり"}}));
}

TEST_F(DynamicVisionLexiconTest, OneRequestPerLanguageAndFilesOnlyWhereQueued)
{
    // Picks the reply by the language named in the system prompt, because the order of the two
    // requests is not fixed. One reply is an object and the other an array, so both formats pass
    // through the whole path.
    server.on("POST", "/v1/chat/completions", [](const FakeModelServer::Request& r) {
        const QString system = r.json().value("messages").toArray().first().toObject().value("content").toString();
        return chatReply(system.contains(QStringLiteral("Deutsch")) ? R"({"kayak": "Kajak"})" : R"(["카약"])");
    });
    lexicon.enqueue({"kayak"}, AppLanguage::de, {});
    lexicon.enqueue({"kayak"}, AppLanguage::ko, {4});
    ASSERT_TRUE(waitForRequests(2));
    settle();
    EXPECT_EQ(server.requestCount(), 2);
    ASSERT_EQ(updates.size(), 2);
    for (const Update& u : updates) {
        if (u.lang == AppLanguage::de) {
            EXPECT_EQ(u.translations, (DynamicVisionLexicon::Translations{{"kayak", "Kajak"}}));
            // An enqueue without files is still translated and announced, just with an empty map.
            EXPECT_TRUE(u.files.isEmpty());
        } else {
            EXPECT_EQ(u.lang, AppLanguage::ko);
            EXPECT_EQ(u.translations, (DynamicVisionLexicon::Translations{{"kayak", "카약"}}));
            EXPECT_EQ(u.files, (DynamicVisionLexicon::FileMap{{"kayak", {4}}}));
        }
    }
}

TEST_F(DynamicVisionLexiconTest, AFencedReplyIsRead)
{
    server.on("POST", "/v1/chat/completions", chatReply("```json\n{\"kayak\": \"皮划艇\"}\n```"));
    lexicon.enqueue({"kayak"}, AppLanguage::zhHans, {3});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::zhHans), QStringLiteral("皮划艇"));
    EXPECT_EQ(updates.size(), 1);
}

TEST_F(DynamicVisionLexiconTest, ALengthMismatchGivesNothingAndPauses)
{
    server.on("POST", "/v1/chat/completions", chatReply(R"(["Kajak", "Hundeschlitten", "Rest"])"));
    lexicon.enqueue({"kayak", "dog sled"}, AppLanguage::de, {1});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::de), std::nullopt);
    // The key is not even created, so a failed batch leaves no empty entry behind.
    EXPECT_FALSE(Defaults::shared().contains("autotagger.visionTranslations.de"));

    // The pause holds back the next batch.
    lexicon.enqueue({"sled"}, AppLanguage::de, {2});
    settle();
    // The manual clock has not moved, so the pause is still running however long settle() waits in
    // real time.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(DynamicVisionLexiconTest, AnUnconfiguredCloudSendsNothingAndPauses)
{
    configureCloud(false);
    server.on("POST", "/v1/chat/completions", chatReply(R"({"kayak": "Kayak", "canoe": "Canoë"})"));
    // This drain finds no usable configuration, drops the batch and starts the pause.
    lexicon.enqueue({"kayak"}, AppLanguage::fr, {1});
    settle();
    EXPECT_EQ(server.requestCount(), 0);

    // During the pause a drain puts its batch back.
    configureCloud(true);
    // The clock takes milliseconds. At 299 s the pause still holds, and the 2 s added further down
    // make 301 s, so the two steps enclose its end.
    clock.advance(299 * 1000);
    lexicon.enqueue({"canoe"}, AppLanguage::fr, {2});
    settle();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(updates.isEmpty());

    // After it, the next enqueue sends what waited; the first batch, which got no answer, is gone.
    clock.advance(2 * 1000);
    lexicon.enqueue({"canoe"}, AppLanguage::fr, {3});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(requestedTerms(), QStringList{"canoe"});
    ASSERT_EQ(updates.size(), 1);
    // File 2 waited through the pause and file 3 came with the enqueue that ended the wait. Both
    // are reported, so nothing was lost when the batch was put back.
    EXPECT_EQ(updates[0].files, (DynamicVisionLexicon::FileMap{{"canoe", {2, 3}}}));
}

TEST_F(DynamicVisionLexiconTest, AFailedRequestPauses)
{
    server.on("POST", "/v1/chat/completions", Response::text("overloaded", 503));
    lexicon.enqueue({"kayak"}, AppLanguage::es, {1});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    const int afterFirst = server.requestCount();  // the client may retry within one call
    lexicon.enqueue({"canoe"}, AppLanguage::es, {2});
    settle();
    // Compared with the count after the first batch and not with 1, so retries inside one call do
    // not matter.
    EXPECT_EQ(server.requestCount(), afterFirst);
    EXPECT_TRUE(updates.isEmpty());
}

TEST_F(DynamicVisionLexiconTest, ANewTranslationOverwritesOnlyItsTerm)
{
    Defaults::shared().setValue("autotagger.visionTranslations.pt",
                                QJsonObject{{"kayak", "Caiaque velho"}, {"canoe", "Canoa"}});
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::pt), QStringLiteral("Caiaque velho"));
    server.on("POST", "/v1/chat/completions", chatReply(R"({"kayak": "Caiaque"})"));
    lexicon.enqueue({"kayak"}, AppLanguage::pt, {1});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    // The new value is merged into the stored object, so "canoe" survives although the reply did
    // not mention it.
    EXPECT_EQ(Defaults::shared().value("autotagger.visionTranslations.pt").toObject(),
              (QJsonObject{{"kayak", "Caiaque"}, {"canoe", "Canoa"}}));
}

TEST_F(DynamicVisionLexiconTest, AStoredValueOfAnotherShapeIsReplaced)
{
    Defaults::shared().setValue("autotagger.visionTranslations.es", QJsonObject{{"kayak", "Kayak"}, {"count", 3}});
    // One value that is not a string makes the whole stored object unusable, including the valid
    // "kayak" beside it.
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::es), std::nullopt);
    server.on("POST", "/v1/chat/completions", chatReply(R"({"canoe": "Canoa"})"));
    lexicon.enqueue({"canoe"}, AppLanguage::es, {});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    // Unlike the merge in the test above, nothing of the unusable object is carried over.
    EXPECT_EQ(Defaults::shared().value("autotagger.visionTranslations.es").toObject(), (QJsonObject{{"canoe", "Canoa"}}));
}

TEST_F(DynamicVisionLexiconTest, TheLocalEngineAnswersAtLowTemperature)
{
    AIEngineTypes::setStoredChoiceRaw(QStringLiteral("local"));
    LLMSettings s;
    s.apiKey.clear();  // no cloud configuration needed
    s.localChatRuntime = QStringLiteral("openai");
    // The base ends in /v1, yet the request is expected at /api/chat, so the suffix is not part of
    // the final address.
    s.localBaseURL = server.url(QStringLiteral("/v1"));
    s.localChatModel = QStringLiteral("small");
    LLMSettingsStore::shared().setSettings(s);
    // This route answers in another shape than chatReply: the message is at the top level, next to
    // a done flag.
    server.on("POST", "/api/chat",
              Response::json(QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", R"({"kayak": "Kajak"})"}}},
                                         {"done", true}}));
    lexicon.enqueue({"kayak"}, AppLanguage::de, {9});
    ASSERT_TRUE(waitForRequests(1));
    settle();
    const auto requests = server.requests("/api/chat");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_DOUBLE_EQ(requests[0].json().value("options").toObject().value("temperature").toDouble(), 0.2);
    EXPECT_EQ(lexicon.translation("kayak", AppLanguage::de), QStringLiteral("Kajak"));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].files, (DynamicVisionLexicon::FileMap{{"kayak", {9}}}));
}

TEST_F(DynamicVisionLexiconTest, EnqueueFromAnotherThread)
{
    server.on("POST", "/v1/chat/completions", chatReply(R"({"kayak": "Kayak"})"));
    std::thread worker([this] { lexicon.enqueue({"kayak"}, AppLanguage::fr, {5}); });
    // The worker has ended before anything is awaited. It never ran an event loop, so the delayed
    // drain has to run in the test's own thread.
    worker.join();
    ASSERT_TRUE(waitForRequests(1));
    settle();
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].lang, AppLanguage::fr);
}

}  // namespace
