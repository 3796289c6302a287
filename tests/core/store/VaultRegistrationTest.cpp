/*
 * Checks how findings of a batch import become records, and how refreshes keep clear of an import
 * that is still staging its files. Most cases write real files into the workspace with staged(),
 * open a store over a prepared catalogue and pass the findings to registered(), whose result is
 * compared with the number of new records. They then look at the records, the notes, the trash and
 * the counters of the services. The later cases start importSources() and refresh() as coroutines
 * next to each other and spin the event loop until both have ended.
 */
#include "IngestStore.h"

#include "assistant/PlivetSkills.h"
#include "l10n/GuideCopy.h"
#include "store/BatchImportViewModel.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString sha(const QByteArray& bytes) { return VaultWorkspace::sha(bytes); }

// Adds to IngestTest what these cases share: findings whose files are really on disk, a folder to
// import from outside the workspace, and a wait for a coroutine that gives up instead of hanging.
class VaultRegistrationTest : public IngestTest {
protected:
    // A file the batch importer staged at `rel` inside the workspace.
    ArchiveImporter::Finding staged(const QString& rel, const QByteArray& bytes, const QStringList& tags,
                                    const std::optional<QString>& language = QStringLiteral("en"))
    {
        ArchiveImporter::Finding f;
        f.url = ws.write(rel, bytes);
        // The hash goes in upper case while the cases compare records with plain sha(), so
        // matching and storing it both depend on registration evening out the case.
        f.contentHash = sha(bytes).toUpper();
        f.byteSize = bytes.size();
        f.createdAt = QDateTime(QDate(2022, 11, 5), QTime(8, 30));
        f.tags = tags;
        f.extractedText = QString::fromUtf8(bytes);
        f.languageCode = language;
        return f;
    }
    // Ends in a slash so that a file name can be appended directly.
    QString staging() const { return thisMonth() + "/import-1/"; }
    // A folder "trip" outside the workspace, as the user drops it on the window.
    QString droppedTrip()
    {
        // Both files land below the same "drop/trip" folder, so the folder itself can be handed
        // over as one source and its inner layout checked afterwards.
        dropped("trip/ferry.txt", kHarbourText);
        dropped("trip/notes/day2.txt", "Day two: the lighthouse and the cliffs.");
        return home.file("drop/trip");
    }
    // Whether the task ends while the event loop runs (false: it was held for good).
    static bool ends(QCoro::Task<> task)
    {
        // The flag is shared because the coroutine may outlive this call when the wait gives up. A
        // plain local captured by reference would then be written to after its end.
        auto done = std::make_shared<bool>(false);
        // A QCoro task starts at once and runs on after its Task object is gone, so the returned
        // Task can be dropped here and the flag alone tells when it has ended.
        marked(std::move(task), done);
        return spinUntil([&] { return *done; });
    }
    // Both arguments are taken by value, so they live in the coroutine's own frame while it is
    // suspended in co_await. References to the caller's locals could be dead when it resumes.
    static QCoro::Task<> marked(QCoro::Task<> task, std::shared_ptr<bool> done)
    {
        co_await task;
        *done = true;
    }
};

TEST_F(VaultRegistrationTest, AnEmptyListChangesNothing)
{
    VaultManager& store = openStore();
    // Seeded so that the check below can tell a list left alone from one that was reset to empty.
    store.setRecentCollapsedNames({"x.txt"});
    EXPECT_EQ(registered({}), 0);
    EXPECT_EQ(store.recentCollapsedNames(), QStringList{"x.txt"});
    EXPECT_FALSE(catalogExists());
}

TEST_F(VaultRegistrationTest, CataloguedContentIsLeftOutAndNothingIsWritten)
{
    const VaultFile kept = stored(1, VaultWorkspace::storedName(kHarbourText, "harbour.txt"), {"harbour"}, {}, kHarbourText);
    VaultManager& store = openStore({kept});
    store.setRecentCollapsedNames({"x.txt"});
    const ArchiveImporter::Finding again = staged(staging() + "harbour.txt", kHarbourText, {"harbour"});

    // The same finding is passed twice, so the second one can meet a staged file that has already
    // been moved away. The trash has to end up with one entry, not two.
    EXPECT_EQ(registered({again, again}), 0);
    EXPECT_EQ(store.files(), QList<VaultFile>{kept});
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites, 0);
    EXPECT_EQ(store.recentCollapsedNames(), QStringList{"x.txt"});
    // No record means no note either: 2 is the id that would follow the kept record's 1.
    EXPECT_FALSE(ws.exists(VaultPaths::markdownRelative(2, "harbour.txt")));
    // The staged copy went to the trash, with the staging folder it leaves empty; the stored
    // original stays.
    EXPECT_EQ(VaultWorkspace::trashed(home.path()), QStringList{"harbour.txt"});
    EXPECT_FALSE(ws.exists(staging()));
    EXPECT_TRUE(ws.exists(thisMonth()));
    EXPECT_EQ(ws.read(kept.filePath), kHarbourText);
}

TEST_F(VaultRegistrationTest, AStagedFileStaysUnlessAnotherFileOnDiskHoldsTheSameBytes)
{
    // The record's file is gone: the staged file is the only one with its content.
    VaultFile gone = stored(1, "gone.txt", {"gone"}, {}, "gone bytes");
    ASSERT_TRUE(QFile::remove(gone.physicalURL));
    // A scan that ran meanwhile recorded the staged file itself.
    VaultFile found = stored(2, "found.txt", {"found"}, {}, "found bytes");
    // Path and URL both point to the staged place, so the record and the finding name one and the
    // same file. Trashing it as a duplicate would take away the record's own file.
    found.filePath = staging() + "found.txt";
    found.physicalURL = ws.path(found.filePath);
    // Only the stored name's eight digits match; the bytes differ.
    const VaultFile named = stored(3, VaultWorkspace::storedName("named bytes", "named.txt"), {"named"}, {}, "other bytes");
    openStore({gone, found, named});

    const QList<ArchiveImporter::Finding> findings{staged(staging() + "gone.txt", "gone bytes", {"gone"}),
                                                   staged(found.filePath, "found bytes", {"found"}),
                                                   staged(staging() + "named.txt", "named bytes", {"named"})};
    // All three count as known and are left out, yet their files stay. Skipping a finding and
    // trashing its file are separate decisions, and the second needs another file on disk with the
    // same bytes.
    EXPECT_EQ(registered(findings), 0);
    for (const ArchiveImporter::Finding& f : findings) EXPECT_TRUE(QFileInfo::exists(f.url)) << f.url.toStdString();
    EXPECT_TRUE(VaultWorkspace::trashed(home.path()).isEmpty());
}

TEST_F(VaultRegistrationTest, FindingsBecomeRecordsWithNotesAndKeywords)
{
    // With 9 as the highest id, the three findings get 10, 11 and 12, and the catalogue's next
    // free id ends up at 13.
    const VaultFile old = stored(9, "0000abcd_old.txt", {"old"});
    VaultManager& store = openStore({old});
    // The blanks around "harbour" must be gone from the record's tags and from the keys of its tag
    // languages.
    const ArchiveImporter::Finding text = staged(staging() + "trip/ferry.txt", "Ferry times for the harbour.", {"ferry", " harbour "});
    const ArchiveImporter::Finding photo = staged(staging() + "trip/beach.JPG", "jpeg bytes", {"beach"}, std::nullopt);
    // Neither an empty tag list here nor the photo's missing language keeps a finding out, hence
    // the expected three.
    const ArchiveImporter::Finding bare = staged(staging() + "trip/empty.txt", "plain words here", {});

    EXPECT_EQ(registered({text, photo, bare}), 3);

    QList<qint64> ids;
    for (const VaultFile& f : store.files()) ids.append(f.id);
    EXPECT_EQ(ids, (QList<qint64>{9, 10, 11, 12}));
    const VaultFile& f = file(10);
    const QString rel = staging() + "trip/ferry.txt";
    EXPECT_EQ(f.filename, "ferry.txt");
    EXPECT_EQ(f.filePath, rel);
    EXPECT_EQ(f.displayPath(), "~/Documents/PlivetWorkspace/" + rel);
    EXPECT_EQ(f.physicalURL, text.url);
    EXPECT_EQ(f.markdownPath, VaultPaths::markdownRelative(10, "ferry.txt"));
    EXPECT_EQ(f.tags, (QStringList{"ferry", "harbour"}));
    // The finding carried this hash in upper case; the record has to hold it as sha() gives it.
    EXPECT_EQ(f.contentHash, sha("Ferry times for the harbour."));
    EXPECT_EQ(f.byteSize, text.byteSize);
    EXPECT_EQ(f.createdAt, text.createdAt);
    EXPECT_EQ(f.originalPath, std::nullopt);
    EXPECT_EQ(f.tagLanguages, (QMap<QString, QString>{{"ferry", "en"}, {"harbour", "en"}}));
    EXPECT_EQ(CompanionNote::readFrontMatter(note(f)).sourceFileId, 10);
    EXPECT_EQ(body(f), "Ferry times for the harbour.");

    // Keywords only for the image, which has tags.
    ASSERT_EQ(services->keywordWrites.size(), 1);
    EXPECT_EQ(services->keywordWrites.first().first, photo.url);
    EXPECT_EQ(services->keywordWrites.first().second, QStringList{"beach"});

    // Everything written once the findings are in.
    const VaultCatalog catalog = ws.catalog();
    EXPECT_EQ(catalog.files.size(), 4);
    EXPECT_EQ(catalog.nextFileId, 13);
    EXPECT_FALSE(store.tree().isEmpty());
    EXPECT_GE(services->labelIndexWrites, 1);
    // The last index write must have seen the final list of records. One made before the last
    // record was added would fail here.
    EXPECT_EQ(services->lastLabelFiles, store.files());
    EXPECT_TRUE(ws.exists(".plivet/plivet.json"));
    EXPECT_TRUE(store.lexicon().resolve("ferry"));
    EXPECT_TRUE(store.recentCollapsedNames().isEmpty());
}

TEST_F(VaultRegistrationTest, OnlyTheFirstOfOneContentOrOnePathIsRegistered)
{
    const VaultFile kept = stored(1, "0000abcd_kept.txt", {"kept"});
    VaultManager& store = openStore({kept});
    const ArchiveImporter::Finding first = staged(staging() + "a.txt", "same bytes", {"a"});
    const ArchiveImporter::Finding sameContent = staged(staging() + "copy/a.txt", "same bytes", {"a"});
    // Of the five findings two remain. sameContent repeats the hash of a.txt under another path,
    // samePathAgain repeats the path of b.txt under another hash, and cataloguedPath brings new
    // content at the path of the kept record.
    ArchiveImporter::Finding samePath = staged(staging() + "b.txt", "bytes of b", {"b"});
    ArchiveImporter::Finding samePathAgain = samePath;
    // Only the field changes, not the file, so this finding can be recognised by its path alone.
    samePathAgain.contentHash = sha("other bytes");
    ArchiveImporter::Finding cataloguedPath = staged(kept.filePath, "new bytes at a catalogued path", {"c"});

    EXPECT_EQ(registered({first, sameContent, samePath, samePathAgain, cataloguedPath}), 2);
    QStringList paths;
    for (const VaultFile& f : store.files()) paths.append(f.filePath);
    EXPECT_EQ(paths, (QStringList{kept.filePath, staging() + "a.txt", staging() + "b.txt"}));
}

TEST_F(VaultRegistrationTest, ANoteThatCannotBeWrittenLeavesTheDefaultPath)
{
    VaultManager& store = openStore();
    // A folder with the note's name blocks the path, so writing the note fails while the rest of
    // the registration can go on.
    ASSERT_TRUE(QDir().mkpath(ws.path(VaultPaths::markdownRelative(1, "a.txt"))));
    EXPECT_EQ(registered({staged(staging() + "a.txt", "alpha words", {"alpha"})}), 1);
    ASSERT_EQ(store.files().size(), 1);
    EXPECT_EQ(store.files().first().markdownPath, VaultPaths::markdownRelative(1, "a.txt"));
}

TEST_F(VaultRegistrationTest, AFindingOutsideTheWorkspaceIsLeftOut)
{
    openStore();
    ArchiveImporter::Finding outside;
    outside.url = dropped("photo.jpg", "jpeg bytes");
    outside.contentHash = sha("jpeg bytes");
    outside.tags = {"beach"};
    // And one that reaches out through a link inside the workspace.
    ASSERT_TRUE(QDir().mkpath(ws.path(staging())));
    // The link's own path lies inside the workspace and only its target is outside. Comparing
    // paths as text would let it through; the expected zero needs the link resolved.
    ASSERT_TRUE(QFile::link(outside.url, ws.path(staging() + "link.jpg")));
    ArchiveImporter::Finding linked = outside;
    linked.url = ws.path(staging() + "link.jpg");

    EXPECT_EQ(registered({outside, linked}), 0);
    EXPECT_TRUE(services->keywordWrites.isEmpty());
    EXPECT_FALSE(ws.exists("workplace"));
}

TEST_F(VaultRegistrationTest, AfterwardsDuplicatesAreCollapsedAndStoredTagsCleaned)
{
    const QByteArray bytes = "the same content";
    // Records 1 and 2 hold the same bytes under different names, and record 3 has one tag to be
    // cleaned away. The new finding has nothing to do with them.
    const VaultFile a = stored(1, VaultWorkspace::storedName(bytes, "a.txt"), {"x"}, {}, bytes);
    const VaultFile b = stored(2, VaultWorkspace::storedName(bytes, "a (1).txt"), {"y"}, {}, bytes);
    const VaultFile c = stored(3, "0000abcd_c.txt", {"IMG_1234", "beach"});
    VaultManager& store = openStore({a, b, c});

    // The result counts the new record alone. The collapse shows in the names and in the ids: 2
    // disappears, and the new record gets 4 rather than the freed number.
    EXPECT_EQ(registered({staged(staging() + "n.txt", "new words", {"new"})}), 1);

    EXPECT_EQ(store.recentCollapsedNames(), QStringList{"a (1).txt"});
    QList<qint64> ids;
    for (const VaultFile& f : store.files()) ids.append(f.id);
    EXPECT_EQ(ids, (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(file(3).tags, QStringList{"beach"});
    EXPECT_EQ(store.lastNotice(), std::nullopt);
}

TEST_F(VaultRegistrationTest, ARefreshAskedForWhileAFolderIsStagedRunsAfterItsRegistration)
{
    VaultManager& store = openStore();
    const QString trip = droppedTrip();
    BatchImportViewModel batch;
    services->holdConsolidation = true;  // a refresh that starts stops before its walk

    // The task runs up to its first suspension before the call returns, so the order of these two
    // lines matters: the refresh must be asked for once the import is under way.
    QCoro::Task<> importing = batch.importSources({trip}, store);  // copies in the background
    QCoro::Task<> rescan = store.refresh();                        // Rescan, while it copies
    // The importer's last report comes once the files are copied and recognised; a scan that
    // goes on from here would find them in place, not yet registered.
    ASSERT_TRUE(spinUntil([&] { return batch.progress() == 1.0; }));
    // Lets go any refresh that started too early. It would walk the copied but unregistered files
    // now, and the records and the count below would give it away.
    services->release();
    ASSERT_TRUE(ends(std::move(importing)));
    ASSERT_TRUE(ends(std::move(rescan)));

    EXPECT_EQ(batch.statusMessage(), GuideCopy::archiveDone(2, 0, AppLanguage::en));
    EXPECT_TRUE(alert->shown.isEmpty());
    QStringList paths;
    for (const VaultFile& f : store.files()) paths.append(f.filePath);
    // The folder keeps its name and its inner layout below the month folder.
    EXPECT_EQ(paths, (QStringList{thisMonth() + "/trip/ferry.txt", thisMonth() + "/trip/notes/day2.txt"}));
    EXPECT_EQ(file(1).contentHash, sha(kHarbourText));
    EXPECT_TRUE(file(1).tags.contains("harbour")) << file(1).tags.join(u',').toStdString();
    EXPECT_EQ(services->consolidations, 1);  // the refresh was put off, not dropped
}

TEST_F(VaultRegistrationTest, ARefreshWhileStagingFillsAFileWaitsAndLeavesNoStaleRecord)
{
    VaultManager& store = openStore();
    const QByteArray whole = "the whole of the ferry timetable, every hour";
    const QString rel = staging() + "ferry.txt";
    // Refreshes wait for as long as this pointer lives, so the case itself decides when they may
    // run.
    std::shared_ptr<const void> hold = store.holdRefreshes();  // as a batch import does
    // A record made from these ten bytes would carry a hash and a size that are wrong as soon as
    // the whole file is there.
    ws.write(rel, whole.left(10));                             // part of the file copied
    QCoro::Task<> rescan = store.refresh();                    // Rescan, or an ingest's own refresh
    // A refresh that began would be scanning now; let it end before the copy does.
    ASSERT_TRUE(spinUntil([&] { return !store.isScanning(); }));
    // A second request during the same hold, to see that waiting requests share one run.
    QCoro::Task<> another = store.refresh();
    const ArchiveImporter::Finding f = staged(rel, whole, {"ferry"});  // copied whole and recognised
    EXPECT_EQ(registered({f}), 1);
    // Registering does not release the waiting refreshes; that takes the reset of the hold below.
    EXPECT_EQ(services->consolidations, 0);

    hold.reset();
    ASSERT_TRUE(ends(std::move(rescan)));
    ASSERT_TRUE(ends(std::move(another)));
    EXPECT_EQ(services->consolidations, 1);  // one run for both
    ASSERT_EQ(store.files().size(), 1);
    EXPECT_EQ(store.files().first().contentHash, sha(whole));
    EXPECT_EQ(store.files().first().byteSize, whole.size());
    // Name and bytes equal the record's. Had the record kept the hash of the first ten bytes, this
    // drop would pass for new content and add a second record.
    ingest({dropped("ferry.txt", whole)});  // the same file dropped again
    QCoro::waitFor(store.refresh());
    EXPECT_EQ(store.files().size(), 1);
}

TEST_F(VaultRegistrationTest, AFailedBatchLetsTheRefreshAskedMeanwhileRun)
{
    VaultManager& store = openStore();
    const QString bad = dropped("broken.zip", QByteArray("PK\x03\x04 not an archive", 22));
    BatchImportViewModel batch;
    QCoro::Task<> importing = batch.importSources({bad}, store);
    QCoro::Task<> rescan = store.refresh();

    // The failed import must give up its hold as well. If the hold lived on, the wait for the
    // refresh below would end in false.
    ASSERT_TRUE(ends(std::move(importing)));
    ASSERT_TRUE(ends(std::move(rescan)));
    EXPECT_EQ(batch.statusMessage(), "Could not extract broken.zip. The archive may be corrupted or unsupported.");
    EXPECT_EQ(services->consolidations, 1);
}

TEST_F(VaultRegistrationTest, AWorkspaceChosenWhileAFolderIsStagedIsNotHeldByIt)
{
    VaultManager& store = openStore();
    const QString trip = droppedTrip();
    BatchImportViewModel batch;
    QCoro::Task<> importing = batch.importSources({trip}, store);
    const VaultWorkspace other(home.file("other"));
    // The store's root changes while the import into the old workspace is still running, so the
    // hold taken for the old one must not stop a refresh of the new one.
    store.setPhysicalRoot(other.root());

    ASSERT_TRUE(ends(store.refresh()));
    ASSERT_TRUE(ends(std::move(importing)));
    EXPECT_TRUE(store.files().isEmpty());  // the new workspace gets nothing of the old one's import
    // The copy still arrives in the workspace it was started for; only its registration in the
    // store is left out.
    EXPECT_TRUE(ws.exists(thisMonth() + "/trip/ferry.txt"));
    EXPECT_FALSE(other.exists(thisMonth() + "/trip"));
}

}  // namespace
