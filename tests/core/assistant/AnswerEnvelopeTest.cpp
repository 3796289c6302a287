/*
 * Checks how the text a model sends back becomes an ask result. A reply has its code fences and
 * surrounding prose removed, is decoded strictly as an envelope, and is then turned into answer,
 * mode, options, citations and next steps. The parse helper runs replies against the same two
 * hits, files 7 and 9, in English, so the expected ids, paths and generated sentences come from
 * those.
 */
#include "assistant/AnswerEnvelope.h"
#include "assistant/PlivetSkills.h"
#include "export/SummaryExporter.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using PlivetSkills::RankedHit;

// The relative path is built from the title, so "plan.pdf" gives "workplace/plan.pdf.md". Both
// hits carry the same 3, so no expectation here rests on a difference between them.
RankedHit hit(std::optional<qint64> id, const QString& vaultPath, const QString& title = {}, QStringList tags = {})
{
    WorkplaceMemory::Entry e;
    e.fileID = id;
    e.vaultPath = vaultPath;
    e.relativePath = QStringLiteral("workplace/") + title + QStringLiteral(".md");
    e.title = title;
    e.tags = std::move(tags);
    return RankedHit{e, 3};
}

// The id, the vault path, the file name within it and the title all differ between the two hits,
// so a citation can be traced to one of them by whichever it gives.
const QList<RankedHit> kHits{hit(7, "vault/2024/03/ab12cd34_plan.pdf", "plan.pdf", {"plan"}),
                             hit(9, "vault/2024/04/cd34ef56_notes.md", "notes.md", {"notes"})};

std::optional<AskResult> parse(const QString& reply) { return PlivetSkills::parseEnvelope(reply, kHits, AppLanguage::en); }

TEST(StripFences, Table)
{
    // The rows fit a cut at the last fence, once a first line that opens a fence is dropped. In
    // "```only" the last fence is the opening one at index 0, so nothing is left. Text that does
    // not begin with a fence stays whole.
    struct Case {
        QString in, out;
    } cases[] = {
        {"  {\"a\":1}  \n", "{\"a\":1}"},
        {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"\n```\nbody\n```\ntrailing remark", "body"},
        {"```\nno closing fence", "no closing fence"},
        // No line feed: nothing is dropped before the search, which then finds the opening fence.
        {"```json {\"a\":1}```", "```json {\"a\":1}"},
        {"```only", ""},
        {"text before ```\nfenced\n```", "text before ```\nfenced\n```"},
    };
    for (const Case& c : cases) {
        // Both functions are held to one table, so a change to one that the other does not share
        // fails here.
        EXPECT_EQ(PlivetSkills::stripCodeFences(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(SummaryExporter::stripFences(c.in), c.out) << c.in.toStdString();
    }
}

TEST(ExtractJSON, CutsFromFirstOpenToLastClose)
{
    // The cut must run to the last closing brace: stopping at the first would lose the outer
    // object's end.
    EXPECT_EQ(PlivetSkills::extractJSON("Here: {\"a\":{\"b\":1}} done."), QByteArray("{\"a\":{\"b\":1}}"));
    // With the last close before the first open there is no span to cut, and the text comes back
    // whole.
    EXPECT_EQ(PlivetSkills::extractJSON("} backwards {"), QByteArray("} backwards {"));
    EXPECT_EQ(PlivetSkills::extractJSON("none"), QByteArray("none"));
}

TEST(Envelope, DecodesStrictlyAndRoundTrips)
{
    // A null anchor decodes as absent, and the unknown key "extra" does not make decoding fail.
    const auto e = PlivetSkills::Envelope::fromJson(
        R"({"mode":"answer","answer":"x","citations":[{"file_id":7,"path":"p","anchor":null}],)"
        R"("options":[{"label":"l"}],"next_steps":[{"kind":"write_keywords","tags":["a"],"file_ids":[1,2]}],"extra":1})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->citations->first().fileId, 7);
    EXPECT_FALSE(e->citations->first().anchor);
    EXPECT_EQ(e->nextSteps->first().fileIds, (QList<qint64>{1, 2}));
    // The round trip compares decoded envelopes, not bytes, so key order and the unknown key play
    // no part.
    EXPECT_EQ(PlivetSkills::Envelope::fromJson(Json::write(e->toJson(), Json::Format::Compact)), e);

    // One value of the wrong type rejects the whole envelope: a number given as a string, a
    // fraction as a file id, or an object where a list belongs.
    for (const char* bad : {R"({"citations":[{"file_id":"12"}]})", R"({"answer":5})", R"({"citations":{}})",
                            R"({"next_steps":[{"file_ids":[1.5]}]})", R"([{"answer":"x"}])", "not json"})
        EXPECT_FALSE(PlivetSkills::Envelope::fromJson(bad)) << bad;
}

TEST(ParseEnvelope, FencesAndSurroundingTextDecodeAlike)
{
    const QString bare = R"({"mode":"answer","answer":"The plan.","citations":[{"file_id":7,"path":"vault/x","anchor":"a"}]})";
    const auto plain = parse(bare);
    ASSERT_TRUE(plain);
    EXPECT_EQ(parse("```json\n" + bare + "\n```"), plain);
    EXPECT_EQ(parse("Sure, here it is: " + bare + " Hope that helps."), plain);
    EXPECT_EQ(plain->answer, "The plan.");
    // The reply's own path and anchor are kept, although hit 7 has another vault path.
    EXPECT_EQ(plain->citations, (QList<AskCitation>{{7, "vault/x", "a"}}));
    EXPECT_EQ(plain->mode, "answer");
}

TEST(ParseEnvelope, Modes)
{
    // Mode names are compared without regard to case, and a missing mode counts as an answer.
    EXPECT_EQ(parse(R"({"mode":"Clarify","answer":"pick"})")->mode, "clarify");
    EXPECT_EQ(parse(R"({"answer":"hi"})")->mode, "answer");

    // Labels are trimmed, the blank one is dropped, and "B", having no query, becomes its own
    // query. The next step is dropped because a clarifying reply offers options instead.
    const auto clarify = parse(R"({"mode":"clarify","answer":"","options":[{"label":" A ","query":"qa"},{"label":"  "},)"
                               R"({"label":"B"}],"next_steps":[{"kind":"write_keywords","file_ids":[7]}]})");
    ASSERT_TRUE(clarify);
    EXPECT_EQ(clarify->answer, "Scope is broad. Choose one:");
    EXPECT_EQ(clarify->options, (QList<AskOption>{{"A", "qa"}, {"B", "B"}}));
    EXPECT_TRUE(clarify->nextSteps.isEmpty());

    EXPECT_EQ(parse(R"({"mode":"insufficient"})")->answer.left(24), "Insufficient files found");

    // An answer with neither text nor options is unusable; with options it shows the raw reply.
    EXPECT_FALSE(parse(R"({"mode":"answer","answer":"  "})"));
    // The spaces at both ends show that the raw reply is passed on untrimmed.
    const QString raw = R"( {"answer":"","options":[{"label":"A"}]} )";
    EXPECT_EQ(parse(raw)->answer, raw);
}

TEST(ParseEnvelope, Citations)
{
    // A path is trimmed and finds id 9, and id 7 supplies its missing path. An anchor alone names
    // no file and is dropped, while the unknown id 99 stays with an empty path.
    const auto r = parse(R"({"answer":"a","citations":[{"path":" vault/2024/04/cd34ef56_notes.md "},{"file_id":7},)"
                         R"({"anchor":"nothing"},{"file_id":99}]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->citations, (QList<AskCitation>{{9, "vault/2024/04/cd34ef56_notes.md", ""},
                                               {7, "vault/2024/03/ab12cd34_plan.pdf", ""},
                                               {99, "", ""}}));

    // None survive: the hits' own on an answer, none on knowledge.
    EXPECT_EQ(parse(R"({"answer":"a","citations":[{"anchor":"x"}]})")->citations, PlivetSkills::citations(kHits));
    EXPECT_EQ(parse(R"({"answer":"a"})")->citations, PlivetSkills::citations(kHits));
    EXPECT_TRUE(parse(R"({"mode":"knowledge","answer":"a"})")->citations.isEmpty());
}

TEST(ParseEnvelope, NextSteps)
{
    // The step of another kind is dropped. A missing label is written from the file count, here 2,
    // while a given label such as "Mine" is kept.
    const auto r = parse(R"({"answer":"a","next_steps":[{"kind":"open_file","label":"x"},)"
                         R"({"kind":" write_keywords ","file_ids":[7,9],"tags":["plan"]},{"kind":"write_keywords","label":"Mine"}]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nextSteps, (QList<AskNextStep>{{"write_keywords", "Write common tags to IPTC of these 2 files", {7, 9}, {"plan"}},
                                               {"write_keywords", "Mine", {}, {}}}));
    EXPECT_TRUE(parse(R"({"mode":"knowledge","answer":"a","next_steps":[{"kind":"write_keywords"}]})")->nextSteps.isEmpty());
}

TEST(CitationsFromMarkdown, Markers)
{
    // The first arrow separates path from anchor, so "a -> b" remains one anchor. File 9 is found
    // by file name and by title; an unknown path is kept without an id, and a marker with an empty
    // path is skipped.
    const QString answer =
        "See [来源: vault/2024/03/ab12cd34_plan.pdf -> EXIF: Date 2024:03:01] and [Source : cd34ef56_notes.md]"
        " and [出典: notes.md -> a -> b] and [source: elsewhere.txt] and [source:  -> only an anchor].";
    EXPECT_EQ(PlivetSkills::citationsFromMarkdown(answer, kHits),
              (QList<AskCitation>{{7, "vault/2024/03/ab12cd34_plan.pdf", "EXIF: Date 2024:03:01"},
                                  {9, "cd34ef56_notes.md", ""},
                                  {9, "notes.md", "a -> b"},
                                  {std::nullopt, "elsewhere.txt", ""}}));
    EXPECT_TRUE(PlivetSkills::citationsFromMarkdown("no markers", kHits).isEmpty());
}

}  // namespace
