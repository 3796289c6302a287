// The local engine's in-process road, end to end over the shipped backend and real (tiny) model
// folders in the models folder.
#include "engines/MLXChat.h"
#include "engines/MLXModelStore.h"
#include "engines/lm/CpuLmBackend.h"
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmChatFormat.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmThreadPool.h"
#include "foundation/Text.h"

#include "../LocalEngine.h"
#include "LmTestModels.h"

namespace {

using MLXChat::MLXChatError;

// Drives questions through the provider and MLXChat down to the CPU backend, on small models
// copied to where the store looks for them. The fixture installs one model and hands MLXChat its
// backend for the length of a test. The tests judge a run by the pieces delivered, the text
// returned and the backend's running count of prompt tokens, which shows what the cached opening
// spared. The test of the limits also opens sessions on the backend itself, because there it can
// choose the token limit.
const QString kModel = QStringLiteral("mlx-community/Tiny-Qwen2-4bit");
const QList<ChatMessage> kConversation{{QStringLiteral("system"), QStringLiteral("You answer from the archive.")},
                                       {QStringLiteral("user"), QStringLiteral("What is in the folder?")}};

// The failure of a task without a value, if it fails.
std::exception_ptr failureOf(QCoro::Task<void>&& task)
{
    // Stays null when the task succeeds, so callers can test the result as a bool.
    std::exception_ptr error;
    // The task and the address of the result go in as parameters, not captures: parameters live in
    // the coroutine's own frame for as long as it runs. The address of a local is valid here
    // because waitFor returns only when the coroutine is done.
    QCoro::waitFor([](QCoro::Task<void> t, std::exception_ptr* out) -> QCoro::Task<void> {
        try {
            co_await t;
        } catch (...) {
            *out = std::current_exception();
        }
    }(std::move(task), &error));
    return error;
}

class InProcessGenerationTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so what this fixture adds lives inside
        // what the base prepares.
        LocalEngineTest::SetUp();
        configure(QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("mlx"));
        setMLXModel(kModel);
        install(kModel, QStringLiteral("qwen2-q4"));
        MLXChat::setBackend(backend);
    }
    void TearDown() override
    {
        // The backend is set for MLXChat as a whole, not for this object. Without this call the
        // fixture's backend would stay in place after the test ends.
        MLXChat::setBackend(nullptr);
        LocalEngineTest::TearDown();
    }

    // Copies the test model named by the second argument to the place where the store expects the
    // id, so the two names need not match.
    static QString install(const QString& id, const QString& model)
    {
        const QString folder = *MLXModelStore::modelFolder(id);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to give. A failed copy is reported, and the test goes on to fail at loading.
        EXPECT_TRUE(LmTestModels::copy(model, folder));
        return folder;
    }
    // The tokens of an opening and of a user turn of the installed model, as the chat form lays them out.
    static std::pair<size_t, size_t> turnSizes(const QString& system, const QString& user)
    {
        // Loads the model directly, with its own pool and counter, so that measuring adds nothing
        // to the count of the backend under test.
        auto m = CpuLmModel::load(*MLXModelStore::modelFolder(kModel), std::make_shared<LmThreadPool>(1),
                                  LmKernels::portable(), std::make_shared<std::atomic<qint64>>(0));
        return {m->chat().opening(system).size(), m->chat().userTurn(user).size()};
    }
    // Streams one reply of the fixture's model and appends its pieces to the caller's list. The
    // cancel point counts the whole list, earlier runs included, so a test that cancels has to
    // start with an empty one. The default of -1 equals no list size and so never cancels.
    Settled<QString> streamed(const QString& system, const QString& user, QStringList* deltas,
                              CancelToken cancel = CancelToken::none(), int cancelAfter = -1)
    {
        return run(MLXChat::respondStream(system, user, kModel,
                                          [deltas, cancel, cancelAfter](QString piece) -> QCoro::Task<void> {
                                              deltas->append(piece);
                                              if (deltas->size() == cancelAfter) cancel.cancel();
                                              co_return;
                                          },
                                          cancel));
    }

    // Google Test builds a new fixture for each test, so the count of prompt tokens starts at zero
    // each time.
    std::shared_ptr<CpuLmBackend> backend = std::make_shared<CpuLmBackend>(CpuLmBackend::Options{2, 7, nullptr});
};

TEST_F(InProcessGenerationTest, TheLocalEngineAnswersAndStreams)
{
    StreamLog log;
    const auto streamedAnswer = run(LocalInferenceProvider::answerStream(kConversation, false, log.think(), log.delta()));
    ASSERT_TRUE(streamedAnswer.value) << describeEn(streamedAnswer.error).toStdString();
    EXPECT_FALSE(streamedAnswer.value->isEmpty());
    QString joined;
    for (const QString& event : log.events) {
        // An event of another kind than a delta, such as one from the think sink, fails here. The
        // prefix is six characters long, which is where the 6 in the next two steps comes from.
        ASSERT_TRUE(event.startsWith(QStringLiteral("delta:"))) << event.toStdString();
        EXPECT_GT(event.size(), 6) << "an empty piece reached the caller";
        joined += event.mid(6);
    }
    // A single event would mean that the reply came whole and was not streamed.
    EXPECT_GT(log.events.size(), 1);
    // The pieces keep the white space at the ends of the reply while the returned answer is
    // trimmed, so only the trimmed join can match.
    EXPECT_EQ(Text::trimmedWhitespaceAndNewlines(joined), *streamedAnswer.value);

    const auto whole = run(LocalInferenceProvider::answer(kConversation, false));
    ASSERT_TRUE(whole.value) << describeEn(whole.error).toStdString();
    EXPECT_FALSE(whole.value->isEmpty());

    // The Llama 3 header form through the same road.
    const QString llama = QStringLiteral("mlx-community/Tiny-Llama-bf16");
    install(llama, QStringLiteral("llama-bf16"));
    // The provider takes the model from the settings, so installing the folder alone would leave
    // the first model in use.
    setMLXModel(llama);
    const auto other = run(LocalInferenceProvider::completeOnce(QStringLiteral("Be brief."), QStringLiteral("Hello"), 100, 0.2));
    ASSERT_TRUE(other.value) << describeEn(other.error).toStdString();
}

// A repeated system text is not run again, and the answer is the one a fresh conversation gives.
TEST_F(InProcessGenerationTest, ARepeatedSystemTextIsNotRunAgain)
{
    const QString system = QStringLiteral("You answer questions about the documents of one archive, briefly.");
    const QString first = QStringLiteral("Which invoices came in May?");
    const QString second = QStringLiteral("And the letters?");
    // The opening is the part that depends on the system text alone, and it is the same for both
    // questions. With an opening of 20 tokens and turns of 10 and 8, the count should read 30
    // after the first run and 38 after the second, not 58.
    const auto [opening, firstTurn] = turnSizes(system, first);
    const size_t secondTurn = turnSizes(system, second).second;

    QStringList deltas;
    ASSERT_TRUE(streamed(system, first, &deltas).value);
    EXPECT_EQ(backend->promptTokensRun(), qint64(opening + firstTurn));
    const auto reused = streamed(system, second, &deltas);
    ASSERT_TRUE(reused.value) << describeEn(reused.error).toStdString();
    EXPECT_EQ(backend->promptTokensRun(), qint64(opening + firstTurn + secondTurn));
    // Model, system text and temperature are the same in both runs, so they share one key.
    EXPECT_EQ(MLXChat::cachedKeys().size(), 1);

    auto fresh = std::make_shared<CpuLmBackend>(CpuLmBackend::Options{2, 7, nullptr});
    // A second backend with the same options has no opening cached, so its answer comes from a
    // full run. Equal answers show that reuse changes the cost and not the text.
    MLXChat::setBackend(fresh);
    const auto alone = streamed(system, second, &deltas);
    ASSERT_TRUE(alone.value) << describeEn(alone.error).toStdString();
    EXPECT_EQ(*alone.value, *reused.value);
    EXPECT_EQ(fresh->promptTokensRun(), qint64(opening + secondTurn));
}

TEST_F(InProcessGenerationTest, AThirdKeyReleasesTheOlderModels)
{
    QStringList deltas;
    const QString user = QStringLiteral("hi");
    for (const QString& system : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        ASSERT_TRUE(streamed(system, user, &deltas).value);
    // The third key clears both older ones, not just the oldest. The temperature is part of the
    // key, so 0.2 has to be the one respondStream works with.
    EXPECT_EQ(MLXChat::cachedKeys(), QStringList{MLXChat::cacheKey(kModel, QStringLiteral("C"), 0.2)});
    // A's model and the cache of its opening went with the others: A runs in full again.
    const qint64 before = backend->promptTokensRun();
    ASSERT_TRUE(streamed(QStringLiteral("A"), user, &deltas).value);
    const auto [opening, turn] = turnSizes(QStringLiteral("A"), user);
    // The count only grows and already holds the runs of A, B and C, hence the difference. Had A's
    // opening survived, the difference would be the turn alone.
    EXPECT_EQ(backend->promptTokensRun() - before, qint64(opening + turn));
}

TEST_F(InProcessGenerationTest, CancellationAndBlankReplies)
{
    QStringList deltas;
    CancelToken cancel;
    // The token is cancelled from inside the sink, while the third piece is being handled.
    auto r = streamed(QStringLiteral("s"), QStringLiteral("Tell me everything."), &deltas, cancel, 3);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    // No fourth piece arrives after the cancel, and the run ends with the text so far as its
    // value, not with an error.
    EXPECT_EQ(deltas.size(), 3);
    EXPECT_EQ(*r.value, Text::trimmedWhitespaceAndNewlines(deltas.join(QString())));

    // Every reply of this model is a stop token at once (one from the configuration, the other
    // from the generation configuration).
    const QString blank = QStringLiteral("mlx-community/Blank");
    install(blank, QStringLiteral("blank"));
    deltas.clear();
    r = run(MLXChat::respondStream(QStringLiteral("s"), QStringLiteral("anything"), blank, [&deltas](QString piece) -> QCoro::Task<void> {
        deltas.append(piece);
        co_return;
    }));
    // A reply without text is an error and not an empty answer, and the sink is not called at all.
    ASSERT_TRUE(holds<MLXChatError>(r.error)) << describeEn(r.error).toStdString();
    EXPECT_EQ(describeEn(r.error), QStringLiteral("MLX error: empty generation"));
    EXPECT_TRUE(deltas.isEmpty());
}

TEST_F(InProcessGenerationTest, RepliesEndAtTheTokenLimitAndTheContext)
{
    const auto loaded = run(backend->load(*MLXModelStore::modelFolder(kModel)));
    ASSERT_TRUE(loaded.value) << describeEn(loaded.error).toStdString();
    // The cast is unchecked. It holds because this backend's models are CpuLmModel objects, and
    // the test needs their context length and chat form.
    const auto model = std::static_pointer_cast<CpuLmModel>(*loaded.value);
    const int context = model->contextLength();

    LmGenerationParameters parameters;
    parameters.maxTokens = 5;
    auto session = backend->newSession(model, QStringLiteral("s"), parameters);
    int pieces = 0;
    LmSession::PieceSink count = [&pieces](QString) -> QCoro::Task<bool> {
        ++pieces;
        co_return true;
    };
    ASSERT_FALSE(failureOf(session->stream(QStringLiteral("go"), count)));
    EXPECT_TRUE(pieces == 5 || pieces == 6) << pieces;  // a sixth when the fifth token ends inside a character

    // Unbounded, the reply runs until the context is full; then the conversation takes no more.
    parameters.maxTokens = 100000;
    // A new session starts with an empty context. Going on with the old one would leave less room
    // than the sum below assumes.
    session = backend->newSession(model, QStringLiteral("s"), parameters);
    pieces = 0;
    ASSERT_FALSE(failureOf(session->stream(QStringLiteral("go"), count)));
    // The opening and the turn take their place in the context before the reply does. In a context
    // of 128 with a prompt of 20, the reply would come in 108 to 110 pieces.
    const int prompt = int(model->chat().opening(QStringLiteral("s")).size() + model->chat().userTurn(QStringLiteral("go")).size());
    EXPECT_GE(pieces, context - prompt);
    EXPECT_LE(pieces, context - prompt + 2);
    // The same session keeps its conversation, so this turn finds no room left.
    const auto full = run(session->respond(QStringLiteral("more")));
    EXPECT_TRUE(full.error);

    // A prompt longer than the context fails before anything runs.
    QString longText;
    for (int i = 0; i < 400; ++i) longText += QStringLiteral("word ");
    QStringList deltas;
    // The failure must name the model's own limit, and no piece may have reached the sink before
    // it.
    const auto tooLong = streamed(QStringLiteral("s"), longText, &deltas);
    EXPECT_TRUE(describeEn(tooLong.error).startsWith(QStringLiteral("The prompt is "))) << describeEn(tooLong.error).toStdString();
    EXPECT_TRUE(describeEn(tooLong.error).contains(QStringLiteral("reads at most %1.").arg(context)));
    EXPECT_TRUE(deltas.isEmpty());
}

// A model folder may hold code next to its weights; nothing of it runs, and the folder is left
// as it was.
TEST_F(InProcessGenerationTest, NothingInTheModelFolderRuns)
{
    const QString folder = *MLXModelStore::modelFolder(kModel);
    // The marker lies outside the model folder, so a script that ran would show here whatever
    // happens to the folder itself.
    const QString marker = home.file(QStringLiteral("ran"));
    QFile script(folder + QStringLiteral("/modeling.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    script.close();
    // With the execute bit set, a missing marker means that nobody started the script, not that
    // the system refused to.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QFile config(folder + QStringLiteral("/tokenizer_config.json"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(config.readAll()).object();
    config.close();
    // This is the entry by which Python's transformers library finds custom code, so the folder
    // asks for its script to be used.
    o.insert("auto_map", QJsonObject{{"AutoTokenizer", "modeling.sh"}});
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(QJsonDocument(o).toJson());
    config.close();
    // Taken after the edits, so that only changes made by loading and generating count. The
    // comparison covers file names, not their contents.
    const QStringList before = QDir(folder).entryList(QDir::Files);

    QStringList deltas;
    const auto r = streamed(QStringLiteral("s"), QStringLiteral("hi"), &deltas);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

}  // namespace
