/*
 * Checks how LocalInferenceProvider chooses where a conversation is answered and what happens when
 * that place fails. The stored runtime text decides: "mlx" runs a model in this process, "apple"
 * asks for the on-device chat, and the other values tried here go to the local server. There a
 * request goes to /api/chat first; after a failure, whole answers and one-off completions are
 * tried again on /v1/chat/completions, but streams are not. A refused model or address, or a stop
 * by the user, ends the call without that second try. The fake server and the scripted backend
 * record what reaches them, so the tests can also show what was not sent.
 */
#include "engines/AppleSystemChat.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/LocalOnlyViolation.h"
#include "engines/MLXChat.h"
#include "engines/NativeEndpointUnavailable.h"

#include "LocalEngine.h"
#include "ScriptedLmBackend.h"

namespace {

using Response = FakeModelServer::Response;

// Holds a system message and an earlier exchange, so lost roles or a changed order would show up
// in the requests.
const QList<ChatMessage> kConversation{{QStringLiteral("system"), QStringLiteral("Be brief.")},
                                       {QStringLiteral("user"), QStringLiteral("Hi")},
                                       {QStringLiteral("assistant"), QStringLiteral("Hello")},
                                       {QStringLiteral("user"), QStringLiteral("Sum up")}};

// The message list as both server dialects are expected to send it, with nothing but role and
// content in an item.
QJsonArray conversationJson()
{
    QJsonArray list;
    for (const ChatMessage& m : kConversation) list.append(QJsonObject{{"role", m.role}, {"content", m.content}});
    return list;
}

class AnswersTest : public LocalEngineTest {
protected:
    void TearDown() override
    {
        // The backend is set for the whole process and would otherwise still be in place for the
        // next test.
        MLXChat::setBackend(nullptr);
        LocalEngineTest::TearDown();
    }

    FakeModelServer server;
};

TEST_F(AnswersTest, RuntimeIsChosenByItsExactText)
{
    // The configured base ends in /v1, yet the native request arrives at /api/chat: that ending is
    // not carried over into the native address.
    server.on("POST", QStringLiteral("/api/chat"), nativeReply(QStringLiteral("from the server")));
    // Near misses on purpose: empty, other capitals, a leading blank, an unlisted name. The text
    // is neither trimmed nor lowered, so they all lead to the server.
    for (const QString& runtime : {QStringLiteral("openai"), QStringLiteral(""), QStringLiteral("Apple"),
                                   QStringLiteral(" apple"), QStringLiteral("MLX"), QStringLiteral("ollama")}) {
        configure(server.url(QStringLiteral("/v1")), runtime);
        auto r = run(LocalInferenceProvider::answer(kConversation, false));
        ASSERT_TRUE(r.value) << runtime.toStdString() << ": " << describeEn(r.error).toStdString();
        EXPECT_EQ(*r.value, QStringLiteral("from the server"));
    }
    EXPECT_EQ(server.requestCount(), 6);

    // With the exact text the road changes, and the count stays at the six requests from the loop.
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("apple"));
    auto r = run(LocalInferenceProvider::answer(kConversation, true));
    EXPECT_TRUE(holds<AppleSystemChat::AppleChatError>(r.error));
    EXPECT_EQ(server.requestCount(), 6);
}

TEST_F(AnswersTest, AnswerSendsTheConversationNatively)
{
    server.on("POST", QStringLiteral("/api/chat"), nativeReply(QStringLiteral("ok")));
    // The model name starts with a blank, which must reach the server untouched.
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("openai"), QStringLiteral(" qwen3:8b"));
    auto r = run(LocalInferenceProvider::answer(kConversation, true));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    const QJsonObject body = server.requests().last().json();
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray(), conversationJson());
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral(" qwen3:8b"));  // as stored
    EXPECT_EQ(body.value(QStringLiteral("think")), QJsonValue(true));
    // The caller gives no temperature for an answer; 0.2 comes from the provider and sits under
    // "options" in this dialect.
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("options")).toObject().value(QStringLiteral("temperature")).toDouble(), 0.2);
}

TEST_F(AnswersTest, NativeFailureFallsBackToTheCompatibleChatForWholeAnswers)
{
    // The native endpoint answers 404 throughout, while the compatible one works.
    server.on("POST", QStringLiteral("/api/chat"), Response::text("404 page not found", 404));
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("compatible")));
    configure(server.url(QStringLiteral("/v1")));

    auto r = run(LocalInferenceProvider::answer(kConversation, true));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("compatible"));
    auto compatible = server.requests(QStringLiteral("/v1/chat/completions"));
    ASSERT_EQ(compatible.size(), 1);
    EXPECT_EQ(compatible[0].json().value(QStringLiteral("messages")).toArray(), conversationJson());
    // In the compatible dialect the temperature is a field of the body itself.
    EXPECT_DOUBLE_EQ(compatible[0].json().value(QStringLiteral("temperature")).toDouble(), 0.2);

    // A one-off completion keeps the caller's temperature and never passes its token limit.
    r = run(LocalInferenceProvider::completeOnce(QStringLiteral("S"), QStringLiteral("U"), 10, 1.0));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // The earlier 404 is not remembered: the second call tries the native endpoint again before it
    // falls back.
    const QJsonObject native = server.requests(QStringLiteral("/api/chat")).last().json();
    EXPECT_EQ(native.value(QStringLiteral("think")), QJsonValue(false));
    // The caller asked for 10 tokens, but 4096 goes out here and 1600 in the compatible request
    // below.
    EXPECT_DOUBLE_EQ(native.value(QStringLiteral("options")).toObject().value(QStringLiteral("num_predict")).toDouble(), 4096);
    EXPECT_DOUBLE_EQ(native.value(QStringLiteral("options")).toObject().value(QStringLiteral("temperature")).toDouble(), 1.0);
    compatible = server.requests(QStringLiteral("/v1/chat/completions"));
    ASSERT_EQ(compatible.size(), 2);
    const QJsonObject body = compatible[1].json();
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")), QJsonValue(1600));
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), 1.0);
    // The two texts become a system and a user message, in that order.
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray(),
              (QJsonArray{QJsonObject{{"role", "system"}, {"content", "S"}}, QJsonObject{{"role", "user"}, {"content", "U"}}}));
}

TEST_F(AnswersTest, StreamsDoNotFallBack)
{
    server.on("POST", QStringLiteral("/api/chat"), Response::text("404 page not found", 404));
    // Ready to answer, so a fallback would succeed and be noticed.
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("compatible")));
    configure(server.url(QStringLiteral("/v1")));
    StreamLog log;
    auto r = run(LocalInferenceProvider::answerStream(kConversation, false, log.think(), log.delta()));
    // The caller gets the native failure itself, not an offline engine.
    EXPECT_TRUE(holds<NativeEndpointUnavailable>(r.error));
    EXPECT_TRUE(server.requests(QStringLiteral("/v1/chat/completions")).isEmpty());
}

TEST_F(AnswersTest, StreamedAnswerOnTheServer)
{
    // Three lines: thinking alone, content alone, and a closing line with neither, which must not
    // produce an event.
    server.on("POST", QStringLiteral("/api/chat"),
              Response::lines({streamLine(QString(), QStringLiteral("plan")), streamLine(QStringLiteral("Done.")),
                               streamLine(QString(), QString(), true)}));
    configure(server.url(QStringLiteral("/v1")));
    StreamLog log;
    auto r = run(LocalInferenceProvider::answerStream(kConversation, false, log.think(), log.delta()));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // Only content makes up the returned answer; the thinking goes to its own sink, and does so
    // even though the call did not ask for it.
    EXPECT_EQ(*r.value, QStringLiteral("Done."));
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("think:plan"), QStringLiteral("delta:Done.")}));
    EXPECT_EQ(server.requests().last().json().value(QStringLiteral("messages")).toArray(), conversationJson());
}

TEST_F(AnswersTest, BothEndpointsUnreachableIsTheEngineOffline)
{
    // Both endpoints share this address, so the second try fails like the first.
    configure(closedBase());
    auto r = run(LocalInferenceProvider::answer(kConversation, false));
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error)) << describeEn(r.error).toStdString();
    // Comparing the full texts also proves that the error names the configured chat model.
    EXPECT_EQ(describeEn(r.error), LocalEngineOfflineError(QStringLiteral("qwen3:8b")).localizedDescription(AppLanguage::en));
}

TEST_F(AnswersTest, CloudRelayedModelIsRefusedBeforeAnyRequest)
{
    server.on("POST", QStringLiteral("/api/chat"), nativeReply(QStringLiteral("ok")));
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("openai"), QStringLiteral("gpt-oss:120b-Cloud"));
    // Not ":cloud" at the end, but "-Cloud": accepted.
    EXPECT_TRUE(run(LocalInferenceProvider::answer(kConversation, false)).value);
    // Now the name does end in ":cloud", in capitals, and is refused: the comparison ignores case.
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("openai"), QStringLiteral("gpt-oss:120b:CLOUD"));
    EXPECT_TRUE(holds<LocalOnlyViolation>(run(LocalInferenceProvider::answer(kConversation, false)).error));
    EXPECT_TRUE(holds<LocalOnlyViolation>(run(LocalInferenceProvider::completeOnce("s", "u", 100, 0.2)).error));
    StreamLog log;
    EXPECT_TRUE(holds<LocalOnlyViolation>(
        run(LocalInferenceProvider::answerStream(kConversation, false, log.think(), log.delta())).error));
    // The one request is from the accepted name; the three refused calls sent nothing.
    EXPECT_EQ(server.requestCount(), 1);

    // The model is harmless here, so the address alone is the reason. It starts like a private
    // 10.x address but is an ordinary host name.
    configure(QStringLiteral("http://10.1.example.com:11434/v1"));
    EXPECT_TRUE(holds<LocalOnlyViolation>(run(LocalInferenceProvider::answer(kConversation, false)).error));
}

// A user's stop is not a failure of the native dialect: nothing else is sent, and it is not
// reported as an engine that does not answer.
TEST_F(AnswersTest, AStopIsPassedThrough)
{
    // The user stops while the server is still working on the request.
    CancelToken cancel;
    // The handler holds a copy of the token, and cancelling the copy stops the call that was given
    // the original.
    server.on("POST", QStringLiteral("/api/chat"), [cancel](const FakeModelServer::Request&) {
        cancel.cancel();
        Response late = nativeReply(QStringLiteral("late"));
        // Holds the reply back for two seconds, so the stop takes effect before there is an answer
        // to return.
        late.delayMs = 2000;
        return late;
    });
    // Would deliver a good answer, so a fallback after the stop would be seen both in the result
    // and in the requests.
    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("compatible")));
    configure(server.url(QStringLiteral("/v1")));

    auto r = run(LocalInferenceProvider::answer(kConversation, false, cancel));
    EXPECT_TRUE(holds<CancelledError>(r.error)) << describeEn(r.error).toStdString();
    EXPECT_TRUE(server.requests(QStringLiteral("/v1/chat/completions")).isEmpty());

    // The token is still cancelled from the call before, so this one begins already stopped.
    r = run(LocalInferenceProvider::completeOnce("s", "u", 100, 0.2, cancel));
    EXPECT_TRUE(holds<CancelledError>(r.error));
    EXPECT_TRUE(server.requests(QStringLiteral("/v1/chat/completions")).isEmpty());

    // Stopped while the compatible chat runs: still a stop, not an engine that does not answer.
    server.reset();
    server.on("POST", QStringLiteral("/api/chat"), Response::text("no", 404));
    // A new token, because the first one would stop the call before it reached the compatible
    // chat.
    CancelToken second;
    server.on("POST", QStringLiteral("/v1/chat/completions"), [second](const FakeModelServer::Request&) {
        second.cancel();
        Response late = chatReply(QStringLiteral("late"));
        late.delayMs = 2000;
        return late;
    });
    r = run(LocalInferenceProvider::answer(kConversation, false, second));
    EXPECT_TRUE(holds<CancelledError>(r.error)) << describeEn(r.error).toStdString();
    // Exactly one request shows that the fallback had begun when the stop came.
    EXPECT_EQ(server.requests(QStringLiteral("/v1/chat/completions")).size(), 1);
}

TEST_F(AnswersTest, InProcessRoad)
{
    // The test keeps its own handle to the backend, to script replies and read the sessions
    // afterwards.
    auto backend = std::make_shared<ScriptedLmBackend>();
    MLXChat::setBackend(backend);
    const QString id = QStringLiteral("mlx-community/Tiny-4bit");
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("mlx"));
    setMLXModel(id);
    // The session is expected to open exactly the folder returned here.
    const QString folder = placeModel(id);

    backend->reply = QStringLiteral("  whole reply \n");
    auto r = run(LocalInferenceProvider::answer(kConversation, true));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // The blanks around the generated text are removed.
    EXPECT_EQ(*r.value, QStringLiteral("whole reply"));
    ASSERT_EQ(backend->sessions.size(), 1);
    EXPECT_EQ(backend->sessions[0]->folder, folder);
    // The system message is split off as instructions, and the other three turns are joined into
    // one prompt with role labels and blank lines between them.
    EXPECT_EQ(backend->sessions[0]->instructions, QStringLiteral("Be brief."));
    EXPECT_EQ(backend->sessions[0]->prompts, QStringList{QStringLiteral("User: Hi\n\nAssistant: Hello\n\nUser: Sum up")});
    EXPECT_DOUBLE_EQ(backend->sessions[0]->parameters.temperature, 0.2);

    r = run(LocalInferenceProvider::completeOnce(QStringLiteral("sys"), QStringLiteral("raw user"), 10, 1.0));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(backend->sessions.last()->instructions, QStringLiteral("sys"));
    // A one-off completion passes the user text as it is, without a "User:" label.
    EXPECT_EQ(backend->sessions.last()->prompts, QStringList{QStringLiteral("raw user")});
    EXPECT_DOUBLE_EQ(backend->sessions.last()->parameters.temperature, 1.0);

    // Nothing is left after trimming, which counts as an error and not as an empty answer.
    backend->reply = QStringLiteral(" \n\t ");
    r = run(LocalInferenceProvider::answer(kConversation, false));
    EXPECT_EQ(describeEn(r.error), QStringLiteral("MLX error: empty generation"));

    // The sink receives the pieces untouched, closing blank included; only the joined result is
    // trimmed, so "Str" and "eamed " return as "Streamed".
    backend->pieces = {QStringLiteral("Str"), QStringLiteral("eamed ")};
    StreamLog log;
    r = run(LocalInferenceProvider::answerStream(kConversation, true, log.think(), log.delta()));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("Streamed"));
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("delta:Str"), QStringLiteral("delta:eamed ")}));
    EXPECT_DOUBLE_EQ(backend->sessions.last()->parameters.temperature, 0.2);
    // The configured server is reachable the whole time, yet nothing in this test was sent to it.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AnswersTest, OnDeviceRoadNeverAnswersHere)
{
    configure(server.url(QStringLiteral("/v1")), QStringLiteral("apple"));
    StreamLog log;
    auto r = run(LocalInferenceProvider::answerStream(kConversation, true, log.think(), log.delta()));
    ASSERT_TRUE(holds<AppleSystemChat::AppleChatError>(r.error));
    // Pins the full wording, including the advice on which runtime to switch to.
    EXPECT_EQ(describeEn(r.error),
              QStringLiteral("Apple on-device model unavailable: This computer is outside the supported range (unavailable in "
                             "mainland China until Apple launches it there). Switch back to Ollama / OpenAI-compatible below."));
    // The refusal comes before a single piece has been handed to either sink.
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_TRUE(holds<AppleSystemChat::AppleChatError>(run(LocalInferenceProvider::completeOnce("s", "u", 1, 0.2)).error));
    // The reachable server is not used as a substitute for the on-device model.
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
