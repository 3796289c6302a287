// Drops, searches, tag deletion and selection from the dream reader, the dream burst and the
// metadata card.
#include "WindowTesting.h"

#include "ingest/FolderEntries.h"
#include "l10n/L10n.h"

#include <QCoro/QCoroTask>

#include <QDirIterator>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Fixtures::ZipEntry;

// Drives the window's state with drops, searches, tag deletions, dream bursts and selections, then
// reads the outcome from the store, the batch importer and the recorded dream calls. Each test or
// its fixture calls makeState() before it uses the state; records and unread dreams that have to
// be there from the start are set before that call. A drop returns before its files are stored, so
// the tests wait in quietWith() before they look at the files. The derived fixtures add a private
// temporary folder, three tagged records, or two unread dreams.
class ActionsTest : public WindowTest {
protected:
    // Waits until no batch, ingest or rescan runs any more and the store holds `count` files.
    bool quietWith(qsizetype count)
    {
        // Being idle is not enough, as that also holds before the work starts or between two
        // imports; the count tells that it has happened. If the store settles on another count,
        // the wait runs to its limit and returns false.
        return spinUntil([&] { return !batch->isImporting() && !vault->isScanning() && vault->files().size() == count; });
    }
    QStringList storedNames() const
    {
        QStringList out;
        // Single files are stored under "<8 hash digits>_<name>", archive members as they are.
        static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}_"));
        // remove() changes the string it is called on, so it works on a copy: "0a1b2c3d_note.txt"
        // gives "note.txt" and the record keeps its name.
        for (const VaultFile& f : vault->files()) out.append(QString(f.filename).remove(hashed));
        out.sort();
        return out;
    }
    QString zip(const QString& name, const QString& member) const
    {
        const QString path = home.file(QStringLiteral("drop/") + name);
        // The text is made from the member's name, so archives with different members never hold
        // equal contents, which the store would skip as duplicates.
        EXPECT_TRUE(Fixtures::makeZip(path, {ZipEntry{member, "text of " + member.toUtf8()}}));
        return path;
    }
};

TEST_F(ActionsTest, TheSameItemDroppedTwiceOrThroughALinkIsTakenOnce)
{
    makeState();
    const QString note = dropped(QStringLiteral("note.txt"), "harbour ferries");
    const QString link = home.file(QStringLiteral("drop/link.txt"));
    ASSERT_TRUE(QFile::link(note, link));
    // Three paths lead to one file: the plain one, a symbolic link, and one that goes out of the
    // folder and back in.
    EXPECT_TRUE(state->ingestDropped({note, link, home.file(QStringLiteral("drop/../drop/note.txt"))}));
    ASSERT_TRUE(quietWith(1));
    // One stored file is already the expected count, so the extra wait gives a second import the
    // time to show itself.
    settle(50);
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("note.txt")});
    // The store would have reported the repeats as skipped duplicates.
    EXPECT_EQ(vault->lastNotice(), std::nullopt);
}

TEST_F(ActionsTest, ArchivesAndFoldersGoToTheBatchDocumentsAndFilesToTheIngest)
{
    makeState();
    const QString package = home.file(QStringLiteral("drop/Report.pages"));
    // Report.pages is a folder on disk, yet it counts as one document: the stored names below hold
    // it whole and no index.xml.
    ASSERT_TRUE(Fixtures::writeFile(package + QStringLiteral("/index.xml"), "<document/>"));
    const QString folder = home.file(QStringLiteral("drop/trip"));
    ASSERT_TRUE(Fixtures::writeFile(folder + QStringLiteral("/day1.txt"), "ferries leave every hour"));
    const QString archive = zip(QStringLiteral("letters.zip"), QStringLiteral("letter.txt"));
    const QString photo = home.file(QStringLiteral("drop/photo.jpg"));
    ASSERT_TRUE(Fixtures::makeJpeg(photo, 80, 60));

    EXPECT_TRUE(state->ingestDropped({package, archive, folder, photo}));
    // Checked before the test runs the event loop, so the batch has to start within the drop
    // itself.
    EXPECT_TRUE(batch->isImporting());
    ASSERT_TRUE(quietWith(4)) << storedNames().join(u' ').toStdString();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Report.pages"), QStringLiteral("day1.txt"),
                                          QStringLiteral("letter.txt"), QStringLiteral("photo.jpg")}));
}

TEST_F(ActionsTest, ADroppedFolderLeavesOneFileOfEachContentAndNothingForTheNextScan)
{
    makeState();
    const QString folder = home.file(QStringLiteral("drop/trip"));
    // Same bytes as day1.txt one level up, so the three files hold two contents.
    ASSERT_TRUE(Fixtures::writeFile(folder + QStringLiteral("/copies/day1.txt"), "ferries leave every hour"));
    ASSERT_TRUE(Fixtures::writeFile(folder + QStringLiteral("/day1.txt"), "ferries leave every hour"));
    ASSERT_TRUE(Fixtures::writeFile(folder + QStringLiteral("/day2.txt"), "the tram climbs the hill"));
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(folder)});
    const VaultWorkspace ws(root());
    // Every file below "vault", against the records' paths.
    const auto inVault = [&] {
        QStringList out;
        // Each absolute path loses the root and the slash after it, which makes it comparable with
        // a record's filePath. Hidden files are listed too, so a leftover under a dotted name
        // would show.
        QDirIterator it(ws.path(QStringLiteral("vault")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(it.next().mid(root().size() + 1));
        out.sort();
        return out;
    };
    const auto recorded = [&] {
        QStringList out;
        for (const VaultFile& f : vault->files()) out.append(f.filePath);
        out.sort();
        return out;
    };

    struct Round {
        const char* notice;
        // A running total for the whole trash: the first round puts 1 file there, the second all
        // 3, and 1 + 3 = 4.
        qsizetype trashed;
    };
    // The folder, then the same folder again: everything in it is stored already.
    for (const Round& round : {Round{"tagged 2 file(s), skipped 1 duplicate(s)", 1}, Round{"tagged 0 file(s), skipped 3 duplicate(s)", 4}}) {
        SCOPED_TRACE(round.notice);
        EXPECT_TRUE(state->ingestDroppedData(drop));
        // In the second round the store holds 2 files before the drop, so there only the running
        // import keeps this wait from ending at once.
        ASSERT_TRUE(quietWith(2)) << storedNames().join(u' ').toStdString();
        const QString done = QStringLiteral("Archive import finished: %1.").arg(QString::fromUtf8(round.notice));
        EXPECT_EQ(batch->statusMessage(), done);
        EXPECT_EQ(vault->lastNotice(), done);
        // Works both ways: no file on disk without a record, and no record without its file.
        EXPECT_EQ(inVault(), recorded());
        EXPECT_EQ(VaultWorkspace::trashed(home.path()).size(), round.trashed);
    }
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("day1.txt"), QStringLiteral("day2.txt")}));
    const QDate today = QDate::currentDate();
    // The second drop finds the name "trip" taken, so its leftovers would lie in a numbered folder
    // beside the first.
    EXPECT_FALSE(ws.exists(QString::asprintf("vault/%04d/%02d/trip (1)", today.year(), today.month())));

    // A rescan finds nothing to collapse, says nothing and rewrites nothing.
    const QList<VaultFile> records = vault->files();
    const QByteArray catalog = ws.read(QStringLiteral(".plivet/catalog.json"));
    // Cleared first, so that a notice seen after the refresh can only come from the refresh.
    vault->setLastNotice(std::nullopt);
    QCoro::waitFor(vault->refresh());
    EXPECT_EQ(vault->lastNotice(), std::nullopt);
    EXPECT_TRUE(vault->recentCollapsedNames().isEmpty());
    EXPECT_EQ(vault->files(), records);
    EXPECT_EQ(ws.read(QStringLiteral(".plivet/catalog.json")), catalog);
    EXPECT_EQ(inVault(), recorded());
}

TEST_F(ActionsTest, ADropOfMissingPathsTakesNothing)
{
    makeState();
    // The spies count changes, so they also catch an import or scan that starts and ends before
    // the checks, which reading the final state would miss.
    QSignalSpy status(batch.get(), &BatchImportViewModel::statusMessageChanged);
    QSignalSpy scanning(vault.get(), &VaultManager::isScanningChanged);
    EXPECT_FALSE(state->ingestDropped({home.file(QStringLiteral("gone.txt")), home.file(QStringLiteral("gone.zip")),
                                       home.file(QStringLiteral("gone"))}));
    EXPECT_FALSE(state->ingestDropped({}));
    settle(50);
    EXPECT_EQ(status.size(), 0);
    EXPECT_EQ(scanning.size(), 0);
}

TEST_F(ActionsTest, AnArchiveDroppedWhileABatchRunsIsImportedAfterIt)
{
    makeState();
    const QString first = zip(QStringLiteral("first.zip"), QStringLiteral("one.txt"));
    const QString second = zip(QStringLiteral("second.zip"), QStringLiteral("two.txt"));
    EXPECT_TRUE(state->ingestDropped({first}));
    // The second drop only tests the queue if the first batch is still running, hence the hard
    // stop here. The test does not run the event loop between the two drops.
    ASSERT_TRUE(batch->isImporting());
    EXPECT_TRUE(state->ingestDropped({second}));
    ASSERT_TRUE(quietWith(2)) << storedNames().join(u' ').toStdString();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

// Names in another encoding, as old archives and other systems leave them, dropped the way the
// desktop hands them over: percent-escaped bytes in the drop's "text/uri-list".
class UnreadableDropTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // The optional keeps a variable that was not set apart from one set to an empty value;
        // TearDown removes it in the first case and writes the value back in the second.
        m_savedTemporary = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        ASSERT_TRUE(QDir().mkpath(temporary()));
        // Temporary files now land in a folder of the test's own, so a test can check that it is
        // empty once the imports have ended.
        qputenv("TMPDIR", QFile::encodeName(temporary()));
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("drop"))));
    }
    void TearDown() override
    {
        m_savedTemporary ? qputenv("TMPDIR", *m_savedTemporary) : qunsetenv("TMPDIR");
        // The temporary home could not remove what it cannot name.
        for (const QByteArray& name : FolderEntries::rawNames(folder()).value_or(QList<QByteArray>())) ::unlink(folder() + '/' + name);
        ActionsTest::TearDown();
    }
    QString temporary() const { return home.file(QStringLiteral("tmp")); }
    // Kept as bytes, because the names joined to it are not valid UTF-8 and would not survive a
    // round trip through QString.
    QByteArray folder() const { return QFile::encodeName(home.file(QStringLiteral("drop"))); }
    // The drop of these names in the drop folder.
    std::unique_ptr<QMimeData> drop(const QList<QByteArray>& names) const
    {
        QByteArray uris;
        // Bytes outside the unreserved ASCII set are escaped, except the slashes: "Men\xfc.txt"
        // becomes "Men%FC.txt". The list format ends each line with CR and LF.
        for (const QByteArray& name : names) uris += "file://" + (folder() + '/' + name).toPercentEncoding("/") + "\r\n";
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("text/uri-list"), uris);
        return data;
    }

private:
    std::optional<QByteArray> m_savedTemporary;
};

// The two text files read alike once decoded as UTF-8; only their bytes tell them apart.
TEST_F(UnreadableDropTest, AFileWhoseNameIsNotUtf8IsStoredUnderItsReadableNameAndTagged)
{
    makeState();
    // Listed in byte order, because the sorted folder listing is compared with this list at the
    // end: B before c, then 0xe8 before 0xe9. A hex escape takes in every hex digit that follows,
    // so the character after it must not be one.
    const QList<QByteArray> names{"Brief\xe9.zip", "caf\xe8 men\xfc.txt", "caf\xe9 men\xfc.txt"};
    ASSERT_TRUE(Fixtures::makeZip(home.file(QStringLiteral("drop/letters.zip")), {ZipEntry{QStringLiteral("letter.txt"), "dear harbour master"}}));
    // makeZip is given a QString path, which cannot carry the lone byte 0xe9, so the archive is
    // made under a plain name and renamed through the system call.
    ASSERT_EQ(::rename(folder() + "/letters.zip", folder() + '/' + names[0]), 0);
    ASSERT_TRUE(Fixtures::writeRawNamed(folder() + '/' + names[1], "harbour ferries leave at noon"));
    ASSERT_TRUE(Fixtures::writeRawNamed(folder() + '/' + names[2], "harbour ferries leave at dusk"));

    EXPECT_TRUE(state->ingestDroppedData(*drop(names)));
    ASSERT_TRUE(quietWith(3)) << storedNames().join(u' ').toStdString();
    settle(50);
    EXPECT_EQ(storedNames(), (QStringList{QString::fromUtf8("cafè menü.txt"), QString::fromUtf8("café menü.txt"),
                                          QStringLiteral("letter.txt")}));
    for (const VaultFile& f : vault->files()) {
        // All three texts contain the word, the archive's letter included, so a file that was
        // stored but not analysed fails here.
        EXPECT_TRUE(f.tags.contains(QStringLiteral("harbour"), Qt::CaseInsensitive)) << f.tags.join(u',').toStdString();
        EXPECT_TRUE(QFileInfo(f.physicalURL).isFile()) << f.filename.toStdString();
        // Where the original lies, not where its stand-in lay.
        if (f.originalPath) {
            // The prefix stops at "caf", before the first byte that is not UTF-8, so the check
            // does not depend on how that byte is decoded.
            EXPECT_TRUE(f.originalPath->startsWith(home.file(QStringLiteral("drop/caf")))) << f.originalPath->toStdString();
        }
    }
    // The originals keep their names; the stand-ins are gone once the imports have ended.
    QList<QByteArray> left = FolderEntries::rawNames(folder()).value_or(QList<QByteArray>());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names);
    EXPECT_EQ(FolderEntries::names(temporary()), QStringList());
    EXPECT_EQ(vault->lastNotice(), std::nullopt);
}

TEST_F(UnreadableDropTest, AFileThatCannotBeGivenAStandInIsNamedInTheNotice)
{
    makeState();
    // No folder can be made in a file.
    ASSERT_TRUE(Fixtures::writeFile(home.file(QStringLiteral("tmp/file")), "x"));
    // Replaces the folder set in SetUp, and has to come before the drop that needs it. TearDown
    // still restores the value saved before both.
    qputenv("TMPDIR", QFile::encodeName(home.file(QStringLiteral("tmp/file"))));
    ASSERT_TRUE(Fixtures::writeRawNamed(folder() + "/Men\xfc.txt", "soup of the day"));
    QSignalSpy scanning(vault.get(), &VaultManager::isScanningChanged);
    EXPECT_FALSE(state->ingestDroppedData(*drop({"Men\xfc.txt"})));
    settle(50);
    EXPECT_EQ(scanning.size(), 0);
    // The expected text comes from the same message key and the same lossy decoding of the name,
    // so rewording the message does not break the test.
    EXPECT_EQ(vault->lastNotice(),
              L10n::t(QStringLiteral("store.unreadableNames"), {QFile::decodeName("Men\xfc.txt")}, AppLanguage::en));
}

// The import card's drop zone hands over the drop's bytes as the window does.
TEST_F(UnreadableDropTest, TheImportCardsZoneTakesSuchANameToo)
{
    makeState();
    ASSERT_TRUE(Fixtures::writeRawNamed(folder() + "/Men\xfc.txt", "harbour soup of the day"));
    EXPECT_TRUE(state->dropDataOnImportZone(*drop({"Men\xfc.txt"})));
    ASSERT_TRUE(quietWith(1)) << storedNames().join(u' ').toStdString();
    settle(50);
    // The byte 0xfc is read as Latin-1, where it is U+00FC, instead of being stored as a
    // replacement character.
    EXPECT_EQ(storedNames(), QStringList{QString::fromUtf8("Men\u00fc.txt")});
    EXPECT_EQ(FolderEntries::names(temporary()), QStringList());
}

class SearchActionsTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // The tags and folders are chosen to separate the filters: Cat finds files 1 and 2, Dog
        // finds 1 and 3, and file 1 alone is placed in 2024/04.
        vault->setFiles({record(1, {QStringLiteral("Cat"), QStringLiteral("Dog")}, QStringLiteral("2024/04")),
                         record(2, {QStringLiteral("Cat"), QStringLiteral("beach")}),
                         record(3, {QStringLiteral("Dog")})});
        makeState();
    }
};

TEST_F(SearchActionsTest, TheSearchTextGivesTheDateRangeAndTheTagsAndPrunesTheSelection)
{
    state->setSelectedFileID(1);
    // The words part three ways: "2024-05" gives a range from 1 May 2024, "cat" gives the tag in
    // its stored spelling, and "sunny" matches no tag and hides nothing. Of the two files with
    // Cat, file 1 lies in April, so only file 2 stays and the selection of file 1 is dropped.
    state->applySearchDraft(QStringLiteral("cat 2024-05 sunny"));
    ASSERT_TRUE(state->activeDateFilter());
    EXPECT_EQ(state->activeDateFilter()->start.date(), QDate(2024, 5, 1));
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Cat")});
    EXPECT_EQ(ids(state->visibleFiles()), QList<qint64>{2});
    EXPECT_EQ(state->selectedFileID(), std::nullopt);

    state->setSelectedFileID(2);
    state->applySearchDraft(QStringLiteral("cat"));
    EXPECT_EQ(state->activeDateFilter(), std::nullopt);
    EXPECT_EQ(state->selectedFileID(), 2);  // still visible
}

TEST_F(SearchActionsTest, ADeletedTagLeavesTheSelectionAndTheSearchText)
{
    state->setSearchDraft(QStringLiteral("sunny cat dog"));
    // Setting the draft selects its tags only after a delay, unlike applySearchDraft(), whose
    // result can be read at once.
    settle();
    ASSERT_EQ(state->selectedTagNames(), (QStringList{QStringLiteral("Cat"), QStringLiteral("Dog")}));
    state->setSelectedFileID(2);
    TagStat cat;
    cat.name = QStringLiteral("Cat");
    cat.aliases = {QStringLiteral("kitty")};
    state->setTagPendingDelete(cat);

    state->confirmDeleteTag(cat);
    EXPECT_EQ(vault->tagStats().size(), 2);  // Dog, beach
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Dog")});
    // The draft is rebuilt from its free words and the remaining tags, so "dog" comes back in the
    // stored spelling.
    EXPECT_EQ(state->searchDraft(), QStringLiteral("sunny Dog"));
    EXPECT_EQ(state->selectedFileID(), std::nullopt);  // file 2 has no Dog
    EXPECT_EQ(state->tagPendingDelete(), std::nullopt);
    // A delayed search on the old text would select Cat again; after this wait it would have
    // shown.
    settle();
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Dog")});

    // Selected under an alias in another case, the entry goes too.
    state->setSelectedTagNames({QStringLiteral("KITTY"), QStringLiteral("Dog")});
    state->confirmDeleteTag(cat);
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Dog")});
}

TEST_F(SearchActionsTest, ATagFromTheDreamReaderJoinsUnlessPresentInAnyCase)
{
    // A comma separates words just as a space does, and the rewritten draft uses spaces.
    state->setSearchDraft(QStringLiteral("sunny,cat"));
    settle();
    state->addSelectedTag(QStringLiteral("CAT"));
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Cat")});
    EXPECT_EQ(state->searchDraft(), QStringLiteral("sunny Cat"));  // rewritten all the same

    state->setSelectedFileID(2);
    state->addSelectedTag(QStringLiteral("Dog"));
    EXPECT_EQ(state->selectedTagNames(), (QStringList{QStringLiteral("Cat"), QStringLiteral("Dog")}));
    EXPECT_EQ(state->searchDraft(), QStringLiteral("sunny Cat Dog"));
    // A visible file needs every selected tag. File 2 has Cat and beach but no Dog, so it drops
    // out of the selection.
    EXPECT_EQ(state->selectedFileID(), std::nullopt);
}

TEST_F(SearchActionsTest, AnImportClearsTheSearchAndSelectsTheFileButKeepsTheComparison)
{
    // These filters leave only file 1, so file 2 can be shown as selected only once they are
    // cleared. The next call fills in the text as well, so that its clearing can be seen.
    state->applySearchDraft(QStringLiteral("dog 2024-04"));
    state->setSearchDraft(QStringLiteral("dog 2024-04"));
    state->setCompareIDs({1});
    state->applyImportedFile(2);
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->activeDateFilter(), std::nullopt);
    EXPECT_TRUE(state->searchDraft().isEmpty());
    EXPECT_EQ(state->selectedFileID(), 2);
    EXPECT_EQ(state->compareIDs(), QSet<qint64>{1});
    // Lets a delayed search on the old text take effect if one is still pending; all three files
    // have to be visible afterwards.
    settle();
    EXPECT_EQ(ids(state->visibleFiles()), (QList<qint64>{3, 2, 1}));
}

class BurstTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // A burst takes the first entry, so d1 is the one to be popped and d2 is left.
        dreams.unread = {{QStringLiteral("d1"), QStringLiteral("One")}, {QStringLiteral("d2"), QStringLiteral("Two")}};
        makeState();
        // Long enough to check the state in mid-burst, and short enough for the waits of 100 and
        // 200 ms below to outlast it.
        state->setTimings({.popDelay = 40ms});
        state->setDreamOpen(true);
    }
    int pops() const { return int(dreams.calls.count(QStringLiteral("pop"))); }
};

TEST_F(BurstTest, ABurstPopsTheLatestDreamWhenItEnds)
{
    state->startPopBurst();
    EXPECT_TRUE(state->bursting());
    EXPECT_EQ(state->pendingPopID(), QStringLiteral("d1"));
    EXPECT_EQ(state->burstTitle(), QStringLiteral("One"));
    EXPECT_FALSE(state->dreamOpen());
    state->startPopBurst();  // one burst at a time
    ASSERT_TRUE(spinUntil([&] { return !state->bursting(); }));
    // Had the second call started a burst of its own, its pop would fall due within this wait and
    // the count would be 2.
    settle(100);
    EXPECT_EQ(pops(), 1);
    EXPECT_EQ(state->pendingPopID(), std::nullopt);
    EXPECT_EQ(state->burstTitle(), std::nullopt);
    EXPECT_EQ(dreams.latest()->id, QStringLiteral("d2"));
}

TEST_F(BurstTest, AWeaveDuringABurstEndsItAndNothingIsPopped)
{
    state->startPopBurst();
    // Closed by hand, so that an open reader further down can only be the work of makeDream().
    state->setDreamOpen(false);
    state->makeDream();
    EXPECT_FALSE(state->bursting());
    EXPECT_EQ(state->pendingPopID(), std::nullopt);
    EXPECT_EQ(state->burstTitle(), std::nullopt);
    EXPECT_TRUE(dreams.calls.contains(QStringLiteral("weave 0 0")));
    EXPECT_TRUE(state->dreamOpen());  // a latest dream opens in the reader
    settle(200);
    EXPECT_EQ(pops(), 0);

    // The abandoned burst's late step does not end a new burst of the same dream.
    state->startPopBurst();
    state->makeDream();
    // The abandoned burst keeps its 40 ms delay while the next one gets 10 s. After 200 ms only
    // the old step has fallen due, so a pop or an ended burst would be its doing. Both bursts are
    // for d1, so comparing the dream's id would not tell them apart.
    state->setTimings({.popDelay = 10s});
    state->startPopBurst();
    settle(200);
    EXPECT_EQ(pops(), 0);
    EXPECT_TRUE(state->bursting());
    EXPECT_EQ(state->pendingPopID(), QStringLiteral("d1"));
}

TEST_F(BurstTest, ADreamGoneMeanwhileIsNotPoppedButTheBurstEnds)
{
    state->startPopBurst();
    // The burst was started for d1. When its delay ends d2 is first, and it must not be popped in
    // place of d1.
    dreams.unread.removeFirst();  // archived from the reader meanwhile
    ASSERT_TRUE(spinUntil([&] { return !state->bursting(); }));
    EXPECT_EQ(pops(), 0);

    // With nothing unread a burst does not start at all, and a weave that yields no latest dream
    // leaves the reader closed.
    dreams.unread.clear();
    state->startPopBurst();
    EXPECT_FALSE(state->bursting());
    state->setDreamOpen(false);
    state->makeDream();
    EXPECT_FALSE(state->dreamOpen());
}

TEST_F(ActionsTest, TheMetadataCardShowsTheSelectedImageOnly)
{
    const QString photo = home.file(QStringLiteral("Workspace/vault/2024/05/photo.jpg"));
    Fixtures::ImageMeta meta;
    meta.exif[QStringLiteral("Exif.Image.Model")] = QStringLiteral("Pocket 7");
    ASSERT_TRUE(Fixtures::makeJpeg(photo, 64, 48, meta));
    VaultFile image = record(1, {});
    // The card's data is read from the file itself, so the record has to point at the real photo
    // made above.
    image.physicalURL = photo;
    VaultFile text = record(2, {});
    text.physicalURL = dropped(QStringLiteral("a.txt"), "text");
    vault->setFiles({image, text});
    makeState();

    state->setSelectedFileID(1);
    settle();
    EXPECT_EQ(state->exif().camera, QStringLiteral("Pocket 7"));
    EXPECT_EQ(state->exif().width, 64);
    state->setSelectedFileID(2);
    settle();
    EXPECT_EQ(state->exif(), EXIFInfo::empty());
    // Selecting the photo again fills the card, so the empty card after the selection is cleared
    // is a real change and not left over from the text file.
    state->setSelectedFileID(1);
    settle();
    state->setSelectedFileID(std::nullopt);
    settle();
    EXPECT_EQ(state->exif(), EXIFInfo::empty());
}

}  // namespace
