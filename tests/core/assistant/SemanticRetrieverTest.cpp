/*
 * Exercises the similarity of notes to a question, from embedding requests through the index file
 * to the blend with lexical hits. A question is embedded first; entries whose record is missing or
 * stale follow in batches, and the new vectors are saved for later questions. The tests follow
 * this through the sizes of the logged requests and the records read back from disk. Index writes
 * finish in the background, so the fixture's scores() waits for them before anything looks at the
 * file. disabledForSession is static, so it is reset around each fixture test and between the
 * cases inside one.
 */
#include "assistant/SemanticRetriever.h"
#include "assistant/VectorIndex.h"
#include "engines/AIServiceManager.h"
#include "foundation/AtomicFile.h"
#include "vault/VaultPaths.h"

#include "../engines/LocalEngine.h"
#include "EmbeddingServer.h"
#include "Fixtures.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cmath>

namespace {

using namespace Qt::StringLiterals;
using PlivetSkills::RankedHit;
using Response = FakeModelServer::Response;
using WorkplaceMemory::Entry;

// Builds an entry in memory only; no note is written to disk. relativePath is the key of its
// record and its similarity, and the number in title and text makes each embedding text, and so
// its vector, differ from the others.
Entry entry(int i, const QString& title = {}, const QString& text = {})
{
    Entry e;
    e.fileID = i;
    e.title = title.isEmpty() ? u"note %1"_s.arg(i) : title;
    e.relativePath = u"workplace/file_%1.md"_s.arg(i);
    e.vaultPath = u"vault/2024/05/n%1.txt"_s.arg(i);
    e.text = text.isEmpty() ? u"text of note %1"_s.arg(i) : text;
    return e;
}

// A different starting number gives entries with paths that earlier calls have not stored, which
// forces new embeddings.
QList<Entry> entries(int count, int from = 0)
{
    QList<Entry> out;
    for (int i = from; i < from + count; ++i) out.append(entry(i));
    return out;
}

// Computes the expected value apart from the code under test, summing in double so that a
// tolerance of 1e-12 is reasonable. Both vectors need the same length and must not be all zeros,
// which would divide by zero.
double cosine(const QVector<float>& a, const QVector<float>& b)
{
    double dot = 0, na = 0, nb = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * double(b[i]);
        na += double(a[i]) * double(a[i]);
        nb += double(b[i]) * double(b[i]);
    }
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

// One number per request in the order of arrival. A question shows as 1, so {1, 32, 28} reads as a
// question followed by two batches of entries.
QList<qsizetype> batchSizes(const FakeModelServer& server)
{
    QList<qsizetype> sizes;
    for (const auto& r : server.requests(u"/v1/embeddings"_s)) sizes.append(r.json().value(u"input"_s).toArray().size());
    return sizes;
}

class SemanticRetrieverTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        configure(server.url(u"/v1"_s));
        AIServiceManager::shared().setEngineTypeRaw(u"local"_s);
        SemanticRetriever::disabledForSession = false;
        // The workspace starts as an empty directory: an entry's record has no note on disk behind
        // it unless a test writes one.
        QDir().mkpath(root);
        serve(4);
    }
    void TearDown() override
    {
        // Waits first, so that no write is still running when the base class cleans up.
        VectorIndex::waitForWrites();
        SemanticRetriever::disabledForSession = false;
        LocalEngineTest::TearDown();
    }

    // Requests are counted from 1 and include the question, so failAt 2 is the first batch of
    // entries; 0 means that none fails. A second call starts a new request log, which is why later
    // batch sizes begin with the question again.
    void serve(int dim, int failAt = 0, std::function<void(int)> onRequest = {})
    {
        serveEmbeddings(server, dim, failAt, std::move(onRequest));
    }

    // An error and a result without scores both come back as nullopt; tests that care which it was
    // look at disabledForSession.
    std::optional<SemanticRetriever::Scores> scores(const QList<Entry>& list, const QString& question = u"the question"_s,
                                                    CancelToken cancel = CancelToken::none())
    {
        auto r = run(SemanticRetriever::scores(question, list, root, cancel));
        VectorIndex::waitForWrites();
        return r.value ? *r.value : std::nullopt;
    }
    // A file that is missing or cannot be decoded reads as an empty cache.
    VectorIndex::Cache stored() const { return VectorIndex::read(root).value_or(VectorIndex::Cache()); }

    FakeModelServer server;
    QString root = home.file(u"ws"_s);
};

TEST(VectorIndexText, FingerprintAndEmbeddingText)
{
    EXPECT_EQ(VectorIndex::fingerprint(QString()), u"cbf29ce484222325"_s);
    EXPECT_EQ(VectorIndex::fingerprint(u"a"_s), u"af63dc4c8601ec8c"_s);
    // The text is padded to 16 digits.
    EXPECT_EQ(VectorIndex::fingerprintText(1), u"0000000000000001"_s);
    Entry e = entry(1, u"Report"_s, u"abc"_s);
    e.tags = QStringList{u"tax"_s, u"2023"_s};
    EXPECT_EQ(VectorIndex::embeddingText(e, 1600), u"Report tax 2023\nabc"_s);
    // Without tags the title is followed directly by the line break, with no space left over.
    e.tags.clear();
    e.text = u"👨‍👩‍👧 family"_s;
    // The limit applies to the note's text and not to the title, and it counts visible characters:
    // the family emoji is one although it is several code points, and the space is the second.
    EXPECT_EQ(VectorIndex::embeddingText(e, 2), u"Report\n👨‍👩‍👧 "_s);
}

TEST(SemanticBlend, NormalisesRescuesAndDrops)
{
    const QList<Entry> all = entries(12);
    auto keyOf = [&](int i) { return all[i].relativePath; };
    auto blended = [&](const QList<RankedHit>& lexical, const QHash<QString, double>& sims) {
        // fromMap lines the similarities up with the entry list; an entry without a key in the map
        // has no similarity, which is different from 0.
        return SemanticRetriever::blend(lexical, all, SemanticRetriever::Scores::fromMap(all, sims));
    };
    auto scoresOf = [](const QList<RankedHit>& hits) {
        QList<double> out;
        for (const RankedHit& h : hits) out.append(h.score);
        return out;
    };

    // 10, 5 and 2 become 1.0, 0.5 and 0.2; similarities 0.5, none and -0.3 add 0.45, 0 and 0.
    const QList<RankedHit> lexical{{all[0], 10}, {all[1], 5}, {all[2], 2}};
    // A similarity weighs 0.9, so 0.5 adds 0.45 to the best lexical score of 1.0. A negative one
    // adds nothing and does not lower the score.
    const QList<RankedHit> mixed = blended(lexical, {{keyOf(0), 0.5}, {keyOf(2), -0.3}});
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_DOUBLE_EQ(mixed[0].score, 1.45);
    EXPECT_DOUBLE_EQ(mixed[1].score, 0.5);
    EXPECT_DOUBLE_EQ(mixed[2].score, 0.2);

    // Scores of at most 1 are not divided.
    EXPECT_DOUBLE_EQ(blended({{all[0], 1.0}, {all[1], 0.5}}, {})[1].score, 0.5);

    // Found only by meaning: 0.5 enters at 0.45, 0.41 does not; at most five are rescued.
    const QList<RankedHit> rescued =
        blended({{all[0], 3}}, {{keyOf(3), 0.5}, {keyOf(4), 0.41}, {keyOf(5), 0.9}, {keyOf(6), 0.8}, {keyOf(7), 0.7},
                                {keyOf(8), 0.6}, {keyOf(9), 0.45}});
    QStringList keys;
    for (const RankedHit& h : rescued) keys.append(h.entry.relativePath);
    // The lexical hit leads with 3 / 3 = 1.0. The rescued follow by similarity, 0.9 * 0.9 = 0.81
    // down to 0.9 * 0.5 = 0.45, and entry 9 with 0.45 would be the sixth, so it stays out.
    EXPECT_EQ(keys, (QStringList{keyOf(0), keyOf(5), keyOf(6), keyOf(7), keyOf(8), keyOf(3)}));
    EXPECT_DOUBLE_EQ(rescued[5].score, 0.45);

    // 0.11 is dropped; when everything is, the lexical hits come back as they were, zeros too.
    const QList<RankedHit> weak{{all[0], 0}, {all[1], 0}};
    // A similarity of 0.3 is too low to be rescued, so nothing is left to rank and the fallback
    // returns the lexical list.
    EXPECT_EQ(blended(weak, {{keyOf(3), 0.3}}), weak);
    // 1.1 / 10 is the 0.11 that falls away, leaving only the best hit.
    EXPECT_EQ(scoresOf(blended({{all[0], 10}, {all[1], 1.1}}, {})), QList<double>{1.0});

    // Ten survivors give eight hits.
    QList<RankedHit> ten;
    // Scores 10 to 1 become 1.0 to 0.1, so those from 0.2 up alone are already more than the eight
    // that are returned.
    for (int i = 0; i < 10; ++i) ten.append({all[i], double(10 - i)});
    EXPECT_EQ(blended(ten, {}).size(), 8);
}

TEST_F(SemanticRetrieverTest, ThreeHundredChangedEntriesTakeTwoQuestions)
{
    const QList<Entry> list = entries(300);
    const auto first = scores(list);
    ASSERT_TRUE(first);
    // One question embeds at most 240 entries: seven batches of 32 make 224, and the last takes
    // the 16 that remain.
    EXPECT_EQ(batchSizes(server), (QList<qsizetype>{1, 32, 32, 32, 32, 32, 32, 32, 16}));
    // The other 60 entries have no similarity yet; the question is answered with what is there
    // instead of waiting for all.
    EXPECT_EQ(first->memberCount(), 240);
    EXPECT_EQ(stored().size(), 240);

    const auto second = scores(list);
    ASSERT_TRUE(second);
    // The first question took nine requests, so the second starts at index 9. Its 60 leftovers go
    // out as 32 and 28.
    EXPECT_EQ(batchSizes(server).mid(9), (QList<qsizetype>{1, 32, 28}));
    EXPECT_EQ(second->memberCount(), 300);
    const VectorIndex::Cache cache = stored();
    ASSERT_EQ(cache.size(), 300);
    // Each similarity is the cosine of the question's vector and the entry's.
    const QVector<float> q = fakeVector(u"the question"_s, 4);
    // Entries 0 and 150 were read back from the file and 299 was embedded just now, so both
    // sources are compared with the same formula.
    for (int i : {0, 150, 299}) {
        const QString text = VectorIndex::embeddingText(list[i], 1600);
        EXPECT_EQ(cache.value(list[i].relativePath).hash, VectorIndex::fingerprint(text));
        EXPECT_NEAR(*second->at(i), cosine(q, fakeVector(text, 4)), 1e-12);
        // Lookup by position and by path must agree.
        EXPECT_EQ(second->of(list[i].relativePath), second->at(i));
    }
    EXPECT_FALSE(SemanticRetriever::disabledForSession);

    // All fresh: one call for the question, and the file stays as it is.
    const QFileInfo before(VectorIndex::filePath(root));
    ASSERT_TRUE(scores(list));
    // 9 requests, then 3, then the single question: 13.
    EXPECT_EQ(batchSizes(server).size(), 13);
    // With nothing new to store the file is not written again, so its time stamp holds.
    EXPECT_EQ(QFileInfo(VectorIndex::filePath(root)).lastModified(), before.lastModified());
}

TEST_F(SemanticRetrieverTest, AFailedBatchKeepsWhatCameBefore)
{
    serve(4, /*failAt=*/4);  // the question, two batches, then a failure
    const auto result = scores(entries(100));
    ASSERT_TRUE(result);
    // Two full batches of 32 arrived before the failure, and they are both used and saved. The
    // rest of the 100 have no similarity.
    EXPECT_EQ(result->memberCount(), 64);
    EXPECT_EQ(stored().size(), 64);
    EXPECT_TRUE(SemanticRetriever::disabledForSession);

    // A first batch that fails still writes the file: the record of a note that is gone leaves it.
    SemanticRetriever::disabledForSession = false;
    VectorIndex::Cache cache = stored();
    cache.insert(u"workplace/deleted.md"_s, {u"0000000000000000"_s, 4, {0, 1, 0, 0}});
    // None of these notes exists on disk, so all keys are passed as live; otherwise the save
    // itself would drop the records.
    VectorIndex::save(cache, root, QSet<QString>(cache.keyBegin(), cache.keyEnd()));
    ASSERT_EQ(stored().size(), 65);
    serve(4, /*failAt=*/2);
    const auto failed = scores(entries(100));
    ASSERT_TRUE(failed);
    // The 64 stored vectors still serve although this question added none.
    EXPECT_EQ(failed->memberCount(), 64);
    EXPECT_EQ(stored().size(), 64);
    // Its key is not among the entries asked about and it has no note, so the write that follows
    // the failed batch removes it.
    EXPECT_FALSE(stored().contains(u"workplace/deleted.md"_s));
    EXPECT_TRUE(SemanticRetriever::disabledForSession);
}

TEST_F(SemanticRetrieverTest, ANewDimensionIsEmbeddedAgain)
{
    const QList<Entry> list = entries(3);
    ASSERT_TRUE(scores(list));
    EXPECT_EQ(stored().first().dim, 4);
    serve(8);
    // The texts are unchanged, but records of length 4 cannot be compared with a question of
    // length 8, so all three are sent again.
    const auto wider = scores(list);
    ASSERT_TRUE(wider);
    EXPECT_EQ(batchSizes(server), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(stored().first().dim, 8);

    // An engine that still answers with the old length: stored, but similar by 0.
    server.reset();
    server.on("POST", u"/v1/embeddings"_s, [](const FakeModelServer::Request& r) {
        // The question travels alone in its request, so looking at the first input is enough. It
        // gets 6 numbers and the entries get 2, a mismatch that embedding again cannot cure.
        const bool question = r.json().value(u"input"_s).toArray().first().toString() == u"the question"_s;
        QJsonArray data;
        for (const QJsonValue& text : r.json().value(u"input"_s).toArray()) {
            QJsonArray numbers;
            for (float x : fakeVector(text.toString(), question ? 6 : 2)) numbers.append(double(x));
            data.append(QJsonObject{{u"embedding"_s, numbers}});
        }
        return Response::json(QJsonObject{{u"data"_s, data}});
    });
    const auto mismatched = scores(list);
    ASSERT_TRUE(mismatched);
    // The entry does have a similarity, of 0, and is not treated as missing.
    EXPECT_EQ(mismatched->at(0), 0.0);
    EXPECT_EQ(stored().first().vector.size(), 2);
}

TEST_F(SemanticRetrieverTest, NoQuestionVectorSwitchesOffWithoutTouchingTheFile)
{
    // Content that cannot be parsed, so a read that repaired it or a write that replaced it would
    // show in the comparison below.
    Fixtures::writeFile(VectorIndex::filePath(root), "not json");
    server.reset();
    // The call succeeds, but an empty list of numbers is no vector, and without one for the
    // question nothing can be compared.
    server.on("POST", u"/v1/embeddings"_s, Response::json(QJsonObject{{u"data"_s, QJsonArray{QJsonObject{{u"embedding"_s, QJsonArray{}}}}}}));
    EXPECT_FALSE(scores(entries(2)));
    EXPECT_TRUE(SemanticRetriever::disabledForSession);
    EXPECT_EQ(Fixtures::readFile(VectorIndex::filePath(root)), "not json");
    // No backup either: the unreadable file is moved aside only when a write is due.
    EXPECT_EQ(QDir(root + u"/.plivet"_s).entryList(QDir::Files), QStringList{u"embeddings.json"_s});

    // Cleared so that the check below proves this failure switched it on, and not the one before.
    SemanticRetriever::disabledForSession = false;
    server.reset();
    server.on("POST", u"/v1/embeddings"_s, Response::text("down", 503));
    EXPECT_FALSE(scores(entries(2)));
    EXPECT_TRUE(SemanticRetriever::disabledForSession);

    // A component beyond the float range is no vector either.
    SemanticRetriever::disabledForSession = false;
    server.reset();
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it would become infinite
    // in a vector of floats.
    server.on("POST", u"/v1/embeddings"_s, Response::text(R"({"data":[{"embedding":[1e39,0]}]})", 200, "application/json"));
    EXPECT_FALSE(scores(entries(2)));
    EXPECT_TRUE(SemanticRetriever::disabledForSession);
}

TEST_F(SemanticRetrieverTest, AStopIsNoFailure)
{
    CancelToken stopped;
    stopped.cancel();
    EXPECT_FALSE(scores(entries(40), u"the question"_s, stopped));
    // A token cancelled beforehand stops even the request for the question.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(SemanticRetriever::disabledForSession);

    // Stopped while the first batch is under way: that batch is kept, no other call follows.
    CancelToken cancel;
    // The lambda holds a copy of the token, and cancelling the copy stops the question too, since
    // copies share their state. Request 2 is the first batch.
    serve(4, 0, [cancel](int n) {
        if (n == 2) cancel.cancel();
    });
    EXPECT_FALSE(scores(entries(40), u"the question"_s, cancel));
    // The remaining 8 entries would have been the next batch.
    EXPECT_EQ(batchSizes(server), (QList<qsizetype>{1, 32}));
    // The caller gets no scores after a stop, but the finished batch is saved, so a later question
    // need not embed those 32 again.
    EXPECT_EQ(stored().size(), 32);
    EXPECT_FALSE(SemanticRetriever::disabledForSession);

    // Stopped while the call fails: still no failure of embeddings.
    CancelToken failing;
    // The same request is both cancelled and failed. The stop takes precedence, or a user's cancel
    // would turn embeddings off for the whole session.
    serve(4, 2, [failing](int n) {
        if (n == 2) failing.cancel();
    });
    // Entries from 100 on have no records, so a batch request is certain to follow the question.
    EXPECT_FALSE(scores(entries(40, 100), u"the question"_s, failing));
    EXPECT_FALSE(SemanticRetriever::disabledForSession);
}

TEST_F(SemanticRetrieverTest, ANonFiniteVectorIsNoEmbedding)
{
    // The engine gives one text an infinite component: that entry gets no record.
    const QList<Entry> list = entries(3);
    // The server knows the entry by the exact text that is sent for embedding, so this has to be
    // built with the same limit of 1600.
    const QString poisoned = VectorIndex::embeddingText(list[1], 1600);
    server.reset();
    server.on("POST", u"/v1/embeddings"_s, [&](const FakeModelServer::Request& r) {
        QStringList items;
        for (const QJsonValue& text : r.json().value(u"input"_s).toArray()) {
            QStringList numbers;
            for (float x : fakeVector(text.toString(), 4)) numbers.append(QString::number(double(x)));
            // Only the value is replaced and the length stays 4, so a check of the length would
            // not catch it.
            if (text.toString() == poisoned) numbers[0] = u"1e39"_s;
            items.append(u"{\"embedding\":["_s + numbers.join(u',') + u"]}"_s);
        }
        return Response::text((u"{\"data\":["_s + items.join(u',') + u"]}"_s).toUtf8(), 200, "application/json");
    });
    const auto result = scores(list);
    ASSERT_TRUE(result);
    // No similarity at all, and not 0: the entry can be tried again by a later question.
    EXPECT_FALSE(result->at(1));
    // One bad vector does not cost its neighbours in the same batch theirs.
    EXPECT_TRUE(result->at(0) && result->at(2));
    EXPECT_FALSE(stored().contains(list[1].relativePath));

    // Records in the file with a component beyond the float range are embedded again.
    serve(4);
    QByteArray file = Fixtures::readFile(VectorIndex::filePath(root));
    // Puts the oversized number in front of each stored vector. The two spoiled records and the
    // entry that never had one make the batch of three below.
    file.replace("\"vector\":[", "\"vector\":[1e39,");
    AtomicFile::write(VectorIndex::filePath(root), file);
    const auto again = scores(list);
    ASSERT_TRUE(again);
    EXPECT_EQ(batchSizes(server), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(again->memberCount(), 3);
}

TEST_F(SemanticRetrieverTest, ASaveKeepsTheEmbeddingsOfFilesOutOfScope)
{
    // Three notes on disk and their records; then a question over one of them only.
    const QList<Entry> list = entries(3);
    // Notes on disk are what keeps a record alive when its entry is not part of the question.
    for (const Entry& e : list) Fixtures::writeFile(VaultPaths::join(root, e.relativePath), "note");
    VectorIndex::Cache cache;
    for (const Entry& e : list) cache.insert(e.relativePath, {u"0000000000000000"_s, 4, {1, 0, 0, 0}});
    cache.insert(u"workplace/deleted.md"_s, {u"0000000000000000"_s, 4, {0, 1, 0, 0}});
    // No key is declared live here, so only the presence of a note decides: three records stay and
    // the fourth goes.
    VectorIndex::save(cache, root, {});
    EXPECT_EQ(stored().size(), 3);  // the record of the deleted note is gone already
    // Brings the local copy in line with the file, so that it can serve as the expected value
    // below.
    cache.remove(u"workplace/deleted.md"_s);

    // The stored hash does not match the entry's text, so this one is embedded again, and the save
    // has to merge its record with those of the two notes not asked about.
    ASSERT_TRUE(scores({list[0]}));
    const VectorIndex::Cache after = stored();
    EXPECT_EQ(after.keys(), (QStringList{list[0].relativePath, list[1].relativePath, list[2].relativePath}));
    EXPECT_EQ(after.value(list[0].relativePath).hash, VectorIndex::fingerprint(VectorIndex::embeddingText(list[0], 1600)));
    // The whole record is compared: a stale hash outside the question is left as it is.
    EXPECT_EQ(after.value(list[1].relativePath), cache.value(list[1].relativePath));

    // Gone notes lose their records at the next write, live keys keep theirs without a note.
    QFile::remove(VaultPaths::join(root, list[2].relativePath));
    // Without a record it needs embedding, and that is what triggers the write; list[0] alone is
    // fresh by now and would leave the file untouched.
    const Entry noNote = entry(7);
    ASSERT_TRUE(scores({list[0], noNote}));
    EXPECT_EQ(stored().keys(), (QStringList{list[0].relativePath, list[1].relativePath, noNote.relativePath}));
}

TEST_F(SemanticRetrieverTest, AnUndecodableFileIsMovedAsideBeforeTheWrite)
{
    // This is valid JSON, but the record has no vector, so the file as a whole does not decode.
    Fixtures::writeFile(VectorIndex::filePath(root), R"({"workplace/a.md":{"hash":"x","dim":1}})");
    ASSERT_TRUE(scores(entries(2)));
    // The new file holds the two entries only; nothing is salvaged from the old one.
    EXPECT_EQ(stored().size(), 2);
    const QStringList aside = QDir(root + u"/.plivet"_s).entryList({u"embeddings.json.*.bak"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The backup holds the old bytes unchanged.
    EXPECT_EQ(Fixtures::readFile(root + u"/.plivet/"_s + aside.first()), R"({"workplace/a.md":{"hash":"x","dim":1}})");
}

TEST_F(SemanticRetrieverTest, AnEditedFileIsReadByTheNextQuestion)
{
    const QList<Entry> list = entries(2);
    ASSERT_TRUE(scores(list));
    const auto first = scores(list);  // all fresh: the walk of this list is kept
    ASSERT_TRUE(first);
    // Someone rewrites the first record with the question's own vector: similarity 1.
    VectorIndex::Cache cache = stored();
    // The hash stays, so the record still counts as fresh and its new vector is used instead of
    // being embedded over.
    cache[list[0].relativePath].vector = fakeVector(u"the question"_s, 4);
    // Both keys are passed as live because neither entry has a note on disk.
    VectorIndex::save(cache, root, {list[0].relativePath, list[1].relativePath});
    const auto second = scores(list);
    ASSERT_TRUE(second);
    // A result kept from the previous question would still give the old similarity here.
    EXPECT_NEAR(*second->at(0), 1.0, 1e-12);
    EXPECT_EQ(second->at(1), first->at(1));
    EXPECT_EQ(batchSizes(server).size(), 4);  // three questions, one batch
}

}  // namespace
