// A rescan trusts what the last scan read of a file only while the file is the one it read, and
// only when the reading came well after the file's last change.
#include "VaultWorkspace.h"

#include "TempHome.h"
#include "foundation/Shortcuts.h"
#include "vault/ScanMemo.h"
#include "vault/ScanSurvey.h"

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kReport = "Harbour minutes of the board.";
const QByteArray kArchiveLike = QByteArray("PK\x03\x04rest", 8);

class ScanMemoTest : public TempHomeTest {
protected:
    void TearDown() override { Shortcuts::setEnabled(Shortcuts::all); }

    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    QString report = QStringLiteral("vault/2024/05/") + VaultWorkspace::storedName(kReport, QStringLiteral("report.txt"));
    QString other = QStringLiteral("vault/2024/05/") + VaultWorkspace::storedName("Ferry times.", QStringLiteral("ferry.txt"));
    QString archive = QStringLiteral("vault/2024/05/data.bin");

    VaultScanner::ScanResult scan() { return VaultScanner::scan(ws.root(), AppLanguage::en, *services); }

    // Two tagged files with their notes (written by the first scan), and a file that reads as a
    // zip archive; then a scan that reads all of it.
    VaultScanner::ScanResult settle()
    {
        lay();
        scan();
        return scan();
    }
    void lay() const
    {
        ws.write(report, kReport);
        ws.write(other, "Ferry times.");
        ws.write(archive, kArchiveLike);
        ws.writeCatalog({VaultWorkspace::entry(1, report, kReport, {QStringLiteral("ferry")}),
                         VaultWorkspace::entry(2, other, "Ferry times.", {QStringLiteral("island")})},
                        3);
    }

    // The memo as if the last scan had read everything ten seconds later than it did, so the files
    // written just now count as long settled.
    void ageMemo() const
    {
        auto aged = std::make_shared<ScanMemo::Memo>(*ScanMemo::last(ws.root()));
        const qint64 later = 10'000'000'000;
        if (aged->catalog) aged->catalog->readAtNs += later;
        for (auto& r : aged->notes) r.readAtNs += later;
        for (auto& r : aged->archives) r.readAtNs += later;
        if (aged->whole) {
            auto whole = std::make_shared<ScanMemo::Whole>(*aged->whole);
            whole->survey.catalogReadAtNs += later;
            for (auto& w : whole->survey.walks) w.readAtNs += later;
            for (auto& n : whole->survey.notes) n.readAtNs += later;
            aged->whole = whole;
        }
        ScanMemo::keep(ws.root(), aged);
    }

    // As a refresh leaves the workspace: scanned, the catalog written from the records with their
    // note paths, then scanned again without writing anything, which keeps its whole result.
    void settleWhole()
    {
        lay();
        const VaultScanner::ScanResult first = scan();
        ASSERT_TRUE(VaultScanner::persistCatalog(ws.root(), first.files, first.nextFileId));
        scan();
        ASSERT_NE(ScanMemo::last(ws.root())->whole, nullptr);
    }
    // The same in a new workspace of this name, its readings made old enough to be trusted.
    void settleWholeLongAgo(const QString& name)
    {
        ws = VaultWorkspace(home.file(name));
        settleWhole();
        ageMemo();
    }

    // The kept whole result with a mark no scan makes, to tell whether the next scan returned it.
    static constexpr qint64 kPlanted = 4242;
    void plantWhole() const
    {
        auto memo = std::make_shared<ScanMemo::Memo>(*ScanMemo::last(ws.root()));
        auto whole = std::make_shared<ScanMemo::Whole>(*memo->whole);
        whole->result.nextFileId = kPlanted;
        memo->whole = whole;
        ScanMemo::keep(ws.root(), memo);
    }

    // Rewrites a file in place with bytes of the same length and gives it back its modification time.
    void rewriteKeepingTime(const QString& rel, const QByteArray& from, const QByteArray& to) const
    {
        const QByteArray path = QFile::encodeName(ws.path(rel));
        struct stat before {};
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        QByteArray bytes = ws.read(rel);
        ASSERT_TRUE(bytes.contains(from)) << rel.toStdString();
        bytes.replace(from, to);
        ASSERT_EQ(bytes.size(), before.st_size);
        QFile f(ws.path(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.constData(), &after), 0);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    static const VaultFile* byPath(const QList<VaultFile>& files, const QString& rel)
    {
        for (const VaultFile& f : files)
            if (f.filePath == rel) return &f;
        return nullptr;
    }
};

TEST_F(ScanMemoTest, AFileRewrittenWithItsOldSizeAndTimeIsReadAgain)
{
    // Right after the scan read them, and long after (the memo aged): either way the change shows.
    for (const bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "long after the reading" : "right after the reading");
        ws = VaultWorkspace(home.file(aged ? "aged" : "fresh"));
        const VaultScanner::ScanResult settled = settle();
        ASSERT_EQ(settled.files.size(), 2);
        EXPECT_EQ(byPath(settled.files, archive), nullptr);
        const QString note = byPath(settled.files, report)->markdownPath;
        const QString otherNote = byPath(settled.files, other)->markdownPath;
        ASSERT_TRUE(settled.notes.contains(note));
        if (aged) ageMemo();
        const qint64 otherReadAt = ScanMemo::last(ws.root())->notes.value(ws.path(otherNote)).readAtNs;

        rewriteKeepingTime(note, "extracted body", "EXTRACTED BODY");
        rewriteKeepingTime(QStringLiteral(".plivet/catalog.json"), "\"ferry\"", "\"fermy\"");
        rewriteKeepingTime(archive, "PK", "QK");
        const VaultScanner::ScanResult again = scan();

        EXPECT_TRUE(again.notes.value(note).contains("EXTRACTED BODY"));
        ASSERT_NE(byPath(again.files, report), nullptr);
        EXPECT_EQ(byPath(again.files, report)->tags, QStringList{QStringLiteral("fermy")});
        EXPECT_NE(byPath(again.files, archive), nullptr);
        // The note nothing touched is taken from the memo once its reading is old enough.
        const qint64 readAt = ScanMemo::last(ws.root())->notes.value(ws.path(otherNote)).readAtNs;
        if (aged) {
            EXPECT_EQ(readAt, otherReadAt);
        } else {
            EXPECT_GT(readAt, otherReadAt);
        }
        EXPECT_EQ(again.notes.value(otherNote), settled.notes.value(otherNote));
    }
}

TEST_F(ScanMemoTest, AReadingIsTrustedOnlyWhenTheFileHadSettledBeforeIt)
{
    settle();
    const QString note = byPath(scan().files, report)->markdownPath;
    const std::optional<ScanMemo::FileIdentity> identity = ScanMemo::identityOf(ws.path(note));
    ASSERT_TRUE(identity);
    const qint64 changed = std::max(identity->modifiedNs, identity->changedNs);
    // A reading of the note as it is now that holds other bytes: the scan shows which one it took.
    const struct {
        const char* label;
        qint64 readAt;
        bool trusted;
    } rows[] = {
        {"in the tick of the change", changed, false},
        {"a nanosecond after it", changed + 1, false},
        {"at the margin", changed + ScanMemo::kRacyMarginNs, false},
        {"past the margin", changed + ScanMemo::kRacyMarginNs + 1, true},
        {"before the change", changed - 1'000'000'000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto planted = std::make_shared<ScanMemo::Memo>(*ScanMemo::last(ws.root()));
        ASSERT_TRUE(planted->notes.contains(ws.path(note)));
        ScanMemo::Reading<ScanMemo::Note>& reading = planted->notes[ws.path(note)];
        reading.identity = *identity;
        reading.readAtNs = row.readAt;
        reading.value.bytes = ws.read(note).replace("extracted body", "planted body");
        ScanMemo::keep(ws.root(), planted);
        const VaultScanner::ScanResult r = scan();
        EXPECT_EQ(r.notes.value(note).contains("planted body"), row.trusted);
        EXPECT_EQ(ScanMemo::settledBefore(*identity, row.readAt), row.trusted);
    }
    // Without the shortcut nothing is kept or taken.
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::scanMemo);
    EXPECT_EQ(ScanMemo::last(ws.root()), nullptr);
    EXPECT_EQ(scan().notes.value(note), ws.read(note));
}

TEST_F(ScanMemoTest, ARecordIsMadeAgainWhenItsFileWasTouched)
{
    settle();
    ageMemo();
    const VaultScanner::ScanResult before = scan();  // the catalog taken from the memo
    const auto reading = ScanMemo::last(ws.root())->recordsFrom;
    ASSERT_TRUE(ScanMemo::last(ws.root())->records.contains(ws.path(other)));

    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    const timespec times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ws.path(other)).constData(), times, 0), 0);
    const VaultScanner::ScanResult after = scan();

    EXPECT_EQ(ScanMemo::last(ws.root())->recordsFrom, reading);
    ASSERT_NE(byPath(after.files, other), nullptr);
    EXPECT_EQ(byPath(after.files, other)->createdAt.toSecsSinceEpoch(), later);
    EXPECT_EQ(*byPath(after.files, report), *byPath(before.files, report));
}

TEST_F(ScanMemoTest, AWholeResultIsReturnedOnlyWhileEverythingIsAsItWas)
{
    const auto rewrite = [this](const QString& rel, const char* from, const char* to) {
        return [this, rel, from, to] { rewriteKeepingTime(rel, from, to); };
    };
    const auto noteOf = [this](const QString& rel) { return byPath(ScanMemo::last(ws.root())->whole->result.files, rel)->markdownPath; };
    const struct {
        const char* label;
        std::function<void()> change;
        bool returned;
    } rows[] = {
        {"nothing changed", [] {}, true},
        {"a file added", [this] { ws.write("vault/2024/05/added.txt", "Added."); }, false},
        {"a file removed", [this] { ASSERT_TRUE(QFile::remove(ws.path(other))); }, false},
        {"a file renamed", [this] { ASSERT_TRUE(QFile::rename(ws.path(other), ws.path(other + "-renamed.txt"))); }, false},
        {"a file rewritten keeping its size and time", rewrite(report, "Harbour", "HARBOUR"), false},
        {"a note rewritten keeping its size and time", [&] { rewriteKeepingTime(noteOf(report), "extracted body", "EXTRACTED BODY"); }, false},
        {"a note added", [this] { ws.write("workplace/file_9_stray.md", "---\nsource_file_id: 9\n---\n"); }, false},
        {"the catalog rewritten keeping its size and time", rewrite(QStringLiteral(".plivet/catalog.json"), "\"ferry\"", "\"fermy\""), false},
        {"a file turned into a folder",
         [this] {
             ASSERT_TRUE(QFile::remove(ws.path(other)));
             ASSERT_TRUE(QDir().mkpath(ws.path(other)));
         },
         false},
        {"a file turned into a link",
         [this] {
             ASSERT_TRUE(QFile::remove(ws.path(other)));
             ASSERT_TRUE(QFile::link(ws.path(report), ws.path(other)));
         },
         false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        settleWholeLongAgo(QStringLiteral("whole%1").arg(++n));
        plantWhole();
        row.change();
        EXPECT_EQ(scan().nextFileId == kPlanted, row.returned);
    }
    // Right after the scan read them, the readings are not trusted yet.
    ws = VaultWorkspace(home.file("unsettled"));
    settleWhole();
    plantWhole();
    EXPECT_NE(scan().nextFileId, kPlanted);
    // Nor without the shortcut.
    ageMemo();
    plantWhole();
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::wholeScan);
    EXPECT_NE(scan().nextFileId, kPlanted);
}

TEST_F(ScanMemoTest, AScanThatWritesKeepsNoWholeResult)
{
    const struct {
        const char* label;
        std::function<void()> change;
    } rows[] = {
        {"a lost note written again", [this] { ASSERT_TRUE(QFile::remove(ws.path(ScanMemo::last(ws.root())->whole->result.files[0].markdownPath))); }},
        {"a file its owner cannot read", [this] { ASSERT_TRUE(QFile::setPermissions(ws.path(other), QFileDevice::WriteOwner)); }},
        {"a copy beside a stored file", [this] { ws.write(QString(report).replace(".txt", " (2).txt"), kReport); }},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        settleWholeLongAgo(QStringLiteral("writes%1").arg(++n));
        row.change();
        scan();
        EXPECT_EQ(ScanMemo::last(ws.root())->whole, nullptr);
        // Nothing more to write: the next scan keeps its result again.
        scan();
        EXPECT_NE(ScanMemo::last(ws.root())->whole, nullptr);
    }
}

TEST_F(ScanMemoTest, AFileWithoutAModificationTimeIsDatedAtEachScan)
{
    settleWhole();
    const timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ws.path(report)).constData(), epoch, 0), 0);
    const QDateTime first = byPath(scan().files, report)->createdAt;
    ageMemo();
    QThread::msleep(20);
    const QDateTime second = byPath(scan().files, report)->createdAt;
    EXPECT_GT(second, first);
}

}  // namespace
