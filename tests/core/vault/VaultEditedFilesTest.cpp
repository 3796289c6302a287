// Stored files whose bytes change in place, on real files: the scan tells new content from a
// touch by what it knew of the bytes (kept beside the catalog), and the record keeps its id.
#include "VaultTestPrinters.h"
#include "VaultWorkspace.h"

#include "Fixtures.h"
#include "TempHome.h"
#include "store/VaultManager.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/ScanMemo.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QByteArray kVolcanoText = "The volcano erupted at dawn.\n"
                                "Ash from the volcano covered the village, and the volcano still smokes.\n"
                                "Volcano watchers measure the volcano every day.\n";

class VaultEditedFilesTest : public TempHomeTest {
protected:
    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

    QList<VaultFile> refresh(const QString& root = {})
    {
        VaultManager vm(root.isEmpty() ? ws.root() : root, services);
        QCoro::waitFor(vm.refresh());
        EXPECT_EQ(vm.lastError(), std::nullopt);
        return vm.files();
    }

    // A stored text file with its catalog record and note, as an ingest leaves it.
    QString store(const QByteArray& bytes, const QStringList& tags, const QString& name = QStringLiteral("log.txt"))
    {
        const QString rel = QStringLiteral("vault/2024/05/") + VaultWorkspace::storedName(bytes, name);
        ws.write(rel, bytes);
        CompanionNote::writeMarkdown(ws.root(), 1, VaultPaths::lastPathComponent(rel), rel, tags, QString::fromUtf8(bytes));
        CatalogFile e = VaultWorkspace::entry(1, rel, bytes, tags);
        e.markdownPath = VaultPaths::markdownRelative(1, VaultPaths::lastPathComponent(rel));
        ws.writeCatalog({e}, 2);
        return rel;
    }

    std::optional<FileStates::State> stateOf(const QString& rel) const
    {
        const std::optional<FileStates::Table> table = FileStates::decoded(ws.read(QStringLiteral(".plivet/identities.json")));
        if (!table || !table->contains(rel)) return std::nullopt;
        return table->value(rel);
    }

    static void setModified(const QString& path, qint64 seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    // Until both times of the file are older than the racy margin: only then may an identity
    // taken of it stand in for its bytes.
    static void waitUntilSettled(const QString& path)
    {
        const std::optional<ScanMemo::FileIdentity> id = ScanMemo::identityOf(path);
        ASSERT_TRUE(id);
        const qint64 after = std::max(id->modifiedNs, id->changedNs) + ScanMemo::kRacyMarginNs;
        while (ScanMemo::nowNs() <= after) QThread::msleep(50);
    }
};

TEST_F(VaultEditedFilesTest, AFileEditedInPlaceIsReadAgainAndKeepsItsId)
{
    struct Case {
        const char* name;
        QByteArray after;
    };
    const QByteArray before = "alpha beta gamma delta\n";
    const QList<Case> cases{{"another size", kVolcanoText}, {"the same size", "alpha beta gamma DELTA\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ws.root()).removeRecursively();
        const QString rel = store(before, {"kept"});
        ASSERT_EQ(refresh().value(0).contentHash, VaultWorkspace::sha(before));

        ws.write(rel, c.after);
        // A new time, as an editor leaves it, even when it keeps the size.
        setModified(ws.path(rel), 1'900'000'000);
        const QList<VaultFile> files = refresh();
        ASSERT_EQ(files.size(), 1);
        const VaultFile& f = files[0];
        EXPECT_EQ(f.id, 1);
        EXPECT_EQ(f.contentHash, VaultWorkspace::sha(c.after));
        EXPECT_EQ(f.byteSize, c.after.size());
        EXPECT_TRUE(f.tags.contains("kept"));
        const VaultCatalog catalog = ws.catalog();
        EXPECT_EQ(catalog.files.value(0).fileHash, VaultWorkspace::sha(c.after));
        EXPECT_EQ(catalog.files.value(0).id, 1);
        // The note carries the new text.
        EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(ws.root(), f.markdownPath).trimmed(),
                  QString::fromUtf8(c.after).trimmed());
        const std::optional<FileStates::State> state = stateOf(rel);
        ASSERT_TRUE(state && state->found);
        EXPECT_EQ(state->digest, VaultWorkspace::sha(c.after));
        // What the new text gives is among the tags.
        for (const QString& t : *state->found) EXPECT_TRUE(f.tags.contains(t)) << t.toStdString();
        if (c.after == kVolcanoText) {
            EXPECT_FALSE(state->found->isEmpty());
        }
    }
}

TEST_F(VaultEditedFilesTest, WhatTheAnalysisFoundGivesWayAndTheUsersTagsStay)
{
    const QString rel = QStringLiteral("vault/2024/05/trip.txt");
    ws.write(rel, kVolcanoText);
    // Untagged: the scan analyses it, and keeps what it found.
    QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    const QStringList found = files[0].tags;
    ASSERT_FALSE(found.isEmpty());
    ASSERT_EQ(stateOf(rel).value_or(FileStates::State()).found, found);
    {
        VaultManager vm(ws.root(), services);
        QCoro::waitFor(vm.refresh());
        ASSERT_EQ(vm.addTagToFiles({1}, QStringLiteral("mine")), 1);
    }
    // And a tag from the folder it was tidied out of.
    services->nextConsolidation.folderTags.insert(VaultWorkspace::sha(kVolcanoText), {"Iceland"});
    ASSERT_TRUE(refresh().value(0).tags.contains("Iceland"));
    services->nextConsolidation.folderTags.clear();

    ws.write(rel, "Minutes of the budget meeting.\nThe budget was approved, and the budget report is due.\n");
    files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_TRUE(files[0].tags.contains("mine"));
    EXPECT_TRUE(files[0].tags.contains("Iceland"));
    for (const QString& t : found) EXPECT_FALSE(files[0].tags.contains(t)) << t.toStdString();
    EXPECT_EQ(CompanionNote::tagsFromText(QString::fromUtf8(ws.read(files[0].markdownPath))), files[0].tags);
}

TEST_F(VaultEditedFilesTest, ATouchedFileIsHashedOnceAndNothingElseChanges)
{
    const QByteArray bytes = "unchanged words\n";
    const QString rel = store(bytes, {"kept"});
    refresh();
    const std::optional<FileStates::State> was = stateOf(rel);
    ASSERT_TRUE(was && was->identity);
    const QByteArray catalog = ws.read(".plivet/catalog.json");
    const QString notePath = VaultPaths::markdownRelative(1, VaultPaths::lastPathComponent(rel));
    const QByteArray note = ws.read(notePath);

    setModified(ws.path(rel), 1'900'000'000);
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].tags, QStringList{"kept"});
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha(bytes));
    EXPECT_EQ(ws.read(".plivet/catalog.json"), catalog);
    EXPECT_EQ(ws.read(notePath), note);
    EXPECT_TRUE(services->extracted.isEmpty());
    // Its new identity is what is known of it now.
    const std::optional<FileStates::State> now = stateOf(rel);
    ASSERT_TRUE(now && now->identity);
    EXPECT_EQ(now->identity->modifiedNs, 1'900'000'000ll * 1'000'000'000);
    EXPECT_EQ(now->digest, VaultWorkspace::sha(bytes));
}

TEST_F(VaultEditedFilesTest, AFileReplacedByARenameIsReadAgain)
{
    const QString rel = store("first draft\n", {"kept"});
    refresh();
    ws.write("vault/2024/05/.draft.tmp", kVolcanoText);
    ASSERT_EQ(::rename(QFile::encodeName(ws.path("vault/2024/05/.draft.tmp")).constData(), QFile::encodeName(ws.path(rel)).constData()), 0);
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha(kVolcanoText));
    EXPECT_TRUE(files[0].tags.contains("kept"));
}

TEST_F(VaultEditedFilesTest, TheOldContentBesideAnEditedFileIsANewFile)
{
    const QByteArray before = "the old words\n";
    const QString rel = store(before, {"kept"});
    refresh();
    // Edited, and its old content put back beside it, both before one scan.
    ws.write(rel, kVolcanoText);
    ws.write("vault/2024/06/restored.txt", before);
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].filePath, rel);
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha(kVolcanoText));
    EXPECT_EQ(files[1].id, 2);
    EXPECT_EQ(files[1].filePath, "vault/2024/06/restored.txt");
    EXPECT_EQ(files[1].contentHash, VaultWorkspace::sha(before));
    EXPECT_NE(files[0].markdownPath, files[1].markdownPath);
    EXPECT_TRUE(ws.exists(rel));
}

TEST_F(VaultEditedFilesTest, ASettledIdentityStandsInForTheBytesAcrossProcesses)
{
    // An image: keywords are written into such files, so without a known state its bytes are
    // never taken for new content.
    const QByteArray before = "image bytes";
    const QString rel = store(before, {"kept"}, QStringLiteral("photo.jpg"));
    refresh();
    ASSERT_TRUE(stateOf(rel));

    // The workspace opened elsewhere, as another process finds it: only the file beside the
    // catalog knows the bytes.
    const QString moved = home.file("moved");
    ASSERT_TRUE(QDir().rename(ws.root(), moved));
    VaultWorkspace there(moved);
    there.write(rel, "image bytes, edited");
    const QList<VaultFile> files = refresh(moved);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha("image bytes, edited"));

    // A state whose identity is the file's but names other bytes: trusted without a read only when
    // the identity was settled when it was taken, else the bytes are read and tell.
    const auto stateNaming = [&](const QByteArray& bytes) {
        FileStates::Table table;
        table.insert(rel, FileStates::State{1, ScanMemo::identityOf(there.path(rel)), ScanMemo::nowNs(), VaultWorkspace::sha(bytes),
                                            QStringList{}, true});
        there.write(".plivet/identities.json", FileStates::encoded(table));
        CatalogFile e = VaultWorkspace::entry(1, rel, bytes);
        e.tags = QStringList{"kept"};
        VaultCatalog c;
        c.files = {e};
        c.nextFileId = 2;
        VaultScanner::writeCatalog(c, moved);
    };
    there.write(rel, "image bytes, edited once more");
    stateNaming("what the catalog says");
    const QList<VaultFile> read = refresh(moved);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].contentHash, VaultWorkspace::sha("image bytes, edited once more"));

    waitUntilSettled(there.path(rel));
    stateNaming("what the catalog says");
    const QList<VaultFile> trusted = refresh(moved);
    ASSERT_EQ(trusted.size(), 1);
    EXPECT_EQ(trusted[0].contentHash, VaultWorkspace::sha("what the catalog says"));
}

TEST_F(VaultEditedFilesTest, AFileTurnedArchiveBehindTheSameSizeAndTimeIsLeftOut)
{
    // Recorded once with settled identities, so that a rescan need not open them for the archive test.
    const QString replaced = QStringLiteral("vault/2024/05/a.bin");
    const QString edited = QStringLiteral("vault/2024/05/b.bin");
    for (const QString& rel : {replaced, edited}) {
        ws.write(rel, rel.right(5).toUtf8().left(4));
        setModified(ws.path(rel), 1'600'000'000);
        waitUntilSettled(ws.path(rel));
    }
    ASSERT_EQ(refresh().size(), 2);
    ASSERT_TRUE(stateOf(replaced) && stateOf(edited));
    ASSERT_EQ(refresh().size(), 2);

    // Now archives of the same size and modification time: one put in place by a rename, one
    // written over the old bytes.
    ws.write("vault/zip.tmp", QByteArray("PK\x03\x04", 4));
    ASSERT_TRUE(QFile::remove(ws.path(replaced)));
    ASSERT_TRUE(QFile::rename(ws.path("vault/zip.tmp"), ws.path(replaced)));
    ws.write(edited, QByteArray("PK\x03\x04", 4));
    for (const QString& rel : {replaced, edited}) setModified(ws.path(rel), 1'600'000'000);
    EXPECT_EQ(refresh().size(), 0);
}

TEST_F(VaultEditedFilesTest, WithoutAKnownStateAnImageKeepsItsStoredHash)
{
    // Its keywords were written in after it was stored.
    const QString rel = QStringLiteral("vault/2024/05/photo.jpg");
    ws.writeCatalog({VaultWorkspace::entry(1, rel, "as imported", {"n"})}, 2);
    ws.write(rel, "with keywords");
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha("as imported"));
    // What its bytes are now is kept for the next scan.
    EXPECT_EQ(stateOf(rel).value_or(FileStates::State()).digest, VaultWorkspace::sha("with keywords"));
}

TEST_F(VaultEditedFilesTest, KeywordsWeWriteIntoAnImageAreNoNewContent)
{
    const QString rel = QStringLiteral("vault/2024/05/photo.jpg");
    ASSERT_TRUE(QDir().mkpath(ws.path("vault/2024/05")));
    ASSERT_TRUE(Fixtures::makeJpeg(ws.path(rel), 80, 60));
    const QByteArray bytes = ws.read(rel);
    CatalogFile e = VaultWorkspace::entry(1, rel, bytes, {"sea"});
    e.markdownPath = CompanionNote::writeMarkdown(ws.root(), 1, "photo.jpg", rel, {"sea"}, {});
    ws.writeCatalog({e}, 2);
    const std::shared_ptr<VaultServices> real = VaultServices::standard();
    {
        VaultManager vm(ws.root(), real);
        QCoro::waitFor(vm.refresh());
        ASSERT_EQ(vm.addTagToFiles({1}, QStringLiteral("boat")), 1);
    }
    const QByteArray withKeywords = ws.read(rel);
    ASSERT_NE(withKeywords, bytes);

    VaultManager vm(ws.root(), real);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 1);
    EXPECT_EQ(vm.files()[0].contentHash, VaultWorkspace::sha(bytes));
    EXPECT_EQ(vm.files()[0].tags, (QStringList{"sea", "boat"}));
    EXPECT_EQ(ws.read(rel), withKeywords);
    EXPECT_EQ(stateOf(rel).value_or(FileStates::State()).digest, VaultWorkspace::sha(withKeywords));
}

TEST_F(VaultEditedFilesTest, AMemberEditedInsideAPackageIsNewContent)
{
    const QString rel = QStringLiteral("vault/2024/05/Deck.key");
    ws.write(rel + "/Index/Slides/One.iwa", "first slide");
    ws.write(rel + "/Metadata/Properties.plist", "properties");
    const QString before = VaultScanner::sha256File(ws.path(rel)).value_or(QString());
    ASSERT_FALSE(before.isEmpty());
    CatalogFile e = VaultWorkspace::entry(1, rel, {}, {"deck"});
    e.fileHash = before;
    ws.writeCatalog({e}, 2);
    ASSERT_EQ(refresh().value(0).contentHash, before);

    // Written in place, deep inside: the folder itself does not change.
    QFile member(ws.path(rel + "/Index/Slides/One.iwa"));
    ASSERT_TRUE(member.open(QIODevice::ReadWrite));
    ASSERT_EQ(member.write("FIRST"), 5);
    member.close();
    const QString after = VaultScanner::sha256File(ws.path(rel)).value_or(QString());
    ASSERT_NE(after, before);
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].contentHash, after);
    EXPECT_TRUE(files[0].tags.contains("deck"));
}

TEST_F(VaultEditedFilesTest, TheStateFileRoundTrips)
{
    FileStates::Table table;
    table.insert("vault/a b/é.txt", FileStates::State{7, ScanMemo::FileIdentity{2049, 1ull << 40, 12, 1'700'000'000'123'456'789,
                                                                                   1'700'000'001'987'654'321},
                                                      1'700'000'005'000'000'001, QString(64, u'a'), QStringList{"x", "y"}, true});
    table.insert("vault/b.txt", FileStates::State{8, std::nullopt, 0, {}, std::nullopt, false});
    // What a look and an analysis found of the bytes.
    table.insert("vault/c.bin", FileStates::State{12, ScanMemo::FileIdentity{1, 2, 3, 4, 5}, 6, QString(64, u'b'), QStringList{},
                                                  false, "application/octet-stream", "1.0.0"});
    // Names and tags that need escapes; an empty list of tags.
    table.insert("vault/q\"uo\\te\t\x01\x7f.txt", FileStates::State{9, std::nullopt, 0, {}, QStringList{"tab\there", "ÿ 猫"}, false});
    table.insert(QString::fromUtf8("vault/\xEF\xBD\x81.txt"), FileStates::State{10, std::nullopt, 0, {}, QStringList{}, false});
    // Byte for byte as Qt's own writer gives the same document, and read alike in any layout.
    const QByteArray bytes = FileStates::encoded(table);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    EXPECT_EQ(document.toJson(QJsonDocument::Compact), bytes);
    EXPECT_EQ(FileStates::decoded(bytes), table);
    EXPECT_EQ(FileStates::decoded(document.toJson(QJsonDocument::Indented)), table);
    // Beyond the first plane, and a digest that is none: no knowledge of the bytes.
    const QString beyond = QString::fromUtf8("vault/\xF0\x9F\x90\x88.txt");
    table.insert(beyond, FileStates::State{11, std::nullopt, 0, QStringLiteral("not a digest"), std::nullopt, false});
    const std::optional<FileStates::Table> read = FileStates::decoded(FileStates::encoded(table));
    table[beyond].digest.clear();
    EXPECT_EQ(read, table);
    // Paths that need escaping, and some whose order by code unit and by code point differ.
    for (const QString& odd : {QStringLiteral("vault/\"q\"\\\t\n\x01.txt"), QStringLiteral("vault/\U0001F600.txt"),
                               QStringLiteral("vault/\uFF21.txt"), QStringLiteral("vault/Z.txt")})
        table.insert(odd, FileStates::State{9, std::nullopt, 0, {}, QStringList{"\"a\"/b"}, false});
    const QByteArray oddBytes = FileStates::encoded(table);
    EXPECT_EQ(FileStates::decoded(oddBytes), table);
    // Byte for byte what QJsonDocument writes of it, its members inserted one by one (a parsed
    // object orders its keys otherwise).
    QJsonObject files;
    const QJsonObject parsed = QJsonDocument::fromJson(oddBytes).object().value("files").toObject();
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it) files.insert(it.key(), it.value());
    ASSERT_EQ(files.size(), table.size());
    EXPECT_EQ(QJsonDocument(QJsonObject{{"files", files}, {"version", 1}}).toJson(QJsonDocument::Compact), oddBytes);
    EXPECT_EQ(FileStates::encoded({}), "{\"files\":{},\"version\":1}");
    EXPECT_EQ(FileStates::decoded("{\"version\":2,\"files\":{}}"), std::nullopt);
    // A key twice is read as Qt's reader takes it.
    const QByteArray twice = "{\"version\":1,\"files\":{\"a\":{\"id\":1},\"a\":{\"id\":2}}}";
    EXPECT_EQ(FileStates::decoded(twice), FileStates::decoded(QJsonDocument::fromJson(twice).toJson()));
    EXPECT_EQ(FileStates::decoded("not json"), std::nullopt);
}

}  // namespace
