/*
 * Checks what LabelIndex::rewrite leaves in the "label" folder: index.json, which groups records
 * by tag, and one Markdown page per slug. Some tests compare exact bytes, others switch off bits
 * of the Shortcuts mask and require the same folder contents with and without them. That mask is
 * shared by the whole process, so each helper that changes it sets it back to `all`. The slug and
 * display name rules are tested at the end on their own.
 */
#include "ingest/LabelIndex.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include "foundation/Shortcuts.h"
#include "tagging/PlivetLexicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Fills the fields the index shows. Date, size and hash keep their defaults until a test sets
// them.
VaultFile stored(qint64 id, const QString& filename, const QString& path, const QStringList& tags)
{
    VaultFile f;
    f.id = id;
    f.filename = filename;
    f.filePath = path;
    f.tags = tags;
    return f;
}

// Gives each test an empty root of its own, so the label folder doesn't exist before the first
// rewrite unless the test makes it.
class LabelIndexTest : public ::testing::Test {
protected:
    QString root() const { return dir.path(); }
    // An empty name gives the label folder itself with a trailing slash.
    QString label(const QString& name) const { return dir.filePath(u("label/") + name); }
    QByteArray read(const QString& name) const { return Fixtures::readFile(label(name)); }
    QStringList pages() const
    {
        // The filter matches case and takes files alone, so "upper.MD" and a folder called
        // "folder.md" are not listed as pages.
        return QDir(dir.filePath(u("label"))).entryList({u("*.md")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(LabelIndexTest, IndexBytesWithoutLexicon)
{
    // The second record covers tag cleaning: " cup\n" is trimmed and joins "Cup", the blank tag is
    // dropped and "2023" makes no group. Although two of its tags name the same group, the record
    // is listed there once.
    const QList<VaultFile> files{
        stored(1, u("3fa2b9c1_Trip photo.jpg"), u("vault/2024/05/3fa2b9c1_Trip photo.jpg"), {u("Cup"), u("Beach")}),
        stored(2, u("notahash_x.jpg"), u("vault/2024/05/notahash_x.jpg"), {u(" cup\n"), u("Cup"), u(" "), u("2023")}),
    };
    // With no lexicon the canonical id, description and aliases come out empty, but their keys are
    // still written.
    LabelIndex::rewrite(root(), files, nullptr);

    // Keys sorted at every level, "/" escaped, the name spelled as met last.
    const QByteArray expected = "{\n"
                                "  \"tags\" : {\n"
                                "    \"Beach\" : {\n"
                                "      \"canonical_id\" : \"\",\n"
                                "      \"description\" : \"\",\n"
                                "      \"display_tag\" : \"Beach\",\n"
                                "      \"files\" : [\n"
                                "        {\n"
                                "          \"filename\" : \"Trip photo.jpg\",\n"
                                "          \"id\" : 1,\n"
                                "          \"path\" : \"vault\\/2024\\/05\\/3fa2b9c1_Trip photo.jpg\"\n"
                                "        }\n"
                                "      ],\n"
                                "      \"multilingual_aliases\" : {}\n"
                                "    },\n"
                                "    \"Cup\" : {\n"
                                "      \"canonical_id\" : \"\",\n"
                                "      \"description\" : \"\",\n"
                                "      \"display_tag\" : \"Cup\",\n"
                                "      \"files\" : [\n"
                                "        {\n"
                                "          \"filename\" : \"Trip photo.jpg\",\n"
                                "          \"id\" : 1,\n"
                                "          \"path\" : \"vault\\/2024\\/05\\/3fa2b9c1_Trip photo.jpg\"\n"
                                "        },\n"
                                "        {\n"
                                "          \"filename\" : \"notahash_x.jpg\",\n"
                                "          \"id\" : 2,\n"
                                "          \"path\" : \"vault\\/2024\\/05\\/notahash_x.jpg\"\n"
                                "        }\n"
                                "      ],\n"
                                "      \"multilingual_aliases\" : {}\n"
                                "    }\n"
                                "  },\n"
                                "  \"version\" : 2\n"
                                "}";
    // Compared as bytes and not as parsed JSON, so indentation, key order and the missing final
    // newline are part of the check.
    EXPECT_EQ(read(u("index.json")), expected);
    EXPECT_EQ(pages(), (QStringList{u("Beach.md"), u("Cup.md")}));
    // Pages sit one folder below the root, so links start with "../". The text shows the name
    // without its hash prefix while the link keeps the stored path.
    EXPECT_EQ(read(u("Cup.md")), QByteArray("# Cup\n\n2 files\n\n"
                                            "- [Trip photo.jpg](../vault/2024/05/3fa2b9c1_Trip photo.jpg)  (id: 1)\n"
                                            "- [notahash_x.jpg](../vault/2024/05/notahash_x.jpg)  (id: 2)"));
    // One entry is still "files".
    EXPECT_EQ(read(u("Beach.md")),
              QByteArray("# Beach\n\n1 files\n\n- [Trip photo.jpg](../vault/2024/05/3fa2b9c1_Trip photo.jpg)  (id: 1)"));
}

TEST_F(LabelIndexTest, LexiconTermsGroupTheirSpellings)
{
    const PlivetLexicon lexicon;  // the seed knows cup / 杯子 as one term
    const QList<VaultFile> files{
        stored(4, u("aaaaaaaa_a.jpg"), u("vault/2024/01/aaaaaaaa_a.jpg"), {u("cup")}),
        stored(5, u("bbbbbbbb_b.jpg"), u("vault/2024/01/bbbbbbbb_b.jpg"), {u("杯子")}),
    };
    LabelIndex::rewrite(root(), files, &lexicon);

    const auto index = QJsonDocument::fromJson(read(u("index.json"))).object();
    const QJsonObject tags = index.value(u("tags")).toObject();
    // "cup" and "杯子" resolve to one term, so a single group appears under the term's display tag.
    ASSERT_EQ(tags.keys(), QStringList{u("杯子")});
    const QJsonObject group = tags.value(u("杯子")).toObject();
    EXPECT_EQ(group.value(u("canonical_id")).toString(), u("tag.vessel.cup"));
    EXPECT_EQ(group.value(u("display_tag")).toString(), u("杯子"));
    // Taken from the lexicon and not spelt out, so new wording in the seed doesn't break the test.
    EXPECT_EQ(group.value(u("description")).toString(), lexicon.resolve(u("cup"))->description);
    EXPECT_EQ(group.value(u("multilingual_aliases")).toObject().value(u("en")).toString(), u("cup"));
    EXPECT_EQ(group.value(u("multilingual_aliases")).toObject().value(u("de")).toString(), u("Tasse"));
    // Each record used another spelling and both end up in the same group.
    EXPECT_EQ(group.value(u("files")).toArray().size(), 2);
    EXPECT_EQ(pages(), QStringList{u("杯子.md")});
}

// The index written straight into bytes is the one built as a JSON tree, byte for byte, and so
// are the pages when each record's entry and line are made once: terms with aliases, names whose
// code-point order differs from UTF-16 order, escapes, many files, records in rising order of id
// and out of it (one id twice).
TEST_F(LabelIndexTest, StreamedIndexIsTheBuiltOne)
{
    const PlivetLexicon lexicon;
    // The two escaped tags are U+1F30A and U+FF5A. By code point U+FF5A comes first, but in UTF-16
    // the other starts with the surrogate 0xD83C and sorts ahead. The next record brings quotes, a
    // tab and a slash, which JSON has to escape.
    QList<VaultFile> files{
        stored(4, u("aaaaaaaa_a.jpg"), u("vault/2024/01/aaaaaaaa_a.jpg"), {u("cup"), u("\xf0\x9f\x8c\x8a"), u("\xef\xbd\x9a")}),
        stored(5, u("bbbbbbbb_b.jpg"), u("vault/2024/01/bbbbbbbb_b.jpg"), {u("杯子"), u("say \"hi\"\t/ok"), u("Cup")}),
    };
    // The tags "tag 0" to "tag 6" repeat every seven records: the first gets 8 of the 50 and the
    // others 7. "harbour" holds all 50.
    for (int i = 0; i < 50; ++i)
        files.append(stored(10 + i, QStringLiteral("n%1.txt").arg(i), QStringLiteral("vault/2024/02/n%1.txt").arg(i),
                            {QStringLiteral("tag %1").arg(i % 7), u("harbour")}));
    // Ids so far rise through 4, 5 and 10 to 59. The appended records bring 3 after 59, and then a
    // second 4 whose file shares "cup" with the first.
    QList<VaultFile> unordered = files;
    unordered.append(stored(3, u("c.txt"), u("vault/2024/03/c.txt"), {u("harbour"), u("Harbour")}));
    unordered.append(stored(4, u("again.txt"), u("vault/2024/03/again.txt"), {u("cup"), u("tag 1")}));
    // Each index built afresh, not taken from the rewrite before.
    const unsigned building = Shortcuts::all & ~Shortcuts::settledOutput;
    const auto folderWith = [&](const QList<VaultFile>& list, unsigned mask) {
        // Removed first, so a page left by the previous call can't hide one that this call fails
        // to write.
        QDir(label(QString())).removeRecursively();
        Shortcuts::setEnabled(mask);
        LabelIndex::rewrite(root(), list, &lexicon);
        // Restored straight after the rewrite, as the mask would otherwise carry over into later
        // tests.
        Shortcuts::setEnabled(Shortcuts::all);
        QMap<QString, QByteArray> out;
        // Keyed by file name, so a missing or extra page fails the comparison as well as a changed
        // one.
        for (const QString& name : QDir(label(QString())).entryList(QDir::Files)) out.insert(name, read(name));
        return out;
    };
    // The last list has one record without tags, which gives an index with no groups.
    for (const QList<VaultFile>& list : {files, unordered, QList<VaultFile>{stored(1, u("a.txt"), u("p/a.txt"), {})}}) {
        // The reference: neither streaming nor reused record bytes.
        const auto built = folderWith(list, building & ~Shortcuts::streamedIndex & ~Shortcuts::recordBytes);
        // Two empty maps would compare equal, so the reference must really hold an index.
        ASSERT_TRUE(built.contains(u("index.json")));
        // Both shortcuts on here, and streaming without the reused bytes in the next check, so a
        // failure tells which of the two differs.
        EXPECT_EQ(folderWith(list, building), built) << list.size();
        EXPECT_EQ(folderWith(list, building & ~Shortcuts::recordBytes), built) << list.size();
    }
    // Guards against comparing an index too small to say much.
    EXPECT_GT(folderWith(files, building).value(u("index.json")).size(), 1000);
}

// The bytes kept from the rewrite before are the ones a rebuild gives, whatever changed between
// two rewrites: nothing (with the folder spoilt meanwhile), a record, the list back as it was, a
// list of equal records held apart, the lexicon.
TEST_F(LabelIndexTest, KeptBytesAreTheOnesARebuildWrites)
{
    // Not const, because later steps add terms to it.
    PlivetLexicon lexicon;
    const QList<VaultFile> files{stored(1, u("aaaaaaaa_a.txt"), u("vault/2024/01/aaaaaaaa_a.txt"), {u("harbour"), u("cup")}),
                                 stored(2, u("b.txt"), u("vault/2024/01/b.txt"), {u("ferry")})};
    QList<VaultFile> retagged = files;
    retagged[1].tags = {u("ferry"), u("island")};
    // A plain copy of a QList shares its data with the original. Building from iterators gives
    // equal records in memory of their own, so a test for sameness by address can't succeed.
    const QList<VaultFile> apart(files.cbegin(), files.cend());
    // Holds the control copy, rebuilt from nothing in each step.
    QTemporaryDir fresh;
    const auto contents = [](const QString& folder) {
        QMap<QString, QByteArray> out;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            out.insert(name, Fixtures::readFile(folder + u'/' + name));
        return out;
    };
    // Runs `before`, rewrites the tested folder with all shortcuts on, rebuilds the control with
    // the kept output off, then compares the two. The tested folder and the kept output carry over
    // from step to step, so the order of the calls below matters. In here `label` is the step's
    // name and hides the fixture's method, which is why the folder is spelt through filePath.
    const auto step = [&](const char* label, const QList<VaultFile>& list, const std::function<void()>& before) {
        before();
        LabelIndex::rewrite(root(), list, &lexicon);
        // Switched off for the control alone: it must be built from the records and not from kept
        // bytes.
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::settledOutput);
        QDir(fresh.filePath(u("label"))).removeRecursively();
        LabelIndex::rewrite(fresh.path(), list, &lexicon);
        Shortcuts::setEnabled(Shortcuts::all);
        EXPECT_EQ(contents(dir.filePath(u("label"))), contents(fresh.filePath(u("label")))) << label;
    };
    step("first", files, [] {});
    // Same list, same lexicon and an untouched folder, the case where the kept output can serve.
    step("unchanged", files, [] {});
    // As another process finds the folder: what this one made last is of other records, so the
    // index's stamp speaks for the bytes, altered in place (the stamp stays) or not.
    QTemporaryDir elsewhere;
    // Changes the first byte and leaves the file's length as it was, so size alone doesn't reveal
    // it. The assertions return from this lambda, not from the test.
    const auto alterInPlace = [&](const QString& name) {
        QFile file(label(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const char was = file.read(1).at(0);
        // Reading moved the position to 1. Without the seek the second byte would be overwritten.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(was == 'x' ? "y" : "x", 1), 1);
    };
    // The rewrite elsewhere uses the retagged records, so it replaces what this process last kept
    // before the real folder's turn comes.
    step("another process", files, [&] { LabelIndex::rewrite(elsewhere.path(), retagged, &lexicon); });
    step("another process, a page altered in place", files, [&] {
        LabelIndex::rewrite(elsewhere.path(), retagged, &lexicon);
        alterInPlace(u("cup.md"));
    });
    step("another process, the index altered in place", files, [&] {
        LabelIndex::rewrite(elsewhere.path(), retagged, &lexicon);
        alterInPlace(u("index.json"));
    });
    // No rewrite elsewhere here, so the kept output is still of these very records. The altered
    // page has its old length and must be noticed all the same.
    step("a page altered in place", files, [&] {
        QByteArray bytes = read(u("cup.md"));
        ASSERT_FALSE(bytes.isEmpty());
        bytes[0] = bytes[0] == 'x' ? 'y' : 'x';
        Fixtures::writeFile(label(u("cup.md")), bytes);
    });
    // Three kinds of damage at once: a page missing, an index with other contents and a page that
    // no tag accounts for. The first two must be restored and the third removed.
    step("spoilt", files, [&] {
        QFile::remove(label(u("cup.md")));
        Fixtures::writeFile(label(u("index.json")), "{}");
        Fixtures::writeFile(label(u("stray.md")), "mine");
    });
    // "ferry" stays on the second record and "island" is new, so a page is added.
    step("a record retagged", retagged, [] {});
    // Going back must also take the "island" page away again.
    step("the list as it was", files, [] {});
    step("equal records apart", apart, [] {});
    // The lexicon changes while the tags of the records do not touch the new term.
    step("a term no record names", apart, [&] { lexicon.ingest({u("lighthouse")}, u("x")); });
    // This time the term is one that the second record carries. The lexicon stays grown for the
    // steps that follow.
    step("the lexicon grown", apart, [&] { lexicon.ingest({u("ferry")}, u("Ferry times.")); });
    // A field the index does not hold changed, then each one it does.
    const auto changed = [&](const std::function<void(VaultFile&)>& change) {
        // Starts from `files` each time, so the changes don't add up from one step to the next.
        QList<VaultFile> out = files;
        change(out[0]);
        return out;
    };
    step("dated anew", changed([](VaultFile& f) {
             f.createdAt = QDateTime::fromSecsSinceEpoch(1700000000);
             f.byteSize = 12;
             f.contentHash = u("aaaaaaaa11");
         }),
         [] {});
    step("renamed", changed([](VaultFile& f) { f.filename = u("aaaaaaaa_z.txt"); }), [] {});
    step("moved", changed([](VaultFile& f) { f.filePath = u("vault/2024/02/aaaaaaaa_a.txt"); }), [] {});
    // Id 3 now stands before id 2, so this step also has ids out of rising order.
    step("renumbered", changed([](VaultFile& f) { f.id = 3; }), [] {});
    step("the list as it was again", files, [] {});
    // Shows that the last comparison was between folders with pages and not two empty ones.
    EXPECT_TRUE(QFileInfo::exists(label(u("cup.md"))));
}

TEST_F(LabelIndexTest, StalePagesGoOtherFilesStay)
{
    LabelIndex::rewrite(root(), {stored(1, u("a.txt"), u("vault/2024/01/a.txt"), {u("old"), u("kept")})}, nullptr);
    ASSERT_EQ(pages(), (QStringList{u("kept.md"), u("old.md")}));
    // A page that no tag accounts for, even if someone else wrote it, is treated like a stale one.
    // The other three names below are near misses that must survive.
    ASSERT_TRUE(Fixtures::writeFile(label(u("notes.md")), "mine"));
    ASSERT_TRUE(Fixtures::writeFile(label(u("notes.txt")), "mine"));
    ASSERT_TRUE(Fixtures::writeFile(label(u("upper.MD")), "mine"));
    ASSERT_TRUE(QDir().mkpath(label(u("folder.md"))));

    LabelIndex::rewrite(root(), {stored(1, u("a.txt"), u("vault/2024/01/a.txt"), {u("kept")})}, nullptr);
    // "old.md" went because its tag is gone, and "notes.md" went with it.
    EXPECT_EQ(pages(), QStringList{u("kept.md")});
    EXPECT_TRUE(QFileInfo::exists(label(u("notes.txt"))));
    EXPECT_TRUE(QFileInfo::exists(label(u("upper.MD"))));  // the extension test is case-sensitive
    // A folder is kept although its name ends like a page's.
    EXPECT_TRUE(QFileInfo(label(u("folder.md"))).isDir());

    // Nothing tagged: an empty index, and every page goes.
    LabelIndex::rewrite(root(), {stored(1, u("a.txt"), u("vault/2024/01/a.txt"), {})}, nullptr);
    EXPECT_EQ(read(u("index.json")), QByteArray("{\n  \"tags\" : {},\n  \"version\" : 2\n}"));
    EXPECT_TRUE(pages().isEmpty());
}

TEST_F(LabelIndexTest, NamesSharingASlugShareAPage)
{
    // The slash becomes an underscore, so both tags lead to "a_b.md".
    LabelIndex::rewrite(root(), {stored(1, u("a.txt"), u("p/a.txt"), {u("a/b"), u("a_b")})}, nullptr);
    EXPECT_EQ(pages(), QStringList{u("a_b.md")});
    // Six characters cover the heading and its line end, enough to tell "# a_b" from "# a/b".
    EXPECT_EQ(read(u("a_b.md")).left(6), QByteArray("# a_b\n"));  // the group written last
    const auto tags = QJsonDocument::fromJson(read(u("index.json"))).object().value(u("tags")).toObject();
    // The index is keyed by the tag's name and not its slug, so both groups remain there.
    EXPECT_EQ(tags.keys(), (QStringList{u("a/b"), u("a_b")}));
}

TEST_F(LabelIndexTest, ALabelFolderLinkedElsewhereIsLeftAlone)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(Fixtures::writeFile(elsewhere.filePath(u("diary.md")), "mine"));
    // The label folder is itself a link here. Following it would write pages into someone else's
    // folder and clear away "diary.md" as a stale page.
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath(u("label"))));
    LabelIndex::rewrite(root(), {stored(1, u("a.txt"), u("p/a.txt"), {u("tea")})}, nullptr);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u("diary.md"))));
    // The rewrite must also add nothing there, not just delete nothing.
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(u("tea.md"))));
}

TEST(LabelIndexSlug, Cases)
{
    const QString hundred(100, u'x');
    // The rules show in pairs. Three spaces are trimmed to nothing and become "tag", yet a lone
    // line break gives "_", so breaks are replaced before trimming. "\r\n" counts as one character
    // and gives one underscore. The limit is 80 characters as a reader sees them: the thumb with
    // its skin tone takes four UTF-16 units but counts as one, leaving room for 79 letters.
    const struct {
        QString name;
        QString slug;
    } cases[] = {
        {u("a/b:c"), u("a_b_c")},
        {u("   "), u("tag")},
        {u(""), u("tag")},
        {hundred, hundred.left(80)},
        {u("line\nbreak"), u("line_break")},
        {u("crlf\r\nonce"), u("crlf_once")},
        {u("sep\u2028par\u2029nel\u0085"), u("sep_par_nel_")},
        {u("\\*?\"<>|#"), u("________")},
        {u("  Keep Case  "), u("Keep Case")},
        {u("\n"), u("_")},
        {u("👍🏽") + QString(80, u'e'), u("👍🏽") + QString(79, u'e')},  // characters, not code units
    };
    for (const auto& c : cases) EXPECT_EQ(LabelIndex::slug(c.name), c.slug) << c.name.toStdString();
}

TEST(LabelIndexDisplayName, Cases)
{
    // The prefix is eight hex digits and an underscore, and it is cut together with that
    // underscore.
    EXPECT_EQ(LabelIndex::displayName(u("3fa2b9c1_Trip photo.jpg")), u("Trip photo.jpg"));
    // Capital digits count too, and the cut ends at the first underscore, so "x_y.jpg" stays
    // whole.
    EXPECT_EQ(LabelIndex::displayName(u("3FA2B9C1_x_y.jpg")), u("x_y.jpg"));
    // Seven digits are no prefix.
    EXPECT_EQ(LabelIndex::displayName(u("3fa2b9c_x.jpg")), u("3fa2b9c_x.jpg"));
    // "notahash" is eight characters long but not hex, so length alone isn't enough.
    EXPECT_EQ(LabelIndex::displayName(u("notahash_x.jpg")), u("notahash_x.jpg"));
    // Folders are dropped before the prefix is looked for.
    EXPECT_EQ(LabelIndex::displayName(u("vault/2024/05/3fa2b9c1_a.jpg")), u("a.jpg"));
    // With nothing after the prefix the result is empty. There is no fallback to the full name.
    EXPECT_EQ(LabelIndex::displayName(u("3fa2b9c1_")), u(""));
}

}  // namespace
