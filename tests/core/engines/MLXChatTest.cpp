/*
 * Checks how MLXChat finds a downloaded model, loads it through a backend, caches it, and turns
 * generated pieces into an answer. A ScriptedLmBackend stands in for the real runtime: tests set
 * its replies or failures beforehand and afterwards read the loads, sessions and prompts it
 * recorded. The backend is set for the whole process, so each test installs its own and removes it
 * at the end. A model folder has to be placed in the temporary home before a session is requested,
 * because that check comes before the backend is asked to load.
 */
#include "engines/MLXChat.h"
#include "engines/MLXModelStore.h"

#include "Await.h"
#include "ScriptedLmBackend.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace {

using MLXChat::MLXChatError;

const QString kModel = QStringLiteral("mlx-community/Tiny-4bit");

class MLXChatTest : public TempHomeTest {
protected:
    // MLXChat gets the same object the test holds, so a test can change the script between calls
    // and read the records at any time.
    void SetUp() override { MLXChat::setBackend(backend); }
    void TearDown() override { MLXChat::setBackend(nullptr); }

    Settled<std::shared_ptr<LmSession>> session(const QString& system, double temperature = 0.2,
                                                const QString& model = kModel)
    {
        return run(MLXChat::sessionFor(model, system, temperature));
    }
    // Pieces are appended to the caller's list, which is not cleared first. A test that passes the
    // same list twice sees the pieces of both calls.
    Settled<QString> streamed(QStringList* deltas, CancelToken cancel = CancelToken::none())
    {
        return run(MLXChat::respondStream(QStringLiteral("sys"), QStringLiteral("prompt"), kModel,
                                          [deltas](QString piece) -> QCoro::Task<void> {
                                              deltas->append(piece);
                                              co_return;
                                          },
                                          cancel));
    }

    std::shared_ptr<ScriptedLmBackend> backend = std::make_shared<ScriptedLmBackend>();
};

TEST_F(MLXChatTest, CacheKey)
{
    // The key is the model, a number derived from the system text, and the temperature in tenths,
    // joined with "|". So 0.2 ends in 2 and 1.0 in 10, while 0.25 makes 2.5 and also ends in 2,
    // which lets it share the entry of 0.2.
    const QString key = MLXChat::cacheKey(kModel, QStringLiteral("system text"), 0.2);
    const QStringList parts = key.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], kModel);
    bool isNumber = false;
    parts[1].toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << parts[1].toStdString();
    EXPECT_EQ(parts[2], QStringLiteral("2"));
    EXPECT_EQ(MLXChat::cacheKey(kModel, QStringLiteral("system text"), 1.0).split('|')[2], QStringLiteral("10"));
    EXPECT_EQ(MLXChat::cacheKey(kModel, QStringLiteral("system text"), 0.25), key);
    EXPECT_NE(MLXChat::cacheKey(kModel, QStringLiteral("system text"), 0.3), key);
    EXPECT_NE(MLXChat::cacheKey(kModel, QStringLiteral("other text"), 0.2), key);
    // The model name enters the key with its spaces, not trimmed.
    EXPECT_EQ(MLXChat::cacheKey(QStringLiteral(" m "), QString(), 0.0).section('|', 0, 0), QStringLiteral(" m "));
}

TEST_F(MLXChatTest, NotDownloaded)
{
    // The message shows the name as it was given, which is why the expected text has two spaces
    // after the colon and one before the full stop.
    const QString untrimmed = QStringLiteral(" mlx-community/Missing ");
    auto r = session(QStringLiteral("s"), 0.2, untrimmed);
    ASSERT_TRUE(holds<MLXChatError>(r.error));
    EXPECT_EQ(Errors::describe(r.error, AppLanguage::en),
              QStringLiteral("MLX model not downloaded:  mlx-community/Missing . Get it in Settings \u2192 AI Engine."));
    // A folder with other files but no weights is not a model either.
    const QString folder = *MLXModelStore::modelFolder(kModel);
    QDir().mkpath(folder);
    QFile config(folder + QStringLiteral("/config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    EXPECT_TRUE(holds<MLXChatError>(session(QStringLiteral("s")).error));
    // Both cases are turned down by looking at the folder alone, so the backend is not asked to
    // load anything.
    EXPECT_TRUE(backend->loads.isEmpty());
}

TEST_F(MLXChatTest, LoadsOnceAndStartsFreshConversations)
{
    // The folder is placed under a name with a leading space but found under the plain one: spaces
    // around a name do not change where its folder is.
    const QString folder = placeModel(QStringLiteral(" ") + kModel);
    backend->reply = QStringLiteral("r");
    // Both passes have the same key. The model is loaded once, but each pass gets its own session,
    // so the second conversation doesn't contain the first prompt.
    for (int i = 0; i < 2; ++i) {
        auto r = session(QStringLiteral("instructions"), 0.2, kModel);
        ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
        run((*r.value)->respond(QStringLiteral("prompt %1").arg(i)));
    }
    EXPECT_EQ(backend->loads, QStringList{folder});
    ASSERT_EQ(backend->sessions.size(), 2);
    EXPECT_EQ(backend->sessions[0]->prompts, QStringList{QStringLiteral("prompt 0")});
    EXPECT_EQ(backend->sessions[1]->prompts, QStringList{QStringLiteral("prompt 1")});
    EXPECT_EQ(backend->sessions[1]->instructions, QStringLiteral("instructions"));

    LmGenerationParameters expected;
    expected.temperature = 0.2;
    EXPECT_EQ(backend->sessions[0]->parameters, expected);
    // The comparison above uses the struct's defaults on the expecting side and would still hold
    // if a default changed. These lines pin the values themselves.
    EXPECT_EQ(expected.maxTokens, 4096);
    EXPECT_EQ(expected.topP, 1.0);
    EXPECT_FALSE(expected.repetitionPenalty);
    EXPECT_FALSE(expected.maxKVSize);
    EXPECT_FALSE(expected.kvBits);

    // 0.25 shares the key of 0.2; 0.3 and another system text do not.
    ASSERT_TRUE(session(QStringLiteral("instructions"), 0.25).value);
    EXPECT_EQ(backend->loads.size(), 1);
    ASSERT_TRUE(session(QStringLiteral("instructions"), 0.3).value);
    // The folder is the same as before, but the key decides: another tenth of a degree of
    // temperature means another load.
    EXPECT_EQ(backend->loads.size(), 2);
    EXPECT_DOUBLE_EQ(backend->sessions.last()->parameters.temperature, 0.3);
}

// The cache holds two keys, and a third clears it before being stored. A and B take two loads, and
// C makes three and stands alone. A must then be loaded again, the fourth load, but it fits beside
// C, so the last request for C needs none.
TEST_F(MLXChatTest, AThirdKeyDropsBothOlderModels)
{
    placeModel(kModel);
    ASSERT_TRUE(session(QStringLiteral("A")).value);
    ASSERT_TRUE(session(QStringLiteral("B")).value);
    EXPECT_EQ(MLXChat::cachedKeys().size(), 2);
    ASSERT_TRUE(session(QStringLiteral("C")).value);
    EXPECT_EQ(MLXChat::cachedKeys(), QStringList{MLXChat::cacheKey(kModel, QStringLiteral("C"), 0.2)});
    EXPECT_EQ(backend->loads.size(), 3);
    ASSERT_TRUE(session(QStringLiteral("A")).value);  // loaded again
    EXPECT_EQ(backend->loads.size(), 4);
    ASSERT_TRUE(session(QStringLiteral("C")).value);
    EXPECT_EQ(backend->loads.size(), 4);
}

TEST_F(MLXChatTest, StreamsNonEmptyPieces)
{
    placeModel(kModel);
    // Empty pieces do not reach the sink. The others arrive with their spaces, and only the joined
    // " Hello " is trimmed for the returned value.
    backend->pieces = {QStringLiteral(" Hel"), QString(), QStringLiteral("lo "), QString()};
    QStringList deltas;
    auto r = streamed(&deltas);
    ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("Hello"));
    EXPECT_EQ(deltas, (QStringList{QStringLiteral(" Hel"), QStringLiteral("lo ")}));
    EXPECT_EQ(backend->sessions.last()->instructions, QStringLiteral("sys"));
    EXPECT_EQ(backend->sessions.last()->prompts, QStringList{QStringLiteral("prompt")});
    EXPECT_DOUBLE_EQ(backend->sessions.last()->parameters.temperature, 0.2);
}

TEST_F(MLXChatTest, BlankOrFailedStreams)
{
    placeModel(kModel);
    // Both pieces are whitespace but not empty, so the sink gets them. The error comes at the end,
    // when nothing is left after trimming.
    backend->pieces = {QStringLiteral(" "), QStringLiteral("\n\t")};
    QStringList deltas;
    auto r = streamed(&deltas);
    EXPECT_EQ(Errors::describe(r.error, AppLanguage::en), QStringLiteral("MLX error: empty generation"));
    EXPECT_EQ(deltas.size(), 2);

    // A failing generation throws; what came before is dropped.
    backend->pieces = {QStringLiteral("partial")};
    backend->streamFailure = QStringLiteral("out of memory");
    r = streamed(&deltas);
    // An error during generation keeps the backend's own type, whereas a failed load is wrapped in
    // an MLXChatError.
    EXPECT_TRUE(holds<ScriptedLmBackend::Failure>(r.error));
    EXPECT_EQ(Errors::describe(r.error, AppLanguage::en), QStringLiteral("out of memory"));
}

TEST_F(MLXChatTest, CancellationKeepsTheTextSoFar)
{
    placeModel(kModel);
    backend->pieces = {QStringLiteral("one "), QStringLiteral("two "), QStringLiteral("three")};
    CancelToken cancel;
    QStringList deltas;
    auto r = run(MLXChat::respondStream(QStringLiteral("sys"), QStringLiteral("p"), kModel,
                                        [&deltas, cancel](QString piece) -> QCoro::Task<void> {
                                            deltas.append(piece);
                                            // The sink cancels through its own copy of the token,
                                            // which shares its state with the one given to
                                            // respondStream.
                                            if (deltas.size() == 2) cancel.cancel();
                                            co_return;
                                        },
                                        cancel));
    ASSERT_TRUE(r.value) << Errors::describe(r.error, AppLanguage::en).toStdString();
    EXPECT_EQ(*r.value, QStringLiteral("one two"));
    // The third piece was never offered, so the cancel stops the generation itself and does not
    // merely hide the rest.
    EXPECT_EQ(backend->offered, (QStringList{QStringLiteral("one "), QStringLiteral("two ")}));

    CancelToken before;
    // With a token cancelled beforehand there is no text to keep, so the call ends in
    // CancelledError and not in an empty answer.
    before.cancel();
    deltas.clear();
    r = streamed(&deltas, before);
    EXPECT_TRUE(holds<CancelledError>(r.error));
    EXPECT_TRUE(deltas.isEmpty());
}

TEST_F(MLXChatTest, LoadFailures)
{
    placeModel(kModel);
    backend->loadFailure = QStringLiteral("unknown architecture");
    auto r = session(QStringLiteral("s"));
    EXPECT_EQ(Errors::describe(r.error, AppLanguage::en), QStringLiteral("MLX model failed to load: unknown architecture"));
    // A failed load leaves no entry behind, so the next request tries to load again.
    EXPECT_TRUE(MLXChat::cachedKeys().isEmpty());

    // The backend this build ships reads the folder and says what it lacks.
    MLXChat::setBackend(nullptr);
    // The placed folder is enough to count as downloaded but has no config.json, so this failure
    // comes from the backend and not from the earlier check.
    r = session(QStringLiteral("s"));
    ASSERT_TRUE(holds<MLXChatError>(r.error));
    try {
        std::rethrow_exception(r.error);
    } catch (const MLXChatError& e) {
        EXPECT_EQ(e.kind(), MLXChatError::Kind::loadFailed);
    }
    EXPECT_EQ(Errors::describe(r.error, AppLanguage::en),
              QStringLiteral("MLX model failed to load: the folder lacks config.json"));
    // The one load is the failed attempt at the start; the second session went to the default
    // backend and left this record alone.
    EXPECT_EQ(backend->loads.size(), 1);
    EXPECT_EQ(MLXChatError::of(MLXChatError::Kind::noVision).localizedDescription(AppLanguage::en),
              QStringLiteral("MLX text models can't tag images; install a vision model (e.g. qwen3.5-vl) in the runtime"));
}

}  // namespace
