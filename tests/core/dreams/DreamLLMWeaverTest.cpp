/*
 * Tests the weaver that has a local model write the dream, from the prompts to the finished
 * record. The first two tests call the prompt builders and the reply parser directly. The fixture
 * tests then run a whole weave against a fake HTTP server: it lists a model, answers the chat
 * request with marked sections, and the weaver turns these into a record. Failures arrive as an
 * exception pointer, which dreamError sorts into the weaver's own error kinds. A test has to point
 * the engine at the server and register its replies before it weaves.
 */
#include "dreams/ChaosTables.h"
#include "dreams/DreamLLMWeaver.h"
#include "engines/LocalEngineOfflineError.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include "DreamTesting.h"
#include "Fixtures.h"

namespace {

using DreamLLMWeaver::DreamLLMError;
using DreamLLMWeaver::Sections;
using Response = FakeModelServer::Response;

QString u(const char* s) { return QString::fromUtf8(s); }

// The macro has to be a string literal, because it is joined to the path at compile time. The
// files are read from the source tree, so no copy step is needed.
QString data(const QString& name)
{
    return QString::fromUtf8(Fixtures::readFile(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/dreams/data/") + name));
}

// An exception pointer can be examined only by rethrowing it. No error and an error of another
// type both give nullopt, so either one fails a comparison with an expected kind.
std::optional<DreamLLMError::Kind> dreamError(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DreamLLMError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

// Three seeds are the fewest a weave accepts. They mix Latin and Chinese names, and the last has
// no file id.
const QList<DreamSourceTag> kSeeds{{u("Tokyo"), 3, 1}, {u("小猫"), 2, 2}, {u("Kubernetes"), 1, std::nullopt}};

TEST(DreamLLMWeaver, ThePromptsAsFixed)
{
    EXPECT_EQ(DreamLLMWeaver::systemPrompt(), data(u("system_prompt.txt")));
    // The length in bytes catches a change of size made to the prompt and to the data file
    // together, which the comparison above would let through.
    EXPECT_EQ(DreamLLMWeaver::systemPrompt().toUtf8().size(), 399);

    QList<DreamSourceTag> four = kSeeds;
    four.append({u("Ignored"), 1, std::nullopt});
    // Rows are taken by index instead of being sampled, so the expected text is fixed. Reordering
    // a table in ChaosTables would change it.
    const auto row = [](const QList<ChaosAxis>& table, int i) { return table.at(i); };
    const ChaosMatrix matrix{row(ChaosTables::genres(), 0), row(ChaosTables::tones(), 1), row(ChaosTables::rules(), 2),
                             row(ChaosTables::endings(), 2)};
    EXPECT_EQ(DreamLLMWeaver::userPrompt(four, matrix, AppLanguage::ja, AppLanguage::en),
              data(u("user_prompt_en_labels_ja_text.txt")));
    // The first language is that of the dream's text, the second that of the labels: here the
    // genre label is German while the model is told to write Korean.
    const QString korean = DreamLLMWeaver::userPrompt(kSeeds, matrix, AppLanguage::ko, AppLanguage::de);
    EXPECT_TRUE(korean.contains(u("- Genre: ") + L10n::t(u("dream.chaos.genre.cyberpunk"), AppLanguage::de) + '\n'));
    EXPECT_TRUE(korean.contains(u("Write everything in 한국어.\n")));
}

TEST(DreamLLMWeaver, ReadingTheThreeSections)
{
    // With "end" added the story has 103 characters, more than the 60 used for a missing spark.
    // The expected spark is thus 57 times "s" and then "end".
    const QString story100 = QString(100, u's');
    // The story is the one section that cannot be replaced: title and spark fall back to pieces of
    // it, but a missing or blank story gives nullopt. With "STORY: a" and "STORY: b" the parts
    // join to "ab", and as there is no spark, "ab" serves as that too.
    const struct {
        const char* name;
        QString reply;
        std::optional<Sections> sections;
    } cases[] = {
        {"markers in any case", u("title: Night\nStory:  One.\nsPaRk: Try it."), Sections{u("Night"), u("One."), u("Try it.")}},
        {"an introduction before the first marker is dropped", u("Sure! Here is your dream.\n\nTITLE: T\nSTORY: S\nSPARK: K"),
         Sections{u("T"), u("S"), u("K")}},
        {"no spark: the story's last 60 characters", u("TITLE: T\nSTORY: ") + story100 + u("end"),
         Sections{u("T"), story100 + u("end"), Text::graphemeSuffix(story100 + u("end"), 60)}},
        {"no title: the story's first 24 characters", u("STORY: A long story that goes on and on.\nSPARK: K"),
         Sections{u("A long story that goes o"), u("A long story that goes on and on."), u("K")}},
        {"paragraphs keep one line break", u("TITLE: T\nSTORY: First.\n\n   \nSecond.\t\nSPARK: K"),
         Sections{u("T"), u("First.\nSecond."), u("K")}},
        {"title and spark lines continue with a space", u("TITLE: A\nlong title\nSTORY: S\nSPARK: one\ntwo"),
         Sections{u("A long title"), u("S"), u("one two")}},
        {"a repeated marker appends directly", u("STORY: a\nSTORY: b\nTITLE: x\nTITLE: y"),
         Sections{u("xy"), u("ab"), u("ab")}},
        {"a marker only at a line's start", u("TITLE: T\nThe STORY: is missing"), std::nullopt},
        {"a title but no story", u("TITLE: Only a title\nSTORY:   \nSPARK: K"), std::nullopt},
        {"nothing", QString(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DreamLLMWeaver::parseSections(c.reply), c.sections) << c.name;
}

class DreamLLMWeaveTest : public DreamTest {
protected:
    // Each call builds a new context with the default seed, so the random choices do not depend on
    // earlier weaves in the same test.
    Settled<DreamRecord> weave(const QList<DreamSourceTag>& tags, AppLanguage lang = AppLanguage::en)
    {
        return run(DreamLLMWeaver::weave(tags, DreamTrigger::tagThreshold, lang, context()));
    }
    void serveModels() { server.on("GET", "/v1/models", modelList({u("qwen3:8b")})); }

    FakeModelServer server;
};

TEST_F(DreamLLMWeaveTest, ARuntimeThatIsNotReadyIsOfflineWithoutARequest)
{
    // The address given here is that of the running server, so the count of zero further down
    // shows that the weaver did not even try it.
    for (const char* runtime : {"apple", "mlx"}) {
        configure(server.url(u("/v1")), QString::fromLatin1(runtime));
        setMLXModel(u("mlx-community/Absent-4bit"));
        const auto r = weave(kSeeds);
        EXPECT_EQ(dreamError(r.error), DreamLLMError::Kind::engineOffline) << runtime;
    }
    configure(closedBase(), u("openai"));
    EXPECT_EQ(dreamError(weave(kSeeds).error), DreamLLMError::Kind::engineOffline);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(DreamLLMError(DreamLLMError::Kind::engineOffline).localizedDescription(AppLanguage::en),
              L10n::t(u("settings.localOffline"), AppLanguage::en));
    EXPECT_EQ(DreamLLMError(DreamLLMError::Kind::badOutput).localizedDescription(AppLanguage::en),
              u("MLX error: dream output malformed"));
}

TEST_F(DreamLLMWeaveTest, TheLocalServerWritesTheDream)
{
    configure(server.url(u("/v1")), u("openai"));
    serveModels();
    const QString spark = QString(200, u'k');
    // The reply is built to need each repair: a title over 42 characters, a blank line in the
    // story, no mention of Kubernetes, and a spark of 200 characters where 120 are kept.
    server.on("POST", "/api/chat",
              nativeReply(u("TITLE: A title that runs on far beyond the forty-two characters\n"
                            "STORY: Tokyo slept.\n\n小猫 woke.\nSPARK: ") + spark));
    ui = AppLanguage::ja;  // labels follow the interface, the text the language asked for
    const auto r = weave(kSeeds, AppLanguage::en);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    const DreamRecord& d = *r.value;
    EXPECT_EQ(d.source, DreamSourceKind::llm);
    EXPECT_EQ(d.trigger, DreamTrigger::tagThreshold);
    EXPECT_EQ(d.dreamTitle, u("A title that runs on far beyond the forty-"));
    // The blank line shrinks to one line break, and the sentence for the missing Kubernetes is
    // attached without a space.
    EXPECT_EQ(d.storyContent, u("Tokyo slept.\n小猫 woke.Kubernetes squeezed in through the side door."));
    EXPECT_EQ(d.inspirationSpark, QString(120, u'k'));
    EXPECT_TRUE(d.riddles.isEmpty());
    EXPECT_EQ(d.sourceTags, kSeeds);
    EXPECT_EQ(d.createdAt, u("2024-05-01T12:00:00Z"));
    EXPECT_EQ(d.dreamStyle, d.genre);
    EXPECT_EQ(d.archivedAt, std::nullopt);

    const auto chats = server.requests(u("/api/chat"));
    ASSERT_EQ(chats.size(), 1);
    const QJsonObject body = chats.first().json();
    EXPECT_EQ(body.value("options").toObject().value("temperature"), QJsonValue(1.0));
    EXPECT_EQ(body.value("model").toString(), u("qwen3:8b"));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("content").toString(), DreamLLMWeaver::systemPrompt());
    const QString user = messages[1].toObject().value("content").toString();
    // The genre is drawn at random, so the expected label is looked up from the id in the record.
    EXPECT_TRUE(user.contains(u("- Genre: ") + ChaosTables::label(ChaosTables::genres(), d.genre, AppLanguage::ja) + '\n'));
    EXPECT_TRUE(user.contains(u("Write everything in English.")));
}

TEST_F(DreamLLMWeaveTest, ShortagesBadRepliesAndFailedCalls)
{
    configure(server.url(u("/v1")), u("openai"));
    serveModels();
    // Two seeds are refused before the chat request goes out, and the error kind is the same as
    // for a reply that cannot be used.
    EXPECT_EQ(dreamError(weave(kSeeds.mid(0, 2)).error), DreamLLMError::Kind::badOutput);
    EXPECT_TRUE(server.requests(u("/api/chat")).isEmpty());

    server.on("POST", "/api/chat", nativeReply(u("TITLE: Only a title")));
    EXPECT_EQ(dreamError(weave(kSeeds).error), DreamLLMError::Kind::badOutput);

    server.reset();
    // The reset also removed the model list, so it has to be registered again before the next
    // weave.
    serveModels();
    server.on("POST", "/api/chat", Response::text("model crashed", 500));
    // Both chat routes fail, so trying the second after the first cannot rescue the weave. The
    // engine's own error comes through and is not turned into a DreamLLMError.
    server.on("POST", "/v1/chat/completions", Response::text("model crashed", 500));
    EXPECT_TRUE(holds<LocalEngineOfflineError>(weave(kSeeds).error));
}

}  // namespace
