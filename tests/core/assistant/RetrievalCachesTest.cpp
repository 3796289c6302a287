// What load, retrieval and scoring keep between questions changes no answer: warm, cold and
// recomputed from the fields alone give the same hits, packs and similarities, and every change
// on disk or in the lexicon is seen by the next question.
#include "assistant/EntryDigest.h"
#include "assistant/PlivetSkills.h"
#include "assistant/SemanticRetriever.h"
#include "assistant/VectorIndex.h"
#include "engines/AIServiceManager.h"
#include "tagging/PlivetLexicon.h"

#include "../engines/LocalEngine.h"
#include "EmbeddingServer.h"
#include "MemoryFixture.h"

namespace {

using namespace Qt::StringLiterals;
using PlivetSkills::RankedHit;
using WorkplaceMemory::Entry;

// Everything retrieval gives for one question.
struct Answer {
    QList<RankedHit> hits;
    QString packed;
    QString chunks;
    QHash<QString, double> similarities;
    QList<RankedHit> blended;
    bool operator==(const Answer&) const = default;
};

// Five small notes in two languages, one of them a picture, behind a fake embedding server. A test
// asks through ask(), which runs the whole chain, so a stale value in one stage shows up as a
// difference between two Answers.
class RetrievalCachesTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        configure(server.url(u"/v1"_s));
        AIServiceManager::shared().setEngineTypeRaw(u"local"_s);
        // The switch is static and outlives a test, so one left on by an earlier failure has to be
        // cleared here.
        SemanticRetriever::disabledForSession = false;
        serveEmbeddings(server, 16);
        WorkplaceMemory::clearCaches();

        ws.document(1, u"invoice-march.pdf"_s, {u"invoice"_s, u"tax"_s}, u"Total due 1,240 by April 30.\n\nPaid by transfer."_s);
        ws.document(2, u"年度财务报告.docx"_s, {u"报告"_s, u"财务"_s}, u"二〇二三年度财务报告。收入增长，成本下降。\n第二节：发票与税务。"_s);
        ws.picture(3, u"beach.jpg"_s, {u"海滩"_s, u"trip"_s}, u"A day at the sea in 2019."_s, u"2019:05:03 10:20:30"_s,
                   u"Canon"_s, u"EOS R5"_s);
        ws.document(4, u"contract.txt"_s, {u"contract"_s, u"year:2023"_s}, u"The parties agree on the terms."_s);
        ws.document(5, u"notes.md"_s, {}, u"Shopping list: melon, bread."_s);
    }
    void TearDown() override
    {
        // Index writes may still be under way when a test ends; they are waited for before the
        // base class tears its environment down.
        VectorIndex::waitForWrites();
        LocalEngineTest::TearDown();
    }

    // Runs the stages in order: lexical hits, the two packings of those hits, then the
    // similarities over all entries and their blend with the hits. The entries are a parameter so
    // that the same question can be asked with and without digests.
    Answer ask(const QString& question, const QList<Entry>& entries)
    {
        Answer a;
        a.hits = PlivetSkills::retrieve(question, entries, &lexicon);
        QList<Entry> context;
        for (const RankedHit& h : a.hits) context.append(h.entry);
        a.packed = WorkplaceMemory::pack(context, 20000, std::nullopt, {2}, &lexicon);
        a.chunks = WorkplaceMemory::packChunks(WorkplaceMemory::select(question, context, std::nullopt, {}, 6000, 14));
        // The result is an optional inside an optional; a failed run and a run without scores both
        // become nullopt, and then similarities and blended stay empty.
        const auto scores = run(SemanticRetriever::scores(question, entries, ws.root())).value.value_or(std::nullopt);
        // The next question must find the finished file, or it could embed the same notes again
        // and upset the request counts.
        VectorIndex::waitForWrites();
        if (scores) {
            a.similarities = scores->toMap(entries);
            a.blended = SemanticRetriever::blend(a.hits, entries, *scores);
        }
        return a;
    }
    // Loads the entries anew for each question, which is how edits to notes and to the lexicon
    // reach it.
    Answer ask(const QString& question) { return ask(question, WorkplaceMemory::load(ws.root(), ws.files(), &lexicon)); }

    // Takes the list by value, so the caller's entries keep their digests.
    static QList<Entry> withoutDigests(QList<Entry> entries)
    {
        for (Entry& e : entries) e.digest.reset();
        return entries;
    }

    FakeModelServer server;
    PlivetLexicon lexicon;
    MemoryFixture ws{home.file(u"ws"_s)};
};

const QString kQuestions[] = {
    u"invoice"_s, u"发票"_s, u"财务报告"_s, u"2019 trip photos"_s, u"beach.jpg"_s, u"What did the parties agree?"_s,
    u"Rechnung"_s, u"x"_s, u"年度财务报告.docx"_s,
};

TEST_F(RetrievalCachesTest, WarmColdAndRecomputedAnswersAreTheSame)
{
    QList<Answer> cold;
    for (const QString& q : kQuestions) cold.append(ask(q));
    ASSERT_FALSE(cold[0].hits.isEmpty());
    // The first question already embeds all five notes, so later ones only need a vector for
    // themselves.
    EXPECT_EQ(cold[0].similarities.size(), 5);

    const QList<Entry> warmEntries = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    for (qsizetype i = 0; i < qsizetype(std::size(kQuestions)); ++i) {
        const QString& q = kQuestions[i];
        EXPECT_EQ(ask(q), cold[i]) << "warm: " << q.toStdString();
        // From the fields alone, as for entries made by hand.
        EXPECT_EQ(ask(q, withoutDigests(warmEntries)), cold[i]) << "recomputed: " << q.toStdString();
    }
    // A digest must be exactly what its entry's fields would give now, or warm and recomputed
    // answers could drift apart.
    for (const Entry& e : warmEntries) {
        // The memo's features are the haystack's.
        EXPECT_EQ(e.digest->features, FeatureInterner::internSorted(QStringList(WorkplaceMemory::features(e.haystack()).values())));
        EXPECT_TRUE(e.digest->describes(e));
    }

    // Only memory is cleared. The index file stays, so the vectors are read back from disk instead
    // of being requested again.
    WorkplaceMemory::clearCaches();
    VectorIndex::clearCaches();
    for (qsizetype i = 0; i < qsizetype(std::size(kQuestions)); ++i)
        EXPECT_EQ(ask(kQuestions[i]), cold[i]) << "after clearing: " << kQuestions[i].toStdString();
    // Nothing was embedded twice.
    EXPECT_EQ(server.requests(u"/v1/embeddings"_s).size(), 4 * qsizetype(std::size(kQuestions)) + 1);
}

TEST_F(RetrievalCachesTest, TheNextQuestionSeesEveryChange)
{
    const QString question = u"zebra"_s;
    EXPECT_TRUE(PlivetSkills::isWeak(ask(question).hits));

    // A note rewritten at the same size.
    ws.writeNote(ws.files()[4], u"Shopping list: zebra, bread."_s);
    // "melon" and "zebra" both have five letters, so a check of the file size alone would miss
    // this edit.
    const Answer rewritten = ask(question);
    ASSERT_FALSE(PlivetSkills::isWeak(rewritten.hits));
    EXPECT_EQ(rewritten.hits[0].entry.fileID, 5);

    // The lexicon learns that "zebra" is another name of the contract's tag.
    lexicon.merge(PlivetTerm{u"tag.topic.contract"_s, u"contract"_s, {{u"en"_s, u"contract"_s}, {u"xx"_s, u"zebra"_s}}, u""_s});
    const Answer widened = ask(question);
    // The rewritten note still matches by its text, but the contract, now reached through its tag,
    // moves ahead of it.
    ASSERT_GE(widened.hits.size(), 2);
    EXPECT_EQ(widened.hits[0].entry.fileID, 4);

    // Someone edits the cache file: the similarity follows it.
    VectorIndex::Cache cache = *VectorIndex::read(ws.root());
    const QString key = ws.files()[0].markdownPath;
    // The record's hash is left alone, so it still counts as fresh and is not embedded over. With
    // the question's own vector in it the cosine must be 1.
    cache[key].vector = fakeVector(question, 16);
    // The set of keys to keep is empty; the records stay because their notes exist on disk.
    VectorIndex::save(cache, ws.root(), {});
    EXPECT_NEAR(ask(question).similarities.value(key), 1.0, 1e-12);
}

}  // namespace
