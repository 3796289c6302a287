/*
 * Exercises the store that keeps references by file id in one JSON file per workspace, both
 * through its lookups and through the bytes on disk. Tests either save and compare the file, or
 * put hand-made bytes in place first and see what a lookup makes of them. The store answers from
 * memory while a workspace stays open, so bytes put there after its first lookup go unnoticed.
 * Damage found while loading lands in the shared FileDamageReports, which the damage tests empty
 * with take() before the step they check.
 */
#include "citations/ReferenceStore.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "ReferenceTesting.h"

#include "foundation/FileDamage.h"
#include "vault/VaultFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Keep the fields in step with recordJson(), which spells out the bytes expected for the same
// title.
Reference record(const char* title)
{
    Reference r;
    r.authors = {u("Alice Moreau")};
    r.title = u(title);
    r.doi = u("10.5555/x");
    r.provenance = u("DOI");
    return r;
}

// The lookups in these tests need nothing but the id.
VaultFile fileWithId(qint64 id)
{
    VaultFile f;
    f.id = id;
    return f;
}

// The bytes expected for record(title): fixed member order, no blanks, and the slash of the DOI
// escaped. The title is spliced in as it is, so it must hold nothing that JSON would escape.
QByteArray recordJson(const char* title)
{
    return QByteArray(R"({"authors":["Alice Moreau"],"title":")") + title +
           R"(","venue":"","year":"","volume":"","issue":"","pages":"","publisher":"","doi":"10.5555\/x","provenance":"DOI"})";
}

// Each test works in workspaces of its own, so the one store's cache always loads afresh.
class References : public ::testing::Test {
protected:
    // Must be declared before the two paths, whose initialisers call it.
    QTemporaryDir dir;
    QString root = dir.filePath(u("ws"));
    QString other = dir.filePath(u("other"));
    ReferenceStore& store = ReferenceStore::shared();

    // The store does not create the workplace folder itself; without this step its saves would
    // stay in memory and the file checks would fail.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root + u("/workplace")));
        ASSERT_TRUE(QDir().mkpath(other + u("/workplace")));
    }
    // Writes past the store, so a lookup sees the bytes only if the workspace is not already the
    // cached one. A failed write marks the test as failed but leaves just this helper; the test
    // goes on.
    static void put(const QString& workspace, const QByteArray& bytes)
    {
        ASSERT_TRUE(Fixtures::writeFile(ReferenceStore::filePath(workspace), bytes));
    }
    static QByteArray stored(const QString& workspace) { return Fixtures::readFile(ReferenceStore::filePath(workspace)); }
};

TEST_F(References, FirstSaveCreatesTheFileWithOneCompactMember)
{
    // A lookup in a workspace without a file finds nothing and creates nothing.
    EXPECT_FALSE(store.reference(fileWithId(7), root));
    EXPECT_FALSE(QFile::exists(ReferenceStore::filePath(root)));
    store.save(record("Tides"), 7, root);
    EXPECT_EQ(stored(root), "{\"7\":" + recordJson("Tides") + "}");
    EXPECT_EQ(store.reference(fileWithId(7), root), record("Tides"));
}

TEST_F(References, SaveThenForgetLeavesAnEmptyObject)
{
    store.save(record("Tides"), 7, root);
    store.forget(7, root);
    EXPECT_EQ(stored(root), "{}");
    EXPECT_FALSE(store.reference(fileWithId(7), root));
    // Forgetting what is not there still writes the file.
    QFile::remove(ReferenceStore::filePath(root));
    store.forget(8, root);
    EXPECT_EQ(stored(root), "{}");
}

TEST_F(References, MembersAreWrittenInAscendingIdOrder)
{
    // Saved out of order, and 12 twice: the second save replaces the first. Ids sort as numbers;
    // as text, 12 and 30 would come before 4.
    store.save(record("c"), 30, root);
    store.save(record("a"), 4, root);
    store.save(record("b"), 12, root);
    store.save(record("b2"), 12, root);
    EXPECT_EQ(stored(root), "{\"4\":" + recordJson("a") + ",\"12\":" + recordJson("b2") + ",\"30\":" + recordJson("c") + "}");
}

TEST_F(References, OnlyDecimalMemberNamesAreLoaded)
{
    // A minus sign is accepted, but a leading blank or an exponent is not: the last two names must
    // not turn up as 5 and 100.
    put(root, "{\"abc\":" + recordJson("x") + ",\"12\":" + recordJson("twelve") + ",\"-3\":" + recordJson("minus") +
                  ",\" 5\":" + recordJson("space") + ",\"1e2\":" + recordJson("exp") + "}");
    EXPECT_EQ(store.reference(fileWithId(12), root), record("twelve"));
    EXPECT_EQ(store.reference(fileWithId(-3), root), record("minus"));
    EXPECT_FALSE(store.reference(fileWithId(5), root));
    EXPECT_FALSE(store.reference(fileWithId(100), root));
}

// A record that does not decode hides only itself; the user is told once, and the next write
// keeps the original file aside before it drops that record.
TEST_F(References, ABadRecordAmongThreeLeavesTwoToldAndTheFileKeptAside)
{
    // Two kinds of damage: 13 gets a string where the authors list belongs, and the record under
    // abc lacks its provenance.
    QByteArray badAuthors = recordJson("bad");
    badAuthors.replace(R"(["Alice Moreau"])", R"("Alice Moreau")");
    QByteArray lacking = recordJson("t");
    lacking.replace(",\"provenance\":\"DOI\"", "");
    const QByteArray original = "{\"12\":" + recordJson("twelve") + ",\"13\":" + badAuthors + ",\"14\":" +
                                recordJson("fourteen") + ",\"abc\":" + lacking + "}";
    put(root, original);
    // Drops reports left by earlier steps, so the comparison below sees just this file's damage.
    FileDamageReports::shared().take();

    EXPECT_EQ(store.reference(fileWithId(12), root), record("twelve"));
    EXPECT_FALSE(store.reference(fileWithId(13), root));
    EXPECT_EQ(store.reference(fileWithId(14), root), record("fourteen"));
    // Members that name no file are no references at all: they are not counted.
    const QString shown = QDir::toNativeSeparators(ReferenceStore::filePath(root));
    // One unreadable record out of three: 12, 13 and 14 count, while the damaged one under abc
    // does not.
    EXPECT_EQ(FileDamageReports::shared().take(),
              (QList<FileDamage>{FileDamage{u("cite.unreadablePart"), {shown, u("1"), u("3")}}}));
    // Loading alone leaves the damaged file as it was.
    EXPECT_EQ(stored(root), original);

    store.save(record("fifteen"), 15, root);
    const QStringList aside = QDir(root + u("/workplace")).entryList({u("references.json.*.bak")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/workplace/") + aside[0]), original);
    const auto decoded = ReferenceStore::decode(stored(root));
    ASSERT_TRUE(decoded);
    // The records 12 and 14 that could be read, and the new 15.
    EXPECT_EQ(decoded->size(), 3u);
    EXPECT_TRUE(FileDamageReports::shared().take().isEmpty());
}

TEST_F(References, TheCacheFollowsTheRoot)
{
    put(root, "{\"1\":" + recordJson("first") + "}");
    put(other, "{\"2\":" + recordJson("second") + "}");
    const QByteArray firstBytes = stored(root);

    EXPECT_EQ(store.reference(fileWithId(1), root), record("first"));
    // A hit here would mean that records of the first workspace had been carried over into the
    // second.
    EXPECT_FALSE(store.reference(fileWithId(1), other));
    EXPECT_EQ(store.reference(fileWithId(2), other), record("second"));
    store.save(record("third"), 3, other);
    EXPECT_EQ(stored(other), "{\"2\":" + recordJson("second") + ",\"3\":" + recordJson("third") + "}");
    EXPECT_EQ(stored(root), firstBytes);

    // Back in the first workspace its file is read again; while it stays open, it is not.
    EXPECT_EQ(store.reference(fileWithId(1), root), record("first"));
    EXPECT_FALSE(store.reference(fileWithId(3), root));
    // Replaces the file behind the open cache; the lookup that follows still answers from memory.
    put(root, "{}");
    EXPECT_EQ(store.reference(fileWithId(1), root), record("first"));
}

TEST_F(References, AFileThatDoesNotDecodeIsKeptAsideBeforeTheNextWrite)
{
    put(root, "{\"4\": not json");
    FileDamageReports::shared().take();
    EXPECT_FALSE(store.reference(fileWithId(4), root));
    // With nothing readable at all, the report has a key of its own and names just the path,
    // without counts.
    EXPECT_EQ(FileDamageReports::shared().take(),
              (QList<FileDamage>{
                  FileDamage{u("cite.unreadableFile"), {QDir::toNativeSeparators(ReferenceStore::filePath(root))}}}));
    store.save(record("new"), 5, root);
    EXPECT_EQ(stored(root), "{\"5\":" + recordJson("new") + "}");
    const QStringList aside = QDir(root + u("/workplace")).entryList({u("references.json.*.bak")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/workplace/") + aside[0]), "{\"4\": not json");

    // A file that decodes is simply replaced.
    store.save(record("newer"), 6, root);
    EXPECT_EQ(QDir(root + u("/workplace")).entryList({u("*.bak")}, QDir::Files).size(), 1);
}

TEST_F(References, WithoutTheWorkplaceFolderNothingIsWrittenAndTheChangeStaysInMemory)
{
    // SetUp() prepares the other two workspaces but not this one, which has no workplace folder.
    const QString bare = dir.filePath(u("bare"));
    ASSERT_TRUE(QDir().mkpath(bare));
    store.save(record("kept"), 9, bare);
    EXPECT_FALSE(QFileInfo::exists(bare + u("/workplace")));
    // No file exists to read, so this answer can come from the cache alone.
    EXPECT_EQ(store.reference(fileWithId(9), bare), record("kept"));
}

TEST_F(References, CallsFromManyThreadsNeverLoseASave)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 3; ++i) {
                // Ids never collide: thread 0 uses 0 to 2, thread 7 uses 700 to 702. That makes 8
                // * 3 = 24 records, and a save that overwrote another thread's change would lower
                // the count.
                const qint64 id = t * 100 + i;
                store.save(record("t"), id, root);
                store.reference(fileWithId(id), root);
            }
        });
    }
    // The threads use the fixture through this, so they must end before it does, and before the
    // file is read.
    for (std::thread& t : threads) t.join();
    const auto decoded = ReferenceStore::decode(stored(root));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 24u);
}

}  // namespace
