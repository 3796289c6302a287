/*
 * Checks the three kinds of answer given without vault content: about the assistant, small talk,
 * and questions whose hits are too weak. Each call runs to its end against a fake model server,
 * and the test then looks at the answer, its mode and the requests the server received. Engine
 * type and model settings live in shared objects, so a test chooses the engine before it asks.
 * Much of the file is about what takes the place of a model reply that is blank, refused, failed
 * or stopped.
 */
#include "assistant/PlivetPrompts.h"

#include "AskFixture.h"

namespace {

using Response = FakeModelServer::Response;

// These three wrappers run one call to its end and return the settled result. The casual and weak
// ones pass an empty history; tests that need turns call VaultAsker directly.
Settled<AskResult> system(const QString& q, AppLanguage lang, const LLMSettings& s)
{
    return run(VaultAsker::answerSystemQuery(q, lang, s));
}
Settled<AskResult> casual(const QString& q, AppLanguage lang, const LLMSettings& s)
{
    return run(VaultAsker::answerCasualQuery(q, lang, s, {}));
}
Settled<AskResult> weak(const QString& q, AppLanguage lang, const LLMSettings& s)
{
    return run(VaultAsker::answerWeakHitQuery(q, lang, s, {}));
}

using OutsideAnswersTest = AskTest;

TEST_F(OutsideAnswersTest, WithoutCloudSettingsTheFixedTextsAtOnce)
{
    useLocal();  // system questions never go to the local engine
    // The address points at the fake server but the key is empty, which is enough for the system
    // and casual questions to skip the cloud.
    const LLMSettings none = settingsFor(cloudBase(server), "");
    EXPECT_EQ(system("who are you", AppLanguage::en, none).value->answer, VaultAsker::aboutText(AppLanguage::en));
    // Languages without an about text of their own share the simplified Chinese one.
    for (AppLanguage lang : {AppLanguage::es, AppLanguage::pt, AppLanguage::fr, AppLanguage::de, AppLanguage::ko})
        EXPECT_EQ(VaultAsker::aboutText(lang), VaultAsker::aboutText(AppLanguage::zhHans));
    EXPECT_EQ(VaultAsker::aboutText(AppLanguage::zhHans).split('\n').size(), 6);
    EXPECT_EQ(VaultAsker::aboutText(AppLanguage::en).split('\n').size(), 5);

    AIServiceManager::shared().setEngineTypeRaw("cloud");
    const AskResult hi = *casual("hello", AppLanguage::ko, none).value;
    // The greeting for Korean is the English one, while the result still carries the language that
    // was asked for.
    EXPECT_EQ(hi.answer, VaultAsker::greetingText(AppLanguage::en));
    EXPECT_EQ(hi.mode, "answer");
    EXPECT_EQ(hi.language, AppLanguage::ko);

    // The weak-hit answer tries anyway; the vendor refuses.
    server.on("POST", kCloudChat, Response::text("no key", 401));
    const AskResult nothing = *weak("where is it", AppLanguage::en, none).value;
    EXPECT_EQ(nothing.answer, Text::trimmedWhitespaceAndNewlines(PlivetPrompts::refusal()));
    // The mode tells a failed weak-hit call from an answered one; the casual fallback above keeps
    // "answer".
    EXPECT_EQ(nothing.mode, "insufficient");
    // The single request is the weak-hit one, which proves that the system and casual questions
    // sent none.
    EXPECT_EQ(server.requests(kCloudChat).size(), 1);
}

TEST_F(OutsideAnswersTest, Requests)
{
    server.on("POST", kCloudChat, chatReply(" About me. "));
    EXPECT_EQ(system("who made you", AppLanguage::ja, cloud).value->answer, "About me.");
    EXPECT_EQ(server.requests(kCloudChat).first().json().value("max_tokens"), QJsonValue(1600));
    // Two messages are the system prompt and the question.
    EXPECT_EQ(messagesOf(kCloudChat).size(), 2);  // no history
    EXPECT_EQ(systemMessage(kCloudChat), PlivetPrompts::metaSystem());

    const QList<ChatTurn> history{ChatTurn::make(ChatRole::user, "earlier", AppLanguage::en, {})};
    run(VaultAsker::answerCasualQuery("hi", AppLanguage::en, cloud, history));
    EXPECT_EQ(server.requests(kCloudChat)[1].json().value("max_tokens"), QJsonValue(2000));
    EXPECT_EQ(systemMessage(kCloudChat, 1), PlivetPrompts::casualSystem());
    // The one earlier turn goes along here, making three messages where the system question had
    // two.
    EXPECT_EQ(messagesOf(kCloudChat, 1).size(), 3);

    run(VaultAsker::answerWeakHitQuery("where", AppLanguage::en, cloud, history));
    EXPECT_EQ(systemMessage(kCloudChat, 2), PlivetPrompts::weakHitSystem());
    EXPECT_EQ(server.requests(kCloudChat)[2].json().value("max_tokens"), QJsonValue(2000));
}

TEST_F(OutsideAnswersTest, BlankRepliesGiveTheFixedTexts)
{
    useLocal();
    // Blanks and a line break only: the call succeeds, but nothing is left after trimming.
    server.on("POST", kNativeChat, nativeReply("  \n "));
    const AskResult hi = *casual("hi", AppLanguage::zhHant, cloud).value;
    EXPECT_EQ(hi.answer, VaultAsker::greetingText(AppLanguage::zhHant));
    EXPECT_EQ(hi.mode, "answer");
    const AskResult w = *weak("where", AppLanguage::en, cloud).value;
    EXPECT_EQ(w.answer, Text::trimmedWhitespaceAndNewlines(PlivetPrompts::refusal()));
    // A blank reply gives the same refusal text as a failed call, but the mode stays "answer"
    // because the model did reply.
    EXPECT_EQ(w.mode, "answer");
}

TEST_F(OutsideAnswersTest, LocalEngineForSmallTalkAndWeakHits)
{
    useLocal();
    server.on("POST", kNativeChat, nativeReply(" Hello there! "));
    // The local engine needs no key, so the empty one does not lead to the fixed text as it does
    // with the cloud engine.
    EXPECT_EQ(casual("hello", AppLanguage::en, settingsFor(cloudBase(server), "")).value->answer, "Hello there!");
    EXPECT_EQ(weak("where", AppLanguage::en, settingsFor(cloudBase(server), "")).value->answer, "Hello there!");
    EXPECT_EQ(server.requests(kNativeChat).size(), 2);
    EXPECT_TRUE(server.requests(kCloudChat).isEmpty());

    // A failing local engine: the fixed texts, no repair.
    server.reset();
    server.setFallback(Response::text("down", 500));
    EXPECT_EQ(casual("hello", AppLanguage::ja, cloud).value->answer, VaultAsker::greetingText(AppLanguage::ja));
    EXPECT_EQ(weak("where", AppLanguage::en, cloud).value->mode, "insufficient");
    // The repair starts by asking for the model list, so no request there means none was tried,
    // although cloud settings were passed in.
    EXPECT_TRUE(server.requests("/v1/models").isEmpty());
}

TEST_F(OutsideAnswersTest, AFailureShownAboveTheAboutText)
{
    server.on("POST", kCloudChat, Response::text("boom", 500));
    const AskResult r = *system("what can you do", AppLanguage::en, cloud).value;
    // The reason comes first, then an empty line, then the usual about text, so the question is
    // still answered when the call fails.
    EXPECT_EQ(r.answer, "Model call failed: " + LLMError::serverError(500).localizedDescription(AppLanguage::en) + "\n\n" +
                            VaultAsker::aboutText(AppLanguage::en));
    EXPECT_EQ(r.mode, "answer");
}

TEST_F(OutsideAnswersTest, AMissingModelIsRepairedOnceAndSavedOnlyAfterSuccess)
{
    const LLMSettings gone = settingsFor(cloudBase(server), "sk-1", "gone-model");
    // The list does not hold the configured model, so the repair has to choose another from it.
    server.on("GET", "/v1/models", modelList({"gpt-4o-mini", "other"}));
    // Answers by the model named in the request: 404 for the missing one and a reply for any
    // other, so only a second call with a new model can succeed.
    server.on("POST", kCloudChat, [](const FakeModelServer::Request& r) {
        return r.json().value("model") == QJsonValue("gone-model")
                   ? Response::json(QJsonObject{{"error", QJsonObject{{"code", "model_not_found"}}}}, 404)
                   : chatReply("Hi from the repaired model");
    });
    const AskResult hi = *casual("hello", AppLanguage::en, gone).value;
    EXPECT_EQ(hi.answer, "Hi from the repaired model");
    // The working model is now in the shared settings, so later calls need no repair.
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, "gpt-4o-mini");

    // The repaired call fails too: nothing saved, no third call.
    LLMSettingsStore::resetShared();
    const QString before = LLMSettingsStore::shared().settings().model;
    server.reset();
    server.on("GET", "/v1/models", modelList({"gpt-4o-mini"}));
    server.on("POST", kCloudChat, [](const FakeModelServer::Request& r) {
        return r.json().value("model") == QJsonValue("gone-model")
                   ? Response::json(QJsonObject{{"error", QJsonObject{{"code", "model_not_found"}}}}, 404)
                   : Response::text("down", 503);
    });
    const AskResult failed = *system("who are you", AppLanguage::en, gone).value;
    // The user sees the error of the second call, 503, and not the 404 that started the repair.
    EXPECT_TRUE(failed.answer.startsWith("Model call failed: " + LLMError::serverError(503).localizedDescription(AppLanguage::en)));
    // One call with the missing model and one with its replacement.
    EXPECT_EQ(server.requests(kCloudChat).size(), 2);
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, before);
}

TEST_F(OutsideAnswersTest, AStopGivesTheEmptyAnswer)
{
    CancelToken stop;
    // The stop comes from inside the handler, when the request is surely under way. The reply is
    // then held back for 300 ms, so the cancellation gets there first.
    server.on("POST", kCloudChat, [stop](const FakeModelServer::Request&) {
        stop.cancel();
        Response r = chatReply("late");
        r.delayMs = 300;
        return r;
    });
    const auto r = run(VaultAsker::answerSystemQuery("who are you", AppLanguage::en, cloud, stop));
    // A stop is not treated as a failure: neither an error line nor the about text appears.
    EXPECT_EQ(r.value->answer, "");
    EXPECT_EQ(r.value->mode, "answer");
}

}  // namespace
