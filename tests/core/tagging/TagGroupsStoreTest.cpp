/*
 * Checks the JSON form of tag groups and how their store loads and saves them per workspace.
 * Record tests call encodeList and decodeList directly; file tests write bytes, bind a store to a
 * root, and then compare groups() with what is on disk. A store reads on bind to a different root
 * and writes on save, so a test that wants a file loaded has to put it there before that bind.
 */
#include "tagging/TagGroupsStore.h"

#include "Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QUuid kId = QUuid::fromString(u("9a8b7c6d-5e4f-4a3b-9c2d-1e0f00112233"));
const char* kIdUpper = "9A8B7C6D-5E4F-4A3B-9C2D-1E0F00112233";

// Without an explicit id each call makes a new one, so groups meant to compare equal must be given
// kId.
TagGroup group(const QString& name, const QStringList& tags, bool enabled = true, QUuid id = QUuid::createUuid())
{
    TagGroup g;
    g.id = id;
    g.name = name;
    g.tags = tags;
    g.enabled = enabled;
    return g;
}

// The name, tags and flag are pasted in as raw JSON, so a string has to bring its own quotes. That
// lets the bad cases pass null or 1 where another type belongs.
QByteArray element(const char* name, const char* tags, const char* enabled = "true")
{
    return QByteArray("{\"id\":\"") + kIdUpper + "\",\"name\":" + name + ",\"tags\":" + tags + ",\"enabled\":" + enabled + "}";
}

class TagGroupsFiles : public ::testing::Test {
protected:
    // Declared ahead of the paths because they are built from it during construction.
    QTemporaryDir dir;
    QString root = dir.path() + u("/ws");
    QString other = dir.path() + u("/other");

    // Both workspaces get an empty hidden folder, so the tests that need one missing have to
    // remove it themselves.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root + u("/.plivet")));
        ASSERT_TRUE(QDir().mkpath(other + u("/.plivet")));
    }
    static void put(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(Fixtures::writeFile(path, bytes)); }
};

TEST(TagGroupRecord, NewGroupDefaultsAndEquality)
{
    const TagGroup g;
    EXPECT_FALSE(g.id.isNull());
    EXPECT_TRUE(g.name.isEmpty());
    EXPECT_TRUE(g.tags.isEmpty());
    EXPECT_TRUE(g.enabled);
    const TagGroup a = group(u("Paperwork"), {u("to reimburse"), u("reimbursed")}, true, kId);
    EXPECT_EQ(a, group(u("Paperwork"), {u("to reimburse"), u("reimbursed")}, true, kId));
    // A trailing blank counts: names are compared as they stand, without trimming.
    EXPECT_NE(a, group(u("Paperwork "), {u("to reimburse"), u("reimbursed")}, true, kId));
    EXPECT_NE(a, group(u("Paperwork"), {u("reimbursed"), u("to reimburse")}, true, kId));
    EXPECT_NE(a, group(u("Paperwork"), {u("to reimburse"), u("reimbursed")}, false, kId));
}

TEST(TagGroupRecord, EncodesCompactWithUpperCaseIdAndKeysInOrder)
{
    // The comparison covers every byte, so key order, escaped slash and the absence of blanks are
    // all part of the format.
    EXPECT_EQ(TagGroup::encodeList({group(u("Paper/work"), {u("to reimburse"), u("archived")}, false, kId)}),
              QByteArray("[{\"id\":\"") + kIdUpper +
                  "\",\"name\":\"Paper\\/work\",\"tags\":[\"to reimburse\",\"archived\"],\"enabled\":false}]");
    EXPECT_EQ(TagGroup::encodeList({}), QByteArray("[]"));
}

TEST(TagGroupRecord, ReadsEmptyNameAnyKeyOrderAndLowerCaseId)
{
    // An empty name is allowed, unlike a missing or null one, which the next test expects to fail.
    // The unknown key "more" is passed over.
    const auto groups = TagGroup::decodeList(
        "[{\"tags\":[\"a\\/b\",\"c\"],\"enabled\":false,\"name\":\"\",\"more\":null,\"id\":\"9a8b7c6d-5e4f-4a3b-9c2d-1e0f00112233\"}]");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1);
    EXPECT_EQ(groups->at(0), group(QString(), {u("a/b"), u("c")}, false, kId));
}

TEST(TagGroupRecord, OneBadElementFailsTheWholeList)
{
    const QByteArray good = element("\"States\"", "[\"a\",\"b\"]");
    // Each entry spoils one field and is put behind a good element, so a decoder that merely
    // skipped bad entries would be caught. The short id has 11 digits in its last block instead of
    // 12.
    const struct {
        const char* what;
        QByteArray second;
    } cases[] = {
        {"name missing", QByteArray("{\"id\":\"") + kIdUpper + "\",\"tags\":[],\"enabled\":true}"},
        {"tags missing", QByteArray("{\"id\":\"") + kIdUpper + "\",\"name\":\"\",\"enabled\":true}"},
        {"enabled missing", QByteArray("{\"id\":\"") + kIdUpper + "\",\"name\":\"\",\"tags\":[]}"},
        {"id missing", "{\"name\":\"\",\"tags\":[],\"enabled\":true}"},
        {"name null", element("null", "[]")},
        {"tags with a number", element("\"\"", "[\"a\",2]")},
        {"enabled as number", element("\"\"", "[]", "1")},
        {"id too short", "{\"id\":\"9A8B7C6D-5E4F-4A3B-9C2D-1E0F0011223\",\"name\":\"\",\"tags\":[],\"enabled\":true}"},
    };
    ASSERT_TRUE(TagGroup::decodeList("[" + good + "]"));
    for (const auto& c : cases) EXPECT_FALSE(TagGroup::decodeList("[" + good + "," + c.second + "]")) << c.what;
    // Valid JSON, yet not an array, so it fails and does not count as an empty list.
    EXPECT_FALSE(TagGroup::decodeList("null"));
}

TEST_F(TagGroupsFiles, MissingFileGivesNoGroups)
{
    TagGroupsStore store;
    store.bind(root);
    EXPECT_TRUE(store.groups().isEmpty());
}

TEST_F(TagGroupsFiles, ADisabledGroupRoundTripsUnchanged)
{
    // Laid out just as the encoder writes it, so loading and saving without an edit must give back
    // the same bytes.
    const QByteArray bytes = "[" + element("\"States\"", "[\"to reimburse\",\"reimbursed\",\"archived\"]", "false") + "]";
    put(TagGroupsStore::filePath(root), bytes);
    TagGroupsStore store;
    QSignalSpy changed(&store, &TagGroupsStore::groupsChanged);
    store.bind(root);
    ASSERT_EQ(store.groups().size(), 1);
    EXPECT_FALSE(store.groups().at(0).enabled);
    EXPECT_EQ(changed.count(), 1);
    store.save();
    EXPECT_EQ(Fixtures::readFile(TagGroupsStore::filePath(root)), bytes);
}

TEST_F(TagGroupsFiles, AGroupWithoutNameGivesNoGroups)
{
    // The first group is complete but is dropped along with the second: loading is all or nothing.
    put(TagGroupsStore::filePath(root),
        "[" + element("\"A\"", "[\"a\",\"b\"]") + ",{\"id\":\"" + kIdUpper + "\",\"tags\":[\"c\",\"d\"],\"enabled\":true}]");
    TagGroupsStore store;
    store.bind(root);
    EXPECT_TRUE(store.groups().isEmpty());
}

TEST_F(TagGroupsFiles, SameRootDoesNotReloadAnotherRootAndBackDoes)
{
    TagGroupsStore store;
    store.bind(root);
    put(TagGroupsStore::filePath(root), "[" + element("\"\"", "[\"a\",\"b\"]") + "]");
    // The root is unchanged, so the file written since the first bind goes unnoticed.
    store.bind(root);
    EXPECT_TRUE(store.groups().isEmpty());
    // Binding elsewhere in between makes the next bind a real change of root, which loads the
    // file.
    store.bind(other);
    store.bind(root);
    ASSERT_EQ(store.groups().size(), 1);
    EXPECT_EQ(store.groups().at(0).tags, (QStringList{u("a"), u("b")}));
}

TEST_F(TagGroupsFiles, SaveWritesTheListAndNothingWithoutTheHiddenFolder)
{
    TagGroupsStore store;
    store.bind(root);
    // The generated ids are fixed once the list exists, so encoding it again below gives the bytes
    // that were saved.
    const QList<TagGroup> groups{group(u("Status"), {u("open"), u("done")}), group(QString(), {u("x"), u("y")}, false)};
    store.setGroups(groups);
    store.save();
    const QByteArray written = Fixtures::readFile(TagGroupsStore::filePath(root));
    EXPECT_EQ(written, TagGroup::encodeList(groups));
    EXPECT_FALSE(written.contains('\n'));

    QDir(other + u("/.plivet")).removeRecursively();
    store.bind(other);
    store.setGroups(groups);
    store.save();
    // Saving must not bring the removed folder back, and the list in memory has to outlive the
    // skipped write.
    EXPECT_FALSE(QFileInfo::exists(other + u("/.plivet")));
    EXPECT_EQ(store.groups(), groups);
}

TEST_F(TagGroupsFiles, SaveBeforeAnyBindWritesNothing)
{
    TagGroupsStore store;
    store.setGroups({group(u("g"), {u("a"), u("b")})});
    store.save();
    EXPECT_FALSE(QFileInfo::exists(TagGroupsStore::filePath(root)));
}

// Smart rules have a legacy file in the root that bind takes over; groups have none, so a file of
// this name there is left as it is and nothing is loaded from it.
TEST_F(TagGroupsFiles, ARootLevelFileIsNeitherReadNorMoved)
{
    const QByteArray bytes = "[" + element("\"A\"", "[\"a\",\"b\"]") + "]";
    put(root + u("/tag_groups.json"), bytes);
    TagGroupsStore store;
    store.bind(root);
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_EQ(Fixtures::readFile(root + u("/tag_groups.json")), bytes);
    EXPECT_FALSE(QFileInfo::exists(TagGroupsStore::filePath(root)));
}

TEST_F(TagGroupsFiles, AnUnreadableFileIsKeptAsideOnSave)
{
    // Cut off inside the first object, so no group can be decoded.
    put(TagGroupsStore::filePath(root), "[{");
    TagGroupsStore store;
    store.bind(root);
    EXPECT_TRUE(store.groups().isEmpty());
    // Nothing was set, so the empty list left by the failed load is what gets written. Without the
    // backup this save would wipe out the broken file's content.
    store.save();
    EXPECT_EQ(Fixtures::readFile(TagGroupsStore::filePath(root)), QByteArray("[]"));
    const QStringList aside = QDir(root + u("/.plivet")).entryList({u("tag_groups.json.*.bak")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/.plivet/") + aside.first()), QByteArray("[{"));
}

}  // namespace
