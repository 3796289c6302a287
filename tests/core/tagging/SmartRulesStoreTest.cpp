/*
 * Pins down how smart rules are coded as JSON and how the store keeps them in a workspace. The
 * record tests pass lists straight through encodeList and decodeList. The SmartRulesFiles tests
 * put bytes on disk first, then bind a store to a root and check both rules() and the files left
 * behind. The order of calls carries meaning: bind reads the file of the root it is given,
 * setRules replaces the list, and save writes that list for the root bound last.
 */
#include "tagging/SmartRulesStore.h"

#include "Fixtures.h"
#include "foundation/WorkspaceGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Decoding as UTF-8 does not depend on the locale, so the Japanese tag in the round trip arrives
// as the same characters everywhere.
QString u(const char* s) { return QString::fromUtf8(s); }

// Written in lower case here, but QUuid holds a value and not a spelling, so it equals an id read
// from either case.
const QUuid kId = QUuid::fromString(u("0b3c5d7e-1f2a-4b6c-8d9e-aabbccddeeff"));
// The same id in the spelling that the encoder has to write.
const char* kIdUpper = "0B3C5D7E-1F2A-4B6C-8D9E-AABBCCDDEEFF";

// The default id is made anew for each call, so two rules built from the same texts are still
// unequal. Pass kId wherever a rule is compared with one built elsewhere.
SmartRule rule(const QStringList& required, const QStringList& add, bool enabled = true, QUuid id = QUuid::createUuid())
{
    SmartRule r;
    r.id = id;
    r.requiredTags = required;
    r.addTags = add;
    r.enabled = enabled;
    return r;
}

// Gives each test its own temporary folder with two workspaces, so a store can switch from one to
// the other and back. The folder goes away with the fixture.
class SmartRulesFiles : public ::testing::Test {
protected:
    // Has to be declared before the two paths, whose initialisers call dir.path(); members are
    // initialised in order of declaration.
    QTemporaryDir dir;
    QString root = dir.path() + u("/ws");
    QString other = dir.path() + u("/other");

    // Makes the hidden folders but no rules file, so a test starts with nothing to load unless it
    // puts a file there. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root + u("/.plivet")));
        ASSERT_TRUE(QDir().mkpath(other + u("/.plivet")));
    }
    // The assertion needs a function returning void, and a failure leaves only this helper: the
    // calling test is marked failed but runs on.
    static void put(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(Fixtures::writeFile(path, bytes)); }
    // Builds the file by hand instead of through encodeList, so loading is checked independently
    // of the encoder and the id can come in either case. The tag goes in unescaped and must hold
    // no quote or backslash.
    static QByteArray one(const char* id, const char* tag)
    {
        return QByteArray("[{\"id\":\"") + id + "\",\"requiredTags\":[\"" + tag + "\"],\"addTags\":[\"x\"],\"enabled\":true}]";
    }
};

TEST(SmartRuleRecord, NewRuleDefaults)
{
    const SmartRule a;
    const SmartRule b;
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.requiredTags.isEmpty());
    EXPECT_TRUE(a.addTags.isEmpty());
    EXPECT_TRUE(a.enabled);
}

TEST(SmartRuleRecord, EqualityComparesEveryFieldInOrder)
{
    const SmartRule a = rule({u("a"), u("b")}, {u("c")}, true, kId);
    EXPECT_EQ(a, rule({u("a"), u("b")}, {u("c")}, true, kId));
    EXPECT_NE(a, rule({u("b"), u("a")}, {u("c")}, true, kId));  // order matters
    EXPECT_NE(a, rule({u("A"), u("b")}, {u("c")}, true, kId));  // exact texts
    EXPECT_NE(a, rule({u("a"), u("b")}, {u("c")}, false, kId));
    // Same texts and flag, but without kId the rule gets a fresh id, and that alone makes it
    // differ.
    EXPECT_NE(a, rule({u("a"), u("b")}, {u("c")}, true));
}

TEST(SmartRuleRecord, EncodesCompactWithUpperCaseIdAndKeysInOrder)
{
    const QByteArray bytes = SmartRule::encodeList({rule({u("invoice"), u("2026/Q1")}, {u("to reimburse")}, false, kId)});
    // Comparing all the bytes fixes the layout: no blanks, the slash escaped as \/, and id,
    // requiredTags, addTags, enabled in that order. Keys sorted by name would put addTags first
    // and fail here.
    EXPECT_EQ(bytes, QByteArray("[{\"id\":\"") + kIdUpper +
                         "\",\"requiredTags\":[\"invoice\",\"2026\\/Q1\"],\"addTags\":[\"to reimburse\"],\"enabled\":false}]");
    EXPECT_EQ(SmartRule::encodeList({}), QByteArray("[]"));
}

TEST(SmartRuleRecord, RoundTripKeepsOrderSpellingAndDuplicates)
{
    // Tags that differ only in case, a repeated tag and empty lists must all survive, so neither
    // direction may tidy the lists.
    const QList<SmartRule> rules{rule({u("Rechnung"), u("rechnung"), u("請求書")}, {u("erstatten")}, true),
                                 rule({u("a")}, {}, false), rule({}, {u("b"), u("b")})};
    // A failed decode holds no value and so cannot equal the list; no separate check is needed.
    EXPECT_EQ(SmartRule::decodeList(SmartRule::encodeList(rules)), rules);
}

TEST(SmartRuleRecord, ReadsAnyKeyOrderUnknownKeysPlainSlashAndLowerCaseId)
{
    // One tag has a plain slash and the other an escaped one; both must decode to a simple slash.
    // The extra object is skipped, not treated as an error.
    const auto rules = SmartRule::decodeList(
        "[ {\"enabled\": true, \"extra\": {\"x\": 1}, \"addTags\": [\"a/b\"], \"requiredTags\": [\"c\\/d\"],"
        " \"id\": \"0b3c5d7e-1f2a-4b6c-8d9e-aabbccddeeff\"} ]");
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 1);
    EXPECT_EQ(rules->at(0), rule({u("c/d")}, {u("a/b")}, true, kId));
    // The id came in lower case, so encoding again also changes its spelling to upper case.
    EXPECT_TRUE(SmartRule::encodeList(*rules).contains(kIdUpper));
}

TEST(SmartRuleRecord, OneBadElementFailsTheWholeList)
{
    const QByteArray good = QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[\"a\"],\"addTags\":[\"b\"],\"enabled\":true}";
    // Each second element breaks one rule of the format. QUuid::fromString accepts an id in
    // braces, so the decoder has to be stricter than that call.
    const struct {
        const char* what;
        QByteArray second;
    } cases[] = {
        {"enabled missing", QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[],\"addTags\":[]}"},
        {"addTags missing", QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[],\"enabled\":true}"},
        {"enabled as text", QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[],\"addTags\":[],\"enabled\":\"true\"}"},
        {"a number among the tags", QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[1],\"addTags\":[],\"enabled\":true}"},
        {"tags as one string", QByteArray("{\"id\":\"") + kIdUpper + "\",\"requiredTags\":\"a\",\"addTags\":[],\"enabled\":true}"},
        {"id in braces", QByteArray("{\"id\":\"{") + kIdUpper + "}\",\"requiredTags\":[],\"addTags\":[],\"enabled\":true}"},
        {"id without hyphens", "{\"id\":\"0B3C5D7E1F2A4B6C8D9EAABBCCDDEEFF\",\"requiredTags\":[],\"addTags\":[],\"enabled\":true}"},
        {"id not hexadecimal", "{\"id\":\"0B3C5D7E-1F2A-4B6C-8D9E-AABBCCDDEEFG\",\"requiredTags\":[],\"addTags\":[],\"enabled\":true}"},
        {"id as number", "{\"id\":7,\"requiredTags\":[],\"addTags\":[],\"enabled\":true}"},
        {"element not an object", "[]"},
    };
    // Shows that the first element decodes alone, so the failures below come from what is added
    // after it.
    ASSERT_TRUE(SmartRule::decodeList("[" + good + "]"));
    for (const auto& c : cases) {
        EXPECT_FALSE(SmartRule::decodeList("[" + good + "," + c.second + "]")) << c.what;
    }
    // The outermost value must be a complete array: an object, an array cut short and empty input
    // all fail.
    EXPECT_FALSE(SmartRule::decodeList("{}"));
    EXPECT_FALSE(SmartRule::decodeList("[" + good));
    EXPECT_FALSE(SmartRule::decodeList(""));
}

TEST_F(SmartRulesFiles, MissingFileOrEmptyArrayGivesNoRules)
{
    SmartRulesStore store;
    store.bind(root);
    EXPECT_TRUE(store.rules().isEmpty());
    // Has to be on disk before the next bind, which is when it gets read.
    put(SmartRulesStore::filePath(other), "[]");
    store.bind(other);
    EXPECT_TRUE(store.rules().isEmpty());
}

TEST_F(SmartRulesFiles, UnreadableFileGivesNoRulesAndStaysUntilSave)
{
    // Valid JSON, but the rule has no "enabled", so the whole list fails to decode.
    const QByteArray broken = QByteArray("[{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[\"a\"],\"addTags\":[\"b\"]}]";
    put(SmartRulesStore::filePath(root), broken);
    SmartRulesStore store;
    store.bind(root);
    EXPECT_TRUE(store.rules().isEmpty());
    // Binding must leave the bytes alone, since they may be the only copy of the user's rules.
    EXPECT_EQ(Fixtures::readFile(SmartRulesStore::filePath(root)), broken);

    // Saving keeps the unreadable file aside rather than replacing it.
    store.setRules({rule({u("a")}, {u("b")}, true, kId)});
    store.save();
    EXPECT_EQ(SmartRule::decodeList(Fixtures::readFile(SmartRulesStore::filePath(root))), store.rules());
    // The middle of the backup name varies, hence the wildcard.
    const QStringList aside = QDir(root + u("/.plivet")).entryList({u("smart_rules.json.*.bak")}, QDir::Files);
    // Exactly one backup is expected, and stopping here otherwise keeps first() from being called
    // on an empty list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/.plivet/") + aside.first()), broken);
}

TEST_F(SmartRulesFiles, BindLoadsAndSaveWritesOneCompactLine)
{
    put(SmartRulesStore::filePath(root), one("0b3c5d7e-1f2a-4b6c-8d9e-aabbccddeeff", "invoice"));
    SmartRulesStore store;
    // Connected before bind, or the signal sent while loading would be missed.
    QSignalSpy changed(&store, &SmartRulesStore::rulesChanged);
    store.bind(root);
    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0), rule({u("invoice")}, {u("x")}, true, kId));
    EXPECT_EQ(changed.count(), 1);

    store.setRules(store.rules() << rule({u("a")}, {u("b")}, false));
    store.save();
    const QByteArray written = Fixtures::readFile(SmartRulesStore::filePath(root));
    EXPECT_FALSE(written.contains('\n'));
    // The file held this id in lower case; saving has rewritten it in upper case, with the loaded
    // rule still in first place.
    EXPECT_TRUE(written.startsWith(QByteArray("[{\"id\":\"") + kIdUpper + "\",\"requiredTags\":[\"invoice\"]"));
    EXPECT_EQ(SmartRule::decodeList(written), store.rules());
    EXPECT_EQ(written, SmartRule::encodeList(store.rules()));
}

TEST_F(SmartRulesFiles, SavingAnEmptyListWritesAnEmptyArray)
{
    // Starting from a file with one rule shows that the empty list really replaces it.
    put(SmartRulesStore::filePath(root), one(kIdUpper, "a"));
    SmartRulesStore store;
    store.bind(root);
    store.setRules({});
    store.save();
    EXPECT_EQ(Fixtures::readFile(SmartRulesStore::filePath(root)), QByteArray("[]"));
}

TEST_F(SmartRulesFiles, SameRootDoesNotReloadAnotherRootAndBackDoes)
{
    SmartRulesStore store;
    store.bind(root);
    // Written after the first bind, so the store can learn of this rule only by reading the file
    // again.
    put(SmartRulesStore::filePath(root), one(kIdUpper, "later"));
    QSignalSpy changed(&store, &SmartRulesStore::rulesChanged);
    store.bind(root);
    EXPECT_TRUE(store.rules().isEmpty());
    EXPECT_EQ(changed.count(), 0);

    store.bind(other);
    EXPECT_TRUE(store.rules().isEmpty());
    // Leaving the root and coming back does read again, and now the later rule turns up.
    store.bind(root);
    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0).requiredTags, QStringList{u("later")});
}

TEST_F(SmartRulesFiles, LegacyFileMovesIntoTheHiddenFolder)
{
    QDir(root + u("/.plivet")).removeRecursively();  // the move creates the folder
    put(SmartRulesStore::legacyFilePath(root), one(kIdUpper, "legacy"));
    // Without ".plivet" the file is the user's until they agree to have the folder organised.
    WorkspaceGate::shared().agree(root);
    // The agreement above has to come before bind, as it is bind that moves the file.
    SmartRulesStore store;
    store.bind(root);
    EXPECT_FALSE(QFileInfo::exists(SmartRulesStore::legacyFilePath(root)));
    EXPECT_EQ(Fixtures::readFile(SmartRulesStore::filePath(root)), one(kIdUpper, "legacy"));
    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0).requiredTags, QStringList{u("legacy")});
}

// With both files present the rules come from the legacy one, and the root no longer holds it
// afterwards. SetUp has already made the hidden folder, so this test asks for no agreement.
TEST_F(SmartRulesFiles, LegacyFileWinsOverTheHiddenOne)
{
    put(SmartRulesStore::filePath(root), one(kIdUpper, "hidden"));
    put(SmartRulesStore::legacyFilePath(root), one(kIdUpper, "legacy"));
    SmartRulesStore store;
    store.bind(root);
    EXPECT_FALSE(QFileInfo::exists(SmartRulesStore::legacyFilePath(root)));
    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0).requiredTags, QStringList{u("legacy")});
}

TEST_F(SmartRulesFiles, ALegacyFileThatCannotBeReadLosesNoRules)
{
    put(SmartRulesStore::filePath(root), one(kIdUpper, "hidden"));
    // A folder under the legacy name passes a check for existence but cannot be read. Letting it
    // win on existence alone would lose the hidden file's rules.
    ASSERT_TRUE(QDir().mkpath(SmartRulesStore::legacyFilePath(root)));  // there, but no file to read
    SmartRulesStore store;
    store.bind(root);
    EXPECT_TRUE(QFileInfo(SmartRulesStore::legacyFilePath(root)).isDir());
    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0).requiredTags, QStringList{u("hidden")});
}

TEST_F(SmartRulesFiles, ALegacyFileThatCannotBeWrittenStaysInTheRoot)
{
    QDir(root + u("/.plivet")).removeRecursively();
    // A plain file under this name leaves no folder to move into and blocks making one.
    put(root + u("/.plivet"), "not a folder");
    put(SmartRulesStore::legacyFilePath(root), one(kIdUpper, "legacy"));
    SmartRulesStore store;
    store.bind(root);
    EXPECT_TRUE(store.rules().isEmpty());
    // A move that cannot be completed must not remove the source.
    EXPECT_EQ(Fixtures::readFile(SmartRulesStore::legacyFilePath(root)), one(kIdUpper, "legacy"));
}

TEST_F(SmartRulesFiles, WithoutTheHiddenFolderSaveWritesNothingAndKeepsTheList)
{
    QDir(root + u("/.plivet")).removeRecursively();
    SmartRulesStore store;
    store.bind(root);
    const QList<SmartRule> rules{rule({u("a")}, {u("b")})};
    store.setRules(rules);
    store.save();
    // Saving does not create the hidden folder; the list stays in memory, so the user's edit is
    // still there.
    EXPECT_FALSE(QFileInfo::exists(root + u("/.plivet")));
    EXPECT_EQ(store.rules(), rules);
}

TEST_F(SmartRulesFiles, SaveBeforeAnyBindWritesNothing)
{
    SmartRulesStore store;
    store.setRules({rule({u("a")}, {u("b")})});
    store.save();
    EXPECT_EQ(store.rules().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(SmartRulesStore::filePath(root)));
}

TEST_F(SmartRulesFiles, AHiddenFolderLinkedOutOfTheWorkspaceIsNotWritten)
{
    const QString outside = dir.path() + u("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The real folder must go first, because a link cannot be made over an existing name.
    QDir(root + u("/.plivet")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, root + u("/.plivet")));
    SmartRulesStore store;
    store.bind(root);
    store.setRules({rule({u("a")}, {u("b")})});
    store.save();
    // The link leads to an existing folder, so checking only that ".plivet" exists would let the
    // rules land outside the workspace.
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST(SmartRulesShared, OneStore)
{
    EXPECT_EQ(&SmartRulesStore::shared(), &SmartRulesStore::shared());
}

}  // namespace
