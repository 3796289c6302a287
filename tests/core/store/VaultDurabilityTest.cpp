// What a damaged catalog, a full disk, special files and an interrupted tidying must not cost.
#include "IngestStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/Shortcuts.h"
#include "ingest/VaultConsolidator.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QDirIterator>

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QStringList notesIn(const QString& root)
{
    return QDir(root + QStringLiteral("/workplace")).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
}

// Every write to the catalog fails as a full disk makes it fail, while this lives.
struct FullDiskForCatalog {
    FullDiskForCatalog()
    {
        AtomicFile::setWriteFailure([](const QString& path) -> std::optional<QString> {
            if (path.endsWith(QLatin1String("/.plivet/catalog.json"))) return QStringLiteral("No space left on device");
            return std::nullopt;
        });
    }
    ~FullDiskForCatalog() { AtomicFile::setWriteFailure({}); }
};

class VaultDurabilityTest : public IngestTest {};

// The real services, with label translation left out; when `stopAfter` is set, the refresh stops
// right after that many images had their keywords written, as a process killed there would.
class PhotoServices : public VaultServices {
public:
    explicit PhotoServices(int stopAfter = 0) : m_left(stopAfter) {}
    void writeKeywords(const QStringList& tags, const QString& imagePath) const override
    {
        VaultServices::writeKeywords(tags, imagePath);
        if (m_left > 0 && --m_left == 0) throw std::runtime_error("stopped after the keyword writes");
    }
    void enqueueVisionTerms(const QStringList&, AppLanguage, const QList<qint64>&) const override {}

private:
    mutable std::atomic<int> m_left;
};

// Whether a folder whose write permission was taken away refuses a new entry (not so for root).
bool permissionsStopWrites(const QString& scratch)
{
    QDir().mkpath(scratch);
    ::chmod(QFile::encodeName(scratch).constData(), 0555);
    const bool refused = !QFile(scratch + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(scratch).constData(), 0755);
    QDir(scratch).removeRecursively();
    return refused;
}

void setWritable(const QString& root, bool writable)
{
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList folders{root};
    while (it.hasNext()) folders.append(it.next());
    for (const QString& folder : folders) ::chmod(QFile::encodeName(folder).constData(), writable ? 0755 : 0555);
}

TEST_F(VaultDurabilityTest, ADamagedCatalogIsRebuiltFromTheNotesWithEveryIdAndTag)
{
    QList<VaultFile> files;
    for (int i = 0; i < 106; ++i) {
        // Ids with gaps, as a workspace has them after removals.
        const qint64 id = 3 * i + 2;
        files.append(stored(id, QStringLiteral("doc%1.txt").arg(i), {QStringLiteral("manual%1").arg(i), QStringLiteral("mine")},
                            {}, QByteArray("content ") + QByteArray::number(i)));
    }
    VaultScanner::persistCatalog(ws.root(), files, 400);
    ws.write(QStringLiteral(".plivet/catalog.json"), "{\"files\": [ {\"id\": 1, \"filen");

    VaultManager& store = openStore();
    // A notice still on show does not hide the rebuild: both are read.
    store.setLastNotice(QStringLiteral("An earlier notice"));
    QCoro::waitFor(store.refresh());

    ASSERT_EQ(store.files().size(), files.size());
    for (const VaultFile& before : files) {
        const VaultFile& now = file(before.id);
        EXPECT_EQ(now.filePath, before.filePath) << before.id;
        EXPECT_EQ(now.tags, before.tags) << before.id;
        EXPECT_EQ(now.markdownPath, before.markdownPath) << before.id;
    }
    EXPECT_EQ(store.lastNotice(),
              QStringLiteral("An earlier notice\n") + L10n::t(QStringLiteral("store.catalogRebuilt"), AppLanguage::en));
    EXPECT_EQ(ws.catalog().files.size(), files.size());
    // The damaged file is kept aside, and a new file gets an id above every recovered one.
    EXPECT_EQ(QDir(ws.path(".plivet")).entryList({QStringLiteral("catalog.json.*.bak")}).size(), 1);
    ingest({dropped("new.txt", "a new file")});
    ASSERT_TRUE(storedAs("new.txt"));
    EXPECT_GT(storedAs("new.txt")->id, 3 * 105 + 2);
}

TEST_F(VaultDurabilityTest, AnIngestWhoseIdsCannotBeSpentWritesNothingAndSaysWhy)
{
    VaultManager& store = openStore({stored(1, "old.txt", {"old"})});
    VaultScanner::persistCatalog(ws.root(), store.files(), 2);
    const QByteArray catalogBefore = ws.read(QStringLiteral(".plivet/catalog.json"));
    const QStringList notesBefore = notesIn(ws.root());
    {
        const FullDiskForCatalog full;
        ingest({dropped("a.txt", "alpha text"), dropped("b.txt", "beta text")});
        ASSERT_TRUE(store.lastError());
        EXPECT_TRUE(store.lastError()->contains(QLatin1String("No space left on device"))) << store.lastError()->toStdString();
        EXPECT_EQ(notesIn(ws.root()), notesBefore);
        EXPECT_FALSE(storedAs("a.txt"));
        EXPECT_EQ(ws.read(QStringLiteral(".plivet/catalog.json")), catalogBefore);

        // A refresh cannot save its catalog either: that is an error too, never silence.
        QCoro::waitFor(store.refresh());
        ASSERT_TRUE(store.lastError());
        EXPECT_TRUE(store.lastError()->contains(QLatin1String("No space left on device")));
    }
    ingest({dropped("a.txt", "alpha text")});
    EXPECT_EQ(store.lastError(), std::nullopt);
    ASSERT_TRUE(storedAs("a.txt"));
    EXPECT_EQ(file(1).tags, QStringList{"old"});
    QSet<qint64> ids;
    for (const CatalogFile& r : ws.catalog().files) ids.insert(r.id);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(ws.catalog().files.size(), 2);
}

// Persisting everything after a tag edit reports a catalog it cannot write, whether the catalog
// is written beside the other files or before them.
TEST_F(VaultDurabilityTest, ATagEditWhoseCatalogCannotBeWrittenSaysWhy)
{
    VaultManager& store = openStore({stored(1, "old.txt", {"old"})});
    for (const unsigned mask : {unsigned(Shortcuts::all), Shortcuts::all & ~Shortcuts::persistBeside}) {
        Shortcuts::setEnabled(mask);
        const QString tag = QStringLiteral("edited%1").arg(mask);
        {
            const FullDiskForCatalog full;
            store.addTagToFiles({1}, tag);
        }
        Shortcuts::setEnabled(Shortcuts::all);
        ASSERT_TRUE(store.lastError()) << mask;
        EXPECT_TRUE(store.lastError()->contains(QLatin1String("No space left on device"))) << mask;
        EXPECT_FALSE(ws.read(QStringLiteral(".plivet/catalog.json")).contains(tag.toUtf8())) << mask;
    }
}

TEST_F(VaultDurabilityTest, ANoteLeftByAKilledIngestKeepsItsIdAndNoOtherFileGetsIt)
{
    // An ingest spent id 7 and wrote the file and its note, then died before its records.
    VaultManager& store = openStore({stored(1, "old.txt", {"old"})});
    VaultScanner::persistCatalog(ws.root(), store.files(), 8);
    const QString rel = QStringLiteral("vault/2024/06/") + VaultWorkspace::storedName("orphan", "orphan.txt");
    ws.write(rel, "orphan");
    CompanionNote::writeMarkdown(ws.root(), 7, rel.section(u'/', -1), rel, {"rescued"}, {});
    // And an older crash left a note binding id 9 to a file that never arrived.
    CompanionNote::writeMarkdown(ws.root(), 9, "gone.txt", "vault/2024/06/gone.txt", {"gone"}, {});
    ws.write(QStringLiteral("vault/2024/06/fresh.txt"), "fresh content");

    QCoro::waitFor(store.refresh());

    const VaultFile& orphan = file(7);
    EXPECT_EQ(orphan.filePath, rel);
    EXPECT_EQ(orphan.tags, QStringList{"rescued"});
    for (const VaultFile& f : store.files()) {
        if (f.filePath.endsWith(QLatin1String("fresh.txt"))) {
            EXPECT_NE(f.id, 7);
            EXPECT_NE(f.id, 9);
        }
    }
    EXPECT_EQ(store.files().size(), 3);
}

TEST_F(VaultDurabilityTest, SpecialFilesNeitherHangTheScanNorBlockTheIngests)
{
    VaultManager& store = openStore();
    QDir().mkpath(ws.path(".plivet"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(VaultScanner::catalogPath(ws.root())).constData(), 0644), 0);
    ws.write(QStringLiteral("vault/2024/05/kept.txt"), "kept");
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(store.files().size(), 1);
    EXPECT_TRUE(ws.catalog().files.size() == 1);

    const QString fifo = home.file("drop/pipe.txt");
    QDir().mkpath(home.file("drop"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ingest({fifo, dropped("a.txt", "alpha text")});
    ingest({dropped("b.txt", "beta text")});
    EXPECT_TRUE(storedAs("a.txt"));
    EXPECT_TRUE(storedAs("b.txt"));
    EXPECT_FALSE(storedAs("pipe.txt"));
}

TEST_F(VaultDurabilityTest, FolderTagsOfATidyingThatNoScanFollowedAreKept)
{
    ws.write(QStringLiteral("Holiday/beach.txt"), "sand and sea");
    ws.write(QStringLiteral("Holiday/hill.txt"), "a green hill");
    // The tidying ran and the process died before its scan.
    VaultConsolidator::consolidate(ws.root());
    ASSERT_FALSE(ws.exists("Holiday/beach.txt"));
    EXPECT_EQ(VaultConsolidator::pendingFolderTags(ws.root()).tagsByHash().size(), 2);

    // The real tidying and the refresh after the restart.
    VaultManager store(ws.root(), std::make_shared<VaultServices>());
    QCoro::waitFor(store.refresh());
    ASSERT_EQ(store.files().size(), 2);
    for (const VaultFile& f : store.files()) {
        EXPECT_TRUE(f.tags.contains(QStringLiteral("Holiday"))) << f.filePath.toStdString();
        EXPECT_TRUE(noteTags(f).contains(QStringLiteral("Holiday")));
    }
    EXPECT_TRUE(VaultConsolidator::pendingFolderTags(ws.root()).isEmpty());
}

TEST_F(VaultDurabilityTest, FolderTagsSurviveARefreshStoppedAfterItsKeywordWrites)
{
    // Photos put into the workspace by hand, whose keywords the scan writes back, and a text.
    constexpr int photos = 6;
    for (int i = 0; i < photos; ++i) {
        Fixtures::ImageMeta meta;
        meta.keywords = {QStringLiteral("beach")};
        ASSERT_TRUE(Fixtures::makeJpeg(ws.path(QStringLiteral("Holiday/shot%1.jpg").arg(i)), 40 + i, 30, meta));
    }
    ws.write(QStringLiteral("Holiday/plan.txt"), "ferry to the island at nine");
    {
        VaultManager stopped(ws.root(), std::make_shared<PhotoServices>(photos));
        QCoro::waitFor(stopped.refresh());
        ASSERT_TRUE(stopped.lastError()) << "the refresh was not stopped";
    }
    // The keywords changed what the photos hash to, and no catalog holds their tags yet.
    const VaultConsolidator::PendingTags kept = VaultConsolidator::pendingFolderTags(ws.root());
    ASSERT_EQ(kept.tagsByHash().size(), photos + 1);
    int changed = 0;
    for (auto it = kept.hostedPaths().constBegin(); it != kept.hostedPaths().constEnd(); ++it)
        changed += VaultScanner::sha256File(ws.path(*it)).value_or(QString()) != it.key();
    EXPECT_EQ(changed, photos);
    EXPECT_TRUE(ws.catalog().files.isEmpty());

    // The restart.
    VaultManager store(ws.root(), std::make_shared<PhotoServices>());
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(store.lastError(), std::nullopt);
    ASSERT_EQ(store.files().size(), photos + 1);
    for (const VaultFile& f : store.files()) {
        EXPECT_TRUE(f.tags.contains(QStringLiteral("Holiday"))) << f.filePath.toStdString();
        EXPECT_TRUE(noteTags(f).contains(QStringLiteral("Holiday"))) << f.filePath.toStdString();
    }
    ASSERT_EQ(ws.catalog().files.size(), photos + 1);
    for (const CatalogFile& r : ws.catalog().files)
        EXPECT_TRUE(r.tags && r.tags->contains(QStringLiteral("Holiday"))) << r.filename.toStdString();
    EXPECT_FALSE(ws.exists(".plivet/folder-tags.json"));
}

// A refresh whose catalog cannot be saved keeps the folder tags aside for the next one.
TEST_F(VaultDurabilityTest, PendingFolderTagsStayUntilACatalogHoldingThemIsSaved)
{
    ws.write(QStringLiteral("Holiday/beach.txt"), "sand and sea");
    VaultManager store(ws.root(), std::make_shared<PhotoServices>());
    {
        const FullDiskForCatalog full;
        QCoro::waitFor(store.refresh());
        ASSERT_TRUE(store.lastError());
    }
    EXPECT_EQ(VaultConsolidator::pendingFolderTags(ws.root()).tagsByHash().size(), 1);
    // The next refresh finds the file by where it was put and saves its tag.
    ASSERT_EQ(store.files().size(), 1);
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(store.lastError(), std::nullopt);
    ASSERT_EQ(ws.catalog().files.size(), 1);
    EXPECT_TRUE(ws.catalog().files.first().tags->contains(QStringLiteral("Holiday")));
    EXPECT_FALSE(ws.exists(".plivet/folder-tags.json"));
}

TEST_F(VaultDurabilityTest, ARefreshThatCannotTidySaysWhereAndWhy)
{
    struct Case {
        const char* name;
        QStringList loose;                           // workspace-relative
        std::function<void()> block;                 // makes the tidying fail
        std::function<void()> unblock;
        std::function<QString()> path;               // what the error must name
        const char* reason;
        bool byPermissions = false;                  // blocked by taking write permission away
    };
    const QString longName = QString(250, u'n') + QStringLiteral(".txt");
    QStringList ten;
    for (int i = 0; i < 10; ++i) ten.append(QStringLiteral("Scans/doc%1.txt").arg(i));
    QStringList trips;
    for (int i = 0; i < 10; ++i) trips.append(QStringLiteral("Trips/day%1.txt").arg(i));
    const bool permissions = permissionsStopWrites(home.file(QStringLiteral("probe")));
    const QList<Case> cases{
        {"a month folder where a file lies", ten,
         [&] {
             // Last changed in May 2019, so filed there.
             for (const QString& rel : ten) {
                 QFile f(ws.path(rel));
                 ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                 ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2019, 5, 10), QTime(12, 0)), QFileDevice::FileModificationTime));
             }
             ws.write(QStringLiteral("vault/2019"), "a file, not a folder");
         },
         [] {}, [&] { return ws.path(QStringLiteral("vault/2019/05")); }, "Not a directory"},
        {"a name too long once stored", {QStringLiteral("Letters/") + longName}, [] {}, [] {},
         [&] { return ws.path(QStringLiteral("Letters/") + longName); }, "File name too long"},
        // Moved, they would lose their tags to a crash before the catalog holds them.
        {"folder tags that cannot be kept aside", trips,
         [] {
             AtomicFile::setWriteFailure([](const QString& path) -> std::optional<QString> {
                 if (path.endsWith(QLatin1String("/.plivet/folder-tags.json"))) return QStringLiteral("No space left on device");
                 return std::nullopt;
             });
         },
         [] { AtomicFile::setWriteFailure({}); }, [&] { return ws.path(QStringLiteral(".plivet/folder-tags.json")); },
         "No space left on device"},
        {"a read-only workspace", trips, [&] { setWritable(ws.root(), false); }, [&] { setWritable(ws.root(), true); },
         [&] { return ws.path(QStringLiteral(".plivet/folder-tags.json")); }, "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byPermissions && !permissions) {
            std::printf("[ SKIPPED  ] %s: this process writes into folders without write permission (root)\n", c.name);
            continue;
        }
        QDir(ws.root()).removeRecursively();
        VaultManager store(ws.root(), std::make_shared<PhotoServices>());
        QCoro::waitFor(store.refresh());  // the layout, with this month's folder
        for (int i = 0; i < c.loose.size(); ++i) ws.write(c.loose[i], QByteArray("loose ") + QByteArray::number(i));
        c.block();
        // Undone however the case ends.
        const struct Unblock {
            const std::function<void()>& undo;
            ~Unblock() { undo(); }
        } unblock{c.unblock};
        for (int run = 0; run < 2; ++run) {
            QCoro::waitFor(store.refresh());
            ASSERT_TRUE(store.lastError()) << "run " << run;
            EXPECT_TRUE(store.lastError()->contains(c.path())) << store.lastError()->toStdString();
            EXPECT_TRUE(store.lastError()->contains(QLatin1String(c.reason))) << store.lastError()->toStdString();
        }
        for (const QString& rel : c.loose) EXPECT_TRUE(ws.exists(rel)) << rel.toStdString();
        for (const VaultFile& f : store.files())
            for (const QString& rel : c.loose) EXPECT_FALSE(f.filename.endsWith(rel.section(u'/', -1))) << f.filePath.toStdString();
    }
}

TEST_F(VaultDurabilityTest, AnUnfinishedCopyIsNeverRecorded)
{
    VaultManager& store = openStore();
    // What a crash in the middle of a copy leaves.
    const QString leftover = thisMonth() + QStringLiteral("/.0123abcd_half.txt.part");
    ws.write(leftover, "half of a fi");
    ingest({dropped("whole.txt", "the whole file")});
    ASSERT_EQ(store.files().size(), 1);
    EXPECT_TRUE(storedAs("whole.txt"));
    const QString folder = ws.path(thisMonth());
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QLatin1String(".0123abcd_half.txt.part") || !name.endsWith(QLatin1String(".part"))) << name.toStdString();
}

// What a dead process left half written goes when the next one first opens the workspace;
// later refreshes leave partial items alone, as an import of this process may be writing them.
TEST_F(VaultDurabilityTest, PartialItemsOfADeadProcessGoAtTheFirstRefreshAlone)
{
    const QString copy = thisMonth() + QStringLiteral("/.0123abcd_half.txt.part");
    const QString unpack = thisMonth() + QStringLiteral("/.Trip_1.part");
    const QString deeper = thisMonth() + QStringLiteral("/Trip/.draft.part");
    ws.write(copy, "half of a fi");
    ws.write(unpack + QStringLiteral("/day1.txt"), "half a mem");
    ws.write(deeper, "the user's own");
    ws.write(thisMonth() + QStringLiteral("/Trip/day2.txt"), "ferries at noon");
    VaultManager store(ws.root(), std::make_shared<VaultServices>());
    QCoro::waitFor(store.refresh());
    EXPECT_FALSE(QFileInfo::exists(ws.path(copy)));
    EXPECT_FALSE(QFileInfo::exists(ws.path(unpack)));
    EXPECT_EQ(ws.read(deeper), QByteArray("the user's own"));
    ASSERT_EQ(store.files().size(), 1);

    ws.write(copy, "being written");
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(ws.read(copy), QByteArray("being written"));
    EXPECT_EQ(store.files().size(), 1);
}

TEST_F(VaultDurabilityTest, AFileWhoseNameIsNotUtf8IsStoredUnderAReadableNameAndTagged)
{
    QDir().mkpath(ws.path("Archiv"));
    const QByteArray raw = QFile::encodeName(ws.path("Archiv")) + "/caf\xe9 men\xfc.txt";
    ASSERT_TRUE(Fixtures::writeRawNamed(raw, "soup of the day"));
    VaultManager store(ws.root(), std::make_shared<VaultServices>());
    QCoro::waitFor(store.refresh());
    ASSERT_EQ(store.files().size(), 1);
    const VaultFile& f = store.files().first();
    EXPECT_TRUE(f.filename.endsWith(QStringLiteral("café menü.txt"))) << f.filename.toStdString();
    EXPECT_TRUE(f.tags.contains(QStringLiteral("Archiv")));
    EXPECT_EQ(ws.read(f.filePath), QByteArray("soup of the day"));
    EXPECT_EQ(store.lastNotice(), std::nullopt);
}

}  // namespace
