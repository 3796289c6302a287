/*
 * Checks the catalog file of a workspace from both ends: the exact bytes written and how texts are
 * read back. Records go through VaultScanner::persistCatalog to disk and return through
 * readCatalog, while the lower-level tests call VaultCatalog::fromJson, encoded and
 * CatalogParser::parse directly. Several tests compare a fast path with a slower reference by
 * clearing one bit of the Shortcuts setting. That setting is shared by the process, so it has to
 * be put back to Shortcuts::all before the next comparison. Tests that touch the disk use
 * temporary folders of their own.
 */
#include "VaultTestPrinters.h"

#include "foundation/AtomicFile.h"
#include "foundation/Shortcuts.h"
#include "vault/CatalogParser.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultFile.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The smallest useful record: tags, original path, sizes in pixels and tag languages stay unset,
// so a test sees what the writer does with absent values. The file name starts with the first
// eight digits of the content hash.
VaultFile sampleFile()
{
    VaultFile f;
    f.id = 3;
    f.filename = QStringLiteral("3fa9c0d1_report.pdf");
    f.filePath = QStringLiteral("vault/2024/05/3fa9c0d1_report.pdf");
    f.markdownPath = QStringLiteral("workplace/file_3_3fa9c0d1_report.md");
    f.contentHash = QStringLiteral("3fa9c0d1aa");
    f.byteSize = 1234;
    return f;
}

// A file that cannot be read comes back as empty bytes. Comparing two such results would succeed,
// so tests that depend on real content check for emptiness first.
QByteArray readCatalogBytes(const QString& root) { return AtomicFile::read(root + "/.plivet/catalog.json").value_or(QByteArray()); }

// Pins the format byte for byte, so a change of key order, spacing or escaping shows up even where
// the catalog would still read back the same.
TEST(VaultCatalog, GoldenBytesOfAMinimalAndAFullRecord)
{
    QTemporaryDir dir;
    VaultFile plain = sampleFile();
    VaultFile full = sampleFile();
    full.id = 7;
    // The tags are deliberately not in sorted order. The tag list keeps the given order in the
    // output, while the keys of tag_languages come out sorted, with "beach" before the Chinese
    // tag.
    full.tags = QStringList{QStringLiteral("旅行"), QStringLiteral("beach")};
    full.originalPath = QStringLiteral("/home/me/Desktop/report.pdf");
    full.width = 640;
    full.height = 480;
    full.tagLanguages = {{QStringLiteral("beach"), QStringLiteral("en")}, {QStringLiteral("旅行"), QStringLiteral("zh-Hans")}};

    // The mark passed in is 5 but the highest id is 7, so the file must say nextFileId 8.
    VaultScanner::persistCatalog(dir.path(), {plain, full}, 5);
    // Keys are sorted, slashes are escaped, and there is no line break after the last brace. The
    // stored path appears twice, under file_path and path. Unset width, height, original path and
    // languages leave out their keys, whereas an empty tag list is written as [].
    const QByteArray expected =
        "{\n"
        "  \"files\" : [\n"
        "    {\n"
        "      \"byte_size\" : 1234,\n"
        "      \"file_hash\" : \"3fa9c0d1aa\",\n"
        "      \"file_path\" : \"vault\\/2024\\/05\\/3fa9c0d1_report.pdf\",\n"
        "      \"filename\" : \"3fa9c0d1_report.pdf\",\n"
        "      \"id\" : 3,\n"
        "      \"markdown_path\" : \"workplace\\/file_3_3fa9c0d1_report.md\",\n"
        "      \"path\" : \"vault\\/2024\\/05\\/3fa9c0d1_report.pdf\",\n"
        "      \"tags\" : []\n"
        "    },\n"
        "    {\n"
        "      \"byte_size\" : 1234,\n"
        "      \"file_hash\" : \"3fa9c0d1aa\",\n"
        "      \"file_path\" : \"vault\\/2024\\/05\\/3fa9c0d1_report.pdf\",\n"
        "      \"filename\" : \"3fa9c0d1_report.pdf\",\n"
        "      \"height\" : 480,\n"
        "      \"id\" : 7,\n"
        "      \"markdown_path\" : \"workplace\\/file_3_3fa9c0d1_report.md\",\n"
        "      \"original_path\" : \"\\/home\\/me\\/Desktop\\/report.pdf\",\n"
        "      \"path\" : \"vault\\/2024\\/05\\/3fa9c0d1_report.pdf\",\n"
        "      \"tag_languages\" : {\n"
        "        \"beach\" : \"en\",\n"
        "        \"旅行\" : \"zh-Hans\"\n"
        "      },\n"
        "      \"tags\" : [\n"
        "        \"旅行\",\n"
        "        \"beach\"\n"
        "      ],\n"
        "      \"width\" : 640\n"
        "    }\n"
        "  ],\n"
        "  \"nextFileId\" : 8,\n"
        "  \"version\" : 1\n"
        "}";
    EXPECT_EQ(readCatalogBytes(dir.path()), expected);
}

// An id must not be handed out twice, so the stored mark has to lie above the highest id in the
// list, whatever the caller passes.
TEST(VaultCatalog, NextFileIdIsNeverBelowAStoredId)
{
    QTemporaryDir dir;
    VaultFile f = sampleFile();
    f.id = 41;
    // A high-water mark above every id stays; one below is lifted above the highest id.
    VaultScanner::persistCatalog(dir.path(), {f}, 100);
    EXPECT_EQ(VaultScanner::readCatalog(dir.path()).nextFileId, 100);
    // The highest id is 41, so a mark of 2 is lifted to 41 + 1 = 42.
    VaultScanner::persistCatalog(dir.path(), {f}, 2);
    EXPECT_EQ(VaultScanner::readCatalog(dir.path()).nextFileId, 42);
    // With no records and a mark of 0 the numbering starts at 1, so 0 does not come up as the next
    // id.
    VaultScanner::persistCatalog(dir.path(), {}, 0);
    EXPECT_EQ(VaultScanner::readCatalog(dir.path()).nextFileId, 1);
}

// The bytes kept from the write before are the ones encoding afresh gives, whatever changed
// between two writes: nothing (with the file spoilt, altered in place or removed meanwhile), a
// record, the high-water mark, the list back as it was.
TEST(VaultCatalog, KeptBytesAreTheOnesAFreshEncodingWrites)
{
    // This folder is written again and again and may profit from kept bytes. The folder below
    // receives the same lists with that shortcut off and serves as the reference.
    QTemporaryDir dir;
    QTemporaryDir fresh;
    VaultFile other = sampleFile();
    other.id = 7;
    other.tags = {QStringLiteral("harbour")};
    // The ids are 3 and 7, which is why most steps below pass 8 as the next id: it is already
    // above the highest one and is not lifted.
    const QList<VaultFile> files{sampleFile(), other};
    QList<VaultFile> retagged = files;
    retagged[1].tags.append(QStringLiteral("ferry"));
    // Each field of a record changed in turn after the list as it was: those the catalog holds
    // make other bytes, the date and the absolute path none.
    const auto changed = [&](const std::function<void(VaultFile&)>& change) {
        QList<VaultFile> out = files;
        change(out[1]);
        return out;
    };
    // The creation date is not part of the catalog, so this list differs in memory but has to give
    // the same bytes as the base list.
    const QList<VaultFile> dated = changed([](VaultFile& f) { f.createdAt = QDateTime::fromSecsSinceEpoch(1700000000); });
    const QList<VaultFile> shown = changed([](VaultFile& f) { f.physicalURL = QStringLiteral("/x/y"); });
    const QList<VaultFile> renamed = changed([](VaultFile& f) { f.filename = QStringLiteral("3fa9c0d1_other.pdf"); });
    const QList<VaultFile> moved = changed([](VaultFile& f) { f.filePath = QStringLiteral("vault/2024/06/3fa9c0d1_report.pdf"); });
    const QList<VaultFile> rehashed = changed([](VaultFile& f) { f.contentHash = QStringLiteral("3fa9c0d1bb"); });
    const QList<VaultFile> noted = changed([](VaultFile& f) { f.markdownPath = QStringLiteral("workplace/file_7_x.md"); });
    const QList<VaultFile> origin = changed([](VaultFile& f) { f.originalPath = QStringLiteral("/drop/report.pdf"); });
    const QList<VaultFile> sized = changed([](VaultFile& f) { f.byteSize = 99; });
    const QList<VaultFile> wide = changed([](VaultFile& f) { f.width = 640; });
    const QList<VaultFile> tall = changed([](VaultFile& f) { f.height = 480; });
    const QList<VaultFile> spoken = changed([](VaultFile& f) { f.tagLanguages = {{QStringLiteral("harbour"), QStringLiteral("en")}}; });
    // Id 8 would collide with a next id of 8, so the step that uses this list passes 9.
    const QList<VaultFile> renumbered = changed([](VaultFile& f) { f.id = 8; });
    // As another process finds the file: what this one made last is of other records, so the
    // catalog's stamp speaks for the bytes; `inPlace` alters a byte of the file without replacing it.
    QTemporaryDir elsewhere;
    // What happens to the file on disk between two writes. The loop acts on these values before
    // the write under test; none leaves the file alone.
    enum Spoil { none, replaced, altered, removed, anotherProcess, inPlace };
    // The steps run in order in one folder, and each starts from what the step before left behind,
    // so moving or removing one changes what its neighbours test. The base list returns after the
    // changed ones, to catch bytes kept from an earlier state. The lists are held by reference and
    // must outlive the table.
    const struct {
        const char* name;
        const QList<VaultFile>& files;
        qint64 next;
        Spoil spoil;
    } steps[] = {
        {"first", files, 8, none}, {"unchanged", files, 8, none}, {"another process", files, 8, anotherProcess},
        {"another process, altered in place", files, 8, inPlace}, {"spoilt", files, 8, replaced},
        {"altered in place", files, 8, altered}, {"removed", files, 8, removed}, {"a record retagged", retagged, 8, none},
        {"higher mark", retagged, 20, none}, {"the list as it was", files, 8, none},
        {"dated anew", dated, 8, none}, {"shown elsewhere", shown, 8, none}, {"renamed", renamed, 8, none},
        {"moved", moved, 8, none}, {"rehashed", rehashed, 8, none}, {"another note", noted, 8, none},
        {"an origin", origin, 8, none}, {"resized", sized, 8, none}, {"a width", wide, 8, none},
        {"a height", tall, 8, none}, {"tag languages", spoken, 8, none}, {"another id", renumbered, 9, none},
        {"the list as it was again", files, 8, none},
    };
    for (const auto& step : steps) {
        const QString path = VaultScanner::catalogPath(dir.path());
        if (step.spoil == replaced) {
            // Replaces the catalog with a short but valid text of another size. The next write has
            // to notice this although the records are the same as before.
            ASSERT_TRUE(AtomicFile::write(path, "{}"));
        }
        if (step.spoil == altered) {
            // One byte other, the size as it was.
            QByteArray bytes = readCatalogBytes(dir.path());
            ASSERT_FALSE(bytes.isEmpty());
            // Picks x, or y if the byte is already x, so the byte is sure to change while the
            // length stays equal. A check by size alone would miss it.
            bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'x' ? 'y' : 'x';
            ASSERT_TRUE(AtomicFile::write(path, bytes));
        }
        if (step.spoil == removed) {
            // With unchanged records the writer could be tempted to skip its work; it has to bring
            // the missing file back.
            ASSERT_TRUE(QFile::remove(path));
        }
        if (step.spoil == anotherProcess || step.spoil == inPlace) {
            // Writes different records to another folder first, so that the last output made by
            // this process is not the one for the folder under test.
            ASSERT_TRUE(VaultScanner::persistCatalog(elsewhere.path(), retagged, 8));
        }
        if (step.spoil == inPlace) {
            // The file object lives in this block alone, so it is closed and its byte written out
            // before the catalog is persisted below.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 middle = file.size() / 2;
            ASSERT_TRUE(file.seek(middle));
            const char was = file.read(1).at(0);
            // Reading moved the position one byte on; without seeking back the write would hit the
            // following byte.
            ASSERT_TRUE(file.seek(middle));
            ASSERT_EQ(file.write(was == 'x' ? "y" : "x", 1), 1);
        }
        ASSERT_TRUE(VaultScanner::persistCatalog(dir.path(), step.files, step.next)) << step.name;
        // Clears the one bit for kept output, so the reference folder gets a fresh encoding. The
        // full setting is restored straight after, otherwise the next step would no longer
        // exercise the shortcut.
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::settledOutput);
        ASSERT_TRUE(VaultScanner::persistCatalog(fresh.path(), step.files, step.next)) << step.name;
        Shortcuts::setEnabled(Shortcuts::all);
        // The step name is printed on a mismatch, which is needed to tell the steps apart, as they
        // share this one line.
        EXPECT_EQ(readCatalogBytes(dir.path()), readCatalogBytes(fresh.path())) << step.name;
    }
}

// Lists which texts count as a catalog. Absent and null values of optional keys are tolerated, but
// a wrong type or a missing id or filename makes the whole text unreadable.
TEST(VaultCatalog, ReadsAsTheRecordsSay)
{
    struct Case {
        const char* name;
        QByteArray json;
        bool readable;
        // The expected next free id. For unreadable texts it is 0 and is not compared.
        qint64 nextFreeId;
    };
    // Without a stored mark the next id follows from the records: ids 3 and 7 give 8. A stored
    // mark of 20 above the id 3 is kept as it is.
    const Case cases[] = {
        {"empty object", "{}", true, 1},
        {"ids without nextFileId", R"({"files":[{"id":3,"filename":"a"},{"id":7,"filename":"b"}]})", true, 8},
        {"nextFileId above ids", R"({"nextFileId":20,"files":[{"id":3,"filename":"a"}]})", true, 20},
        {"nulls read as absent", R"({"version":null,"files":[{"id":1,"filename":"a","width":null,"tags":null}]})", true, 2},
        {"unknown keys ignored", R"({"extra":[1,2],"files":[{"id":1,"filename":"a","colour":"red"}]})", true, 2},
        {"missing filename", R"({"files":[{"id":1}]})", false, 0},
        {"null filename", R"({"files":[{"id":1,"filename":null}]})", false, 0},
        {"missing id", R"({"files":[{"filename":"a"}]})", false, 0},
        {"string byte_size", R"({"files":[{"id":1,"filename":"a","byte_size":"12"}]})", false, 0},
        {"number filename", R"({"files":[{"id":1,"filename":5}]})", false, 0},
        {"fractional id", R"({"files":[{"id":1.5,"filename":"a"}]})", false, 0},
        {"tag not a string", R"({"files":[{"id":1,"filename":"a","tags":["x",2]}]})", false, 0},
        {"language not a string", R"({"files":[{"id":1,"filename":"a","tag_languages":{"x":1}}]})", false, 0},
        {"files not an array", R"({"files":{}})", false, 0},
        {"version of another type", R"({"version":"1"})", false, 0},
        {"not an object", "[]", false, 0},
        {"not JSON", "{files", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<VaultCatalog> catalog = VaultCatalog::fromJson(c.json);
        EXPECT_EQ(catalog.has_value(), c.readable) << c.name;
        // Testing both flags keeps a wrongly accepted text from adding a second, misleading
        // failure about its id.
        if (catalog && c.readable) {
            EXPECT_EQ(catalog->nextFreeId(), c.nextFreeId) << c.name;
        }
    }
}

// The one-pass reader either reads a text exactly as the document reader does or leaves it to
// that reader; it must not leave the catalog as the workspace writes it.
TEST(VaultCatalog, OnePassReaderAgreesWithTheDocumentReaderOrDefers)
{
    QList<VaultFile> many;
    // Builds a catalog large enough to resemble real use. The beach tag repeats after seven
    // records and the language map is the same throughout, so the reader meets both new and
    // repeated lists, while id and width differ from record to record.
    for (int i = 1; i <= 300; ++i) {
        VaultFile f = sampleFile();
        f.id = i;
        f.tags = QStringList{QStringLiteral("旅行"), QStringLiteral("beach %1").arg(i % 7)};
        f.tagLanguages = {{QStringLiteral("beach"), QStringLiteral("en")}};
        f.width = i * 3;
        many.append(f);
    }
    QTemporaryDir dir;
    // The mark of 1 is far below the ids, so the written file carries 301.
    VaultScanner::persistCatalog(dir.path(), many, 1);
    const QByteArray written = readCatalogBytes(dir.path());
    // Guards the cases below: with an empty text, both the whole file and its cut half would test
    // nothing.
    ASSERT_FALSE(written.isEmpty());

    struct Case {
        const char* name;
        QByteArray json;
        bool read;  // the one-pass reader takes it
    };
    // True means the one-pass reader must take the text itself; false means it must return nothing
    // and leave the decision to the document reader. False therefore says nothing about whether
    // the text is a readable catalog. In the integral numbers case 1e2 is 100, 12E+1 is 120 and
    // 0.5e1 is 5, so such spellings are still whole numbers. The id 9007199254740993 is 2 to the
    // power 53 plus 1, which a double cannot hold exactly, so both readers have to arrive at the
    // same value for it.
    const Case cases[] = {
        {"as written", written, true},
        {"spaces everywhere", " \r\n{ \"files\" :\t[ { \"filename\" : \"a\" , \"id\" : 1 } ] , \"version\" : 1 }\n ", true},
        {"escapes", R"({"files":[{"id":1,"filename":"a\"b\\c\/d\n\t\b\f\r\u00e9\u4E2D\ud83d\ude00"}]})", true},
        {"escaped key", R"({"files":[{"i\u0064":1,"filename":"a"}]})", true},
        {"raw UTF-8", "{\"files\":[{\"id\":1,\"filename\":\"\xe6\x97\x85\xf0\x9f\x98\x80\"}]}", true},
        {"integral numbers", R"({"nextFileId":1e2,"files":[{"id":-0,"filename":"a","width":1.0,"height":12E+1,"byte_size":0.5e1}]})", true},
        {"beyond exact doubles", R"({"files":[{"id":9007199254740993,"filename":"a"}]})", true},
        {"nulls and unknown values", R"({"version":null,"x":{"y":[1,{"z":null},"w",true,false,-2.5e-3]},"files":[{"id":1,"filename":"a","tags":null,"path":null,"q":[]}]})", true},
        {"null files", R"({"files":null})", true},
        {"empty", "{}", true},
        {"repeated lists and maps", R"({"files":[{"id":1,"filename":"a","tags":["x","y\"z"],"tag_languages":{"x":"en"}},
                                              {"id":2,"filename":"b","tags":["x","y\"z"],"tag_languages":{"x":"en"}},
                                              {"id":3,"filename":"c","tags":["y\"z","x"],"tag_languages":{"x" : "en"}},
                                              {"id":4,"filename":"d","tags":[],"tag_languages":{}}]})", true},
        {"language twice after the same read right", R"({"files":[{"id":1,"filename":"a","tag_languages":{"x":"en"}},
                                                               {"id":2,"filename":"b","tag_languages":{"x":"en","x":"en"}}]})", false},
        {"null tag after the same list read right", R"({"files":[{"id":1,"filename":"a","tags":["x"]},
                                                              {"id":2,"filename":"b","tags":["x",null]}]})", false},
        {"fractional id", R"({"files":[{"id":1.5,"filename":"a"}]})", false},
        {"missing filename", R"({"files":[{"id":1}]})", false},
        {"null tag", R"({"files":[{"id":1,"filename":"a","tags":["x",null]}]})", false},
        {"key twice", R"({"files":[{"id":1,"id":2,"filename":"a"}]})", false},
        {"key twice, spelled apart", R"({"files":[{"id":1,"i\u0064":2,"filename":"a"}]})", false},
        {"language twice", R"({"files":[{"id":1,"filename":"a","tag_languages":{"x":"en","x":"de"}}]})", false},
        {"files twice", R"({"files":[],"files":[{"id":1,"filename":"a"}]})", false},
        {"number too large", R"({"files":[{"id":99999999999999999999,"filename":"a"}]})", false},
        {"number out of range", R"({"files":[{"id":1,"filename":"a","w":1e400}]})", false},
        {"loose number forms", R"({"files":[{"id":1.,"filename":"a"}]})", false},
        {"leading zero", R"({"files":[{"id":01,"filename":"a"}]})", false},
        {"lone surrogate", R"({"files":[{"id":1,"filename":"\ud800"}]})", false},
        {"escaped nul", R"({"files":[{"id":1,"filename":"a\u0000"}]})", false},
        {"bad UTF-8", "{\"files\":[{\"id\":1,\"filename\":\"\xff\"}]}", false},
        {"overlong UTF-8", "{\"files\":[{\"id\":1,\"filename\":\"\xc0\xaf\"}]}", false},
        {"noncharacter", "{\"files\":[{\"id\":1,\"filename\":\"\xef\xbf\xbe\"}]}", false},
        {"raw control character", "{\"files\":[{\"id\":1,\"filename\":\"a\x01\"}]}", false},
        {"unknown escape", R"({"files":[{"id":1,"filename":"\a"}]})", false},
        {"byte order mark", "\xef\xbb\xbf{}", false},
        {"garbage after", "{} x", false},
        {"trailing comma", R"({"files":[{"id":1,"filename":"a"},]})", false},
        {"cut short", written.left(written.size() / 2), false},
    };
    // The writer straight into bytes writes what the tree writer writes.
    VaultCatalog exotic;
    CatalogFile full;
    full.id = 9;
    full.filename = QString::fromUtf8("a\"b\\/\n\x01\xe6\x97\x85");
    full.path = full.filePath = full.markdownPath = full.originalPath = full.fileHash = QStringLiteral("x/y");
    full.byteSize = full.width = full.height = -3;
    full.tags = QStringList{QString::fromUtf8("\xf0\x9f\x8c\x8a"), QString()};
    // Code-point order differs from UTF-16 order for the first two.
    full.tagLanguages = {{QString::fromUtf8("\xf0\x9f\x8c\x8a"), QStringLiteral("und")},
                         {QString::fromUtf8("\xef\xbd\x9a"), QStringLiteral("ja")}, {QStringLiteral("a"), QStringLiteral("en")}};
    // The second record starts with its optional fields unset. Its tags and languages are then set
    // to empty containers, because an empty list and an absent one are different states and the
    // writers must agree on both.
    exotic.files = {full, CatalogFile{}};
    exotic.files[1].tags = QStringList();
    exotic.files[1].tagLanguages = QMap<QString, QString>();
    // Enough records of every kind for them to be encoded apart, in pieces of uneven length.
    VaultCatalog mixed;
    // Cycles through the full record, the one with empty containers and one with nothing set. As
    // 203 is not a multiple of 3, the kinds are not evenly spread: 68, 68 and 67.
    for (int i = 0; i < 203; ++i) mixed.files.append(i % 3 == 2 ? CatalogFile{} : exotic.files[i % 3]);
    // An empty catalog is included too, so that the writers also agree when there are no records
    // to separate by commas.
    for (const VaultCatalog& catalog : {VaultCatalog::fromJson(written).value_or(VaultCatalog()), exotic, mixed, VaultCatalog()}) {
        // With streamedIndex cleared the tree writer produces the reference bytes.
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::streamedIndex);
        const QByteArray tree = catalog.encoded();
        // This clears a different bit and sets streamedIndex again, so here the direct writer runs
        // without encoding records apart. The call after the restore uses the full setting, and
        // the three results must be identical.
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::catalogApart);
        const QByteArray whole = catalog.encoded();
        Shortcuts::setEnabled(Shortcuts::all);
        EXPECT_EQ(catalog.encoded(), tree);
        EXPECT_EQ(whole, tree);
    }

    for (const Case& c : cases) {
        // With catalogReader cleared, fromJson uses the document reader, whose result is the
        // reference for this text, be it a catalog or nothing.
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::catalogReader);
        const std::optional<VaultCatalog> reference = VaultCatalog::fromJson(c.json);
        Shortcuts::setEnabled(Shortcuts::all);
        const std::optional<VaultCatalog> quick = CatalogParser::parse(c.json);
        EXPECT_EQ(quick.has_value(), c.read) << c.name;
        if (quick) {
            // Taking a text is not enough; the one-pass result must equal the reference value for
            // value.
            EXPECT_EQ(quick, reference) << c.name;
        }
        // With the setting restored, fromJson must give the reference result whether the one-pass
        // reader took the text or deferred. This is the promise that callers rely on.
        EXPECT_EQ(VaultCatalog::fromJson(c.json), reference) << c.name;
    }
}

// A catalog is accepted whole or not at all. Skipping the bad record would silently drop a file
// from the list.
TEST(VaultCatalog, OneBadRecordAmongManySpoilsTheWholeFile)
{
    QByteArray json = R"({"nextFileId":200,"files":[)";
    // Each record ends in a comma, and the record added after the loop closes the list, so the
    // JSON itself is well formed. The missing filename of id 101 is the one reason for the
    // refusal, even after 100 good records.
    for (int i = 1; i <= 100; ++i) json += QStringLiteral(R"({"id":%1,"filename":"f%1"},)").arg(i).toUtf8();
    json += R"({"id":101}]})";
    EXPECT_FALSE(VaultCatalog::fromJson(json).has_value());
}

// Decoding keeps values as they stand in the text: upper-case hash digits and the blanks around a
// tag survive, and nothing is normalised at this level.
TEST(VaultCatalog, RecordFieldsRoundTrip)
{
    const QByteArray json = R"({"version":1,"nextFileId":4,"files":[
        {"id":3,"filename":"3FA9_a.pdf","path":"vault/2024/05/a.pdf","file_hash":"ABCDEF0123456789",
         "tags":[" beach ","旅行"],"markdown_path":"workplace/file_3.md","original_path":"/x/a.pdf",
         "byte_size":99,"width":10,"height":20,"tag_languages":{"beach":"en"}}]})";
    const std::optional<VaultCatalog> catalog = VaultCatalog::fromJson(json);
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->files.size(), 1);
    const CatalogFile& r = catalog->files[0];
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(r.filename, "3FA9_a.pdf");
    // The text has path but no file_path. The absent key stays absent and is not filled from the
    // other one.
    EXPECT_EQ(r.filePath, std::nullopt);
    EXPECT_EQ(r.path, std::optional<QString>("vault/2024/05/a.pdf"));
    EXPECT_EQ(r.fileHash, std::optional<QString>("ABCDEF0123456789"));  // kept as written
    EXPECT_EQ(r.tags, std::optional<QStringList>(QStringList{" beach ", "旅行"}));
    EXPECT_EQ(r.byteSize, std::optional<qint64>(99));
    EXPECT_EQ(r.width, std::optional<qint64>(10));
    EXPECT_EQ(r.height, std::optional<qint64>(20));
    using LanguageMap = QMap<QString, QString>;
    const LanguageMap langs{{"beach", "en"}};
    EXPECT_EQ(r.tagLanguages, std::optional<LanguageMap>(langs));
    // Encoding and decoding again gives the same catalog.
    EXPECT_EQ(VaultCatalog::fromJson(catalog->encoded()), catalog);
}

// Reading does not fail for the caller: a missing file and an unusable one both give a default
// catalog.
TEST(VaultCatalog, ReadingAMissingOrDamagedFileGivesAnEmptyCatalogAndKeepsTheDamagedBytes)
{
    QTemporaryDir dir;
    EXPECT_EQ(VaultScanner::readCatalog(dir.path()), VaultCatalog());

    // Valid JSON, but the record lacks its filename, so the catalog is refused as a whole.
    const QByteArray damaged = R"({"files":[{"id":1}]})";
    ASSERT_TRUE(AtomicFile::write(dir.path() + "/.plivet/catalog.json", damaged));
    EXPECT_EQ(VaultScanner::readCatalog(dir.path()), VaultCatalog());
    const QStringList aside = QDir(dir.path() + "/.plivet").entryList({"catalog.json.*.bak"}, QDir::Files);
    // The damaged file is moved aside under a .bak name with its bytes intact. As the old name is
    // then free, a later write cannot overwrite what might still be recovered.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(AtomicFile::read(dir.path() + "/.plivet/" + aside[0]), damaged);
    EXPECT_FALSE(QFile::exists(dir.path() + "/.plivet/catalog.json"));
}

TEST(VaultCatalog, WriterMakesTheFolderAndReplacesTheFileWhole)
{
    QTemporaryDir dir;
    // Neither this folder nor its parent exists yet, so the writer has to create the whole chain
    // down to .plivet.
    const QString root = dir.path() + "/new/workspace";
    VaultScanner::persistCatalog(root, {sampleFile()}, 1);
    const VaultCatalog first = VaultScanner::readCatalog(root);
    ASSERT_EQ(first.files.size(), 1);
    // Writing an empty list must drop the earlier record rather than merge with it, while the mark
    // of 9 is kept although no ids are left.
    VaultScanner::persistCatalog(root, {}, 9);
    const VaultCatalog second = VaultScanner::readCatalog(root);
    EXPECT_TRUE(second.files.isEmpty());
    EXPECT_EQ(second.nextFileId, 9);
    // After two writes the folder lists just the catalog, so no temporary or backup file is left
    // from replacing it.
    EXPECT_EQ(QDir(root + "/.plivet").entryList(QDir::Files), QStringList{"catalog.json"});
}

TEST(VaultCatalog, WriteFailureIsSilent)
{
    QTemporaryDir dir;
    // ".plivet" is a file: the folder cannot be made and nothing is written, without a throw.
    ASSERT_TRUE(AtomicFile::write(dir.path() + "/.plivet", "x"));
    VaultScanner::persistCatalog(dir.path(), {sampleFile()}, 1);
    // The obstructing file must keep its content; the writer may not remove it to make room for
    // its folder.
    EXPECT_EQ(AtomicFile::read(dir.path() + "/.plivet"), QByteArray("x"));
}

}  // namespace
