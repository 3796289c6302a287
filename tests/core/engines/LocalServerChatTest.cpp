/*
 * Runs LocalInferenceProvider's chat calls against a FakeModelServer and checks both what was sent
 * and what came back. A test scripts a reply for a path, points the engine at the server with
 * configure, and lets run carry the call to its end as a value or an error. Both steps have to
 * come before the call they serve. The server keeps the requests it received, so bodies are read
 * from it afterwards, while streaming tests collect the sink calls in a StreamLog. The message
 * conversion and error text helpers are checked directly, with no server.
 */
#include "engines/DecodingError.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/NativeEndpointUnavailable.h"
#include "engines/NetworkError.h"

#include "LocalEngine.h"

#include <QTimer>

namespace {

using Response = FakeModelServer::Response;
using ServerChatTest = LocalEngineTest;

// Tests call this again on the expecting side, so a request body can be compared with a freshly
// built copy of the same list.
QJsonArray oneUserMessage(const QString& text = QStringLiteral("hi"))
{
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}}};
}

// There is no temperature argument because nativeChatStream takes none; StreamedAnswer finds the
// fixed 0.2 in the body. The sinks write into log, so the caller must keep it alive for the whole
// call.
Settled<QString> stream(StreamLog& log, CancelToken cancel = CancelToken::none(), bool deep = false)
{
    return run(LocalInferenceProvider::nativeChatStream(oneUserMessage(), QStringLiteral("qwen3:8b"), deep, log.think(),
                                                        log.delta(), cancel));
}

// One "/v1" at the end, with or without a slash after it, is taken off before "/api/chat" is
// added, and any other path stays. So "/v1/v1" loses just its last part and becomes
// "/v1/api/chat", while "/ollama" is kept whole.
TEST_F(ServerChatTest, Addresses)
{
    struct Case {
        const char* base;
        const char* native;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434/api/chat"},
        {"http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434/api/chat"},
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/api/chat"},
        {"http://127.0.0.1:11434/ollama", "http://127.0.0.1:11434/ollama/api/chat"},
        {"http://127.0.0.1:11434/v1/v1", "http://127.0.0.1:11434/v1/api/chat"},
    };
    for (const Case& c : cases) {
        configure(QString::fromUtf8(c.base));
        const auto url = LocalInferenceProvider::nativeChatURL();
        ASSERT_TRUE(url) << c.base;
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.native));
    }
    // A base that gives no address makes both dialects settle with LocalEngineOfflineError. The
    // second check compares with an error built from the model name alone, which shows that no
    // detail is added.
    configure(QStringLiteral("not a url"));
    EXPECT_FALSE(LocalInferenceProvider::nativeChatURL());
    auto r = run(LocalInferenceProvider::nativeChat(oneUserMessage(), QStringLiteral("m"), false, 0.2));
    EXPECT_TRUE(holds<LocalEngineOfflineError>(r.error));
    r = run(LocalInferenceProvider::openAIChat(oneUserMessage(), QStringLiteral("m"), 0.2));
    EXPECT_EQ(describeEn(r.error), LocalEngineOfflineError(QStringLiteral("m")).localizedDescription(AppLanguage::en));
}

// One scripted reply serves both passes of the loop, and requests().last() picks the request of
// the current pass.
TEST_F(ServerChatTest, NativeRequestBody)
{
    FakeModelServer server;
    server.on("POST", QStringLiteral("/api/chat"), nativeReply(QStringLiteral("  answer \n")));
    configure(server.url(QStringLiteral("/v1")));

    for (bool deep : {false, true}) {
        auto r = run(LocalInferenceProvider::nativeChat(oneUserMessage(), QStringLiteral(" qwen3:8b "), deep, 0.7));
        ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
        // The reply "  answer \n" comes back without its outer whitespace.
        EXPECT_EQ(*r.value, QStringLiteral("answer"));
        const auto request = server.requests().last();
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = request.json();
        // Unlike the answer, the model name is not trimmed: it reaches the server with both of its
        // spaces.
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral(" qwen3:8b "));
        // Comparing QJsonValue objects demands a real JSON boolean. Reading with toBool() would
        // also accept a missing key as false.
        EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(false));
        EXPECT_EQ(body.value(QStringLiteral("think")), QJsonValue(deep));
        EXPECT_EQ(body.value(QStringLiteral("keep_alive")).toString(), QStringLiteral("30m"));
        EXPECT_EQ(body.value(QStringLiteral("messages")).toArray(), oneUserMessage());
        const QJsonObject options = body.value(QStringLiteral("options")).toObject();
        // The count pins the set of options, so adding a fourth fails here even if the three below
        // are still right.
        EXPECT_EQ(options.size(), 3);
        EXPECT_DOUBLE_EQ(options.value(QStringLiteral("num_ctx")).toDouble(), 32768);
        EXPECT_DOUBLE_EQ(options.value(QStringLiteral("temperature")).toDouble(), 0.7);
        // Deep mode doubles the output limit, from 4096 to 8192; the other options do not depend
        // on it.
        EXPECT_DOUBLE_EQ(options.value(QStringLiteral("num_predict")).toDouble(), deep ? 8192 : 4096);
    }
}

TEST_F(ServerChatTest, NativeReplies)
{
    FakeModelServer server;
    configure(server.url(QStringLiteral("/v1")));
    // The lambda holds no address. Each call uses the configuration of that moment, which is why
    // the closed port at the end needs just another configure.
    auto ask = [] { return run(LocalInferenceProvider::nativeChat(oneUserMessage(), QStringLiteral("qwen3:8b"), false, 0.2)); };

    // A message object without "content" counts as an empty answer, not as a failure, so a value
    // must be present and hold empty text.
    server.on("POST", QStringLiteral("/api/chat"), Response::json(QJsonObject{{"message", QJsonObject{{"role", "assistant"}}}}));
    auto r = ask();
    ASSERT_TRUE(r.value);
    EXPECT_EQ(*r.value, QString());

    server.reset();
    // Without a "message" object the reply is not a chat reply at all, and that is a
    // DecodingError.
    server.on("POST", QStringLiteral("/api/chat"), Response::json(QJsonObject{{"done", true}}));
    EXPECT_TRUE(holds<DecodingError>(ask().error));

    server.reset();
    // The 404 carries a "not found" message for the model, and the user sees install advice in
    // place of the server's own words.
    server.on("POST", QStringLiteral("/api/chat"),
              Response::text("{\"error\":\"model \\\"qwen3:8b\\\" not found, try pulling it first\"}", 404,
                             "application/json"));
    r = ask();
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error));
    EXPECT_EQ(describeEn(r.error), QStringLiteral("Local model qwen3:8b is not installed: run ollama pull qwen3:8b in "
                                                  "Terminal, or pick an installed model in Settings \u2192 AI Engine."));

    // Nothing listens: the transport error itself.
    configure(closedBase());
    // This differs from openAIChat, which reports a lost connection as LocalEngineOfflineError;
    // see the end of CompatibleRequestAndReplies.
    r = ask();
    EXPECT_TRUE(holds<NetworkError>(r.error)) << describeEn(r.error).toStdString();
}

// The base ends in a slash here, yet the scripted path is "/v1/chat/completions", so the slash
// must not be doubled when the address is built.
TEST_F(ServerChatTest, CompatibleRequestAndReplies)
{
    FakeModelServer server;
    configure(server.url(QStringLiteral("/v1/")));
    // Content is a list of typed parts with the picture as a data address. This dialect must pass
    // it on as it is, whereas the native one would convert it with nativeMessages.
    const QJsonArray parts{QJsonObject{
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{"type", "text"}, {"text", "look"}},
                    QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", "data:image/jpeg;base64,QUJD"}}}}}}}};
    auto ask = [&parts] { return run(LocalInferenceProvider::openAIChat(parts, QStringLiteral("qwen3:8b"), 1.0)); };

    server.on("POST", QStringLiteral("/v1/chat/completions"), chatReply(QStringLiteral("\n ok \n")));
    auto r = ask();
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("ok"));
    const QJsonObject body = server.requests().last().json();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("qwen3:8b"));
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), 1.0);
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")), QJsonValue(1600));
    EXPECT_EQ(body.value(QStringLiteral("reasoning_effort")).toString(), QStringLiteral("none"));
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray(), parts);  // not converted
    // The key is left out altogether, while the native request sends "stream" as false.
    EXPECT_FALSE(body.contains(QStringLiteral("stream")));

    server.reset();
    // An empty "choices" list is a valid reply with an empty answer; text that is not JSON, tried
    // next, is an error.
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::json(QJsonObject{{"choices", QJsonArray()}}));
    r = ask();
    ASSERT_TRUE(r.value);
    EXPECT_EQ(*r.value, QString());

    server.reset();
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text("not json"));
    EXPECT_TRUE(holds<DecodingError>(ask().error));

    server.reset();
    // The body has 500 characters so that the cut to 200 shows in detail(), the same limit
    // serverMessage keeps.
    server.on("POST", QStringLiteral("/v1/chat/completions"), Response::text(QByteArray(500, 'e'), 503));
    r = ask();
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error));
    // The error is held as an exception pointer, so it has to be rethrown before its fields can be
    // read. The assertion above makes sure the catch clause matches.
    try {
        std::rethrow_exception(r.error);
    } catch (const LocalEngineOfflineError& e) {
        EXPECT_EQ(e.model(), QStringLiteral("qwen3:8b"));
        EXPECT_EQ(e.detail(), QString(200, QLatin1Char('e')));
    }

    // An unreachable server is the engine not responding, with no detail.
    server.reset();
    // A handler function takes the place of a fixed reply, and dropping the connection means the
    // client gets no HTTP status to judge by.
    server.on("POST", QStringLiteral("/v1/chat/completions"), [](const FakeModelServer::Request&) {
        Response drop;
        drop.dropConnection = true;
        return drop;
    });
    r = ask();
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error)) << describeEn(r.error).toStdString();
    EXPECT_EQ(describeEn(r.error), LocalEngineOfflineError(QStringLiteral("qwen3:8b")).localizedDescription(AppLanguage::en));
}

// Messages whose content is a plain string, or that have no content, pass through untouched, with
// extra keys such as "name". Messages whose content is a list are rebuilt from role, content and
// images alone, so their "name" is lost.
TEST(LocalServerMessages, NativeForm)
{
    // The second message mixes good and bad parts: a picture address without a comma and a text
    // that is a number are both skipped. The third has a number as its role, which falls back to
    // "user".
    const QJsonArray in{
        QJsonObject{{"role", "system"}, {"content", "plain"}, {"name", "kept"}},
        QJsonObject{{"role", "user"},
                    {"name", "dropped"},
                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "first"}},
                                           QJsonObject{{"type", "image_url"},
                                                       {"image_url", QJsonObject{{"url", "data:image/jpeg;base64,AAA,BBB"}}}},
                                           QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", "nocomma"}}}},
                                           QJsonObject{{"type", "text"}, {"text", "second"}},
                                           QJsonObject{{"type", "text"}, {"text", 5}}}}},
        QJsonObject{{"role", 7}, {"content", QJsonArray{QJsonObject{{"type", "image_url"},
                                                                   {"image_url", QJsonObject{{"url", "data:,Zm9v"}}}}}}},
        QJsonObject{{"role", "assistant"}, {"content", QJsonArray{}}},
        QJsonObject{{"role", "user"}},
    };
    // Texts are joined with a line break, giving "first\nsecond". A picture keeps what follows the
    // first comma of its address, so "data:image/jpeg;base64,AAA,BBB" becomes "AAA,BBB". The
    // "images" key appears only when there is a picture, and an empty content list becomes an
    // empty string.
    const QJsonArray expected{
        QJsonObject{{"role", "system"}, {"content", "plain"}, {"name", "kept"}},
        QJsonObject{{"role", "user"}, {"content", "first\nsecond"}, {"images", QJsonArray{"AAA,BBB"}}},
        QJsonObject{{"role", "user"}, {"content", ""}, {"images", QJsonArray{"Zm9v"}}},
        QJsonObject{{"role", "assistant"}, {"content", ""}},
        QJsonObject{{"role", "user"}},
    };
    EXPECT_EQ(LocalInferenceProvider::nativeMessages(in), expected);
}

TEST(LocalServerMessages, ServerMessage)
{
    EXPECT_EQ(LocalInferenceProvider::serverMessage(QByteArray(500, 'a')), QString(200, QLatin1Char('a')));
    EXPECT_EQ(LocalInferenceProvider::serverMessage("  \n short \t\n"), QStringLiteral("short"));
    // The bytes 0xff and 0xfe never occur in UTF-8. One bad byte voids the whole message: the
    // result is empty, not the readable part or replacement characters.
    EXPECT_EQ(LocalInferenceProvider::serverMessage("bad \xff\xfe bytes"), QString());
}

TEST_F(ServerChatTest, StreamedAnswer)
{
    FakeModelServer server;
    // The empty line, the text that is not JSON and the array are skipped without ending the
    // stream. The end is the line whose message comes with "done" set, so "after done" must show
    // up neither in the events nor in the answer.
    server.on("POST", QStringLiteral("/api/chat"),
              Response::lines({streamLine(QString(), QStringLiteral("hmm")),
                               streamLine(QStringLiteral(" Hello"), QStringLiteral("so")),
                               "", "not json", "[1,2]",
                               "{\"done\":true}",  // a bare "done" does not end the stream
                               streamLine(QStringLiteral(", world "), QStringLiteral("")),
                               streamLine(QStringLiteral(""), QString(), true),
                               streamLine(QStringLiteral("after done"))},
                              5));
    configure(server.url(QStringLiteral("/v1")));
    StreamLog log;
    auto r = stream(log, CancelToken::none(), true);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // The pieces add up to " Hello, world ", and only this final value is trimmed. The deltas
    // below keep their spaces, which a caller needs to join them correctly.
    EXPECT_EQ(*r.value, QStringLiteral("Hello, world"));
    // A line with both kinds of text reports its thinking first, as "so" comes before " Hello".
    // Empty thinking or content produces no event.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("think:hmm"), QStringLiteral("think:so"), QStringLiteral("delta: Hello"),
                                       QStringLiteral("delta:, world ")}));

    const QJsonObject body = server.requests().last().json();
    EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(true));
    EXPECT_EQ(body.value(QStringLiteral("think")), QJsonValue(true));
    const QJsonObject options = body.value(QStringLiteral("options")).toObject();
    EXPECT_DOUBLE_EQ(options.value(QStringLiteral("temperature")).toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(options.value(QStringLiteral("num_predict")).toDouble(), 8192);
}

// Lines may arrive in pieces, several at once, or end without a line break.
TEST_F(ServerChatTest, StreamLinesSplitAcrossChunks)
{
    const QByteArray a = streamLine(QStringLiteral("alpha "));
    const QByteArray b = streamLine(QStringLiteral("beta"));
    const QByteArray c = streamLine(QStringLiteral(" gamma"));
    Response split;
    split.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-ndjson")));
    // The first chunk ends inside the first line. The second completes it, adds a CRLF ending and
    // starts the next line, and the third completes that, adds a blank line and brings the last
    // line without a break. That last line can only be delivered once the stream ends.
    split.chunks = {a.left(7), a.mid(7) + "\r\n" + b.left(3), b.mid(3) + "\n\n" + c};
    // The pause helps the chunks reach the reader as separate pieces instead of one block.
    split.chunkDelayMs = 20;
    FakeModelServer server;
    server.on("POST", QStringLiteral("/api/chat"), split);
    configure(server.url(QString()));
    StreamLog log;
    auto r = stream(log);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("alpha beta gamma"));
    // There is one event for each line, however the bytes were divided.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("delta:alpha "), QStringLiteral("delta:beta"), QStringLiteral("delta: gamma")}));
}

TEST_F(ServerChatTest, StreamWithoutAnswerIsUnavailable)
{
    FakeModelServer server;
    configure(server.url(QStringLiteral("/v1")));

    // The only answer text is whitespace, which is empty once trimmed, so the stream counts as
    // having no answer although it ended properly.
    server.on("POST", QStringLiteral("/api/chat"), Response::lines({streamLine(QString(), QStringLiteral("only thinking")),
                                                                     streamLine(QStringLiteral("  \n"), QString(), true)}));
    StreamLog log;
    auto r = stream(log);
    EXPECT_TRUE(holds<NativeEndpointUnavailable>(r.error));
    // The sinks had already been called when the error came. A caller that falls back to another
    // road must expect thinking and blank text to have been shown.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("think:only thinking"), QStringLiteral("delta:  \n")}));

    server.reset();
    // A refusal by status gives the same error but reaches no sink. The plain nativeChat instead
    // reports its 404 as LocalEngineOfflineError.
    server.on("POST", QStringLiteral("/api/chat"), Response::text("404 page not found", 404));
    StreamLog none;
    r = stream(none);
    EXPECT_TRUE(holds<NativeEndpointUnavailable>(r.error));
    EXPECT_TRUE(none.events.isEmpty());
}

TEST_F(ServerChatTest, CancelledStreamKeepsItsText)
{
    FakeModelServer server;
    Response slow = Response::lines({streamLine(QStringLiteral("kept ")), streamLine(QStringLiteral("text"))});
    // No line is marked as done and the connection stays open, so only the cancel can end this
    // call.
    slow.holdOpen = true;  // the model keeps thinking
    server.on("POST", QStringLiteral("/api/chat"), slow);
    configure(server.url(QStringLiteral("/v1")));

    CancelToken cancel;
    StreamLog log;
    auto sink = [&log, &cancel](QString text) -> QCoro::Task<void> {
        log.events.append(text);
        // The cancel is delayed so that it arrives while the stream waits for more, not inside the
        // sink. The lambda copies the token, and cancelling a copy reaches the stream because
        // copies share their state.
        if (log.events.size() == 2) QTimer::singleShot(30, [cancel] { cancel.cancel(); });
        co_return;
    };
    // A null thinking sink is allowed.
    auto r = run(LocalInferenceProvider::nativeChatStream(oneUserMessage(), QStringLiteral("m"), false, nullptr, sink, cancel));
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // Once answer text has arrived, a cancel is a normal end: "kept " and "text" come back as a
    // value.
    EXPECT_EQ(*r.value, QStringLiteral("kept text"));

    // Stopped before any answer text: the stop itself.
    CancelToken early;
    QTimer::singleShot(30, [early] { early.cancel(); });
    // One blank line lets the reply begin without giving any answer text.
    Response silent = Response::lines({""});
    silent.holdOpen = true;
    server.reset();
    server.on("POST", QStringLiteral("/api/chat"), silent);
    StreamLog nothing;
    r = stream(nothing, early);
    // An empty answer would otherwise be NativeEndpointUnavailable; a cancel takes precedence, so
    // a stopped request is not mistaken for a missing endpoint.
    EXPECT_TRUE(holds<CancelledError>(r.error)) << describeEn(r.error).toStdString();
}

}  // namespace
