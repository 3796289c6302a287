#include "../vault/VaultTestPrinters.h"
#include "../vault/VaultWorkspace.h"

#include "TempHome.h"
#include "assistant/PlivetSkills.h"
#include "store/VaultManager.h"
#include "vault/CompanionNote.h"
#include "vault/FolderOpener.h"
#include "vault/VaultPaths.h"
#include "vault/WorkspaceChooser.h"
#include "vault/WorkspaceConfirmation.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ScriptedChooser : public WorkspaceChooser {
public:
    std::optional<QString> answer;
    QList<Request> asked;
    std::optional<QString> chooseFolder(const Request& request) override
    {
        asked.append(request);
        return answer;
    }
};

QList<qint64> idsOf(const QList<VaultFile>& files)
{
    QList<qint64> out;
    for (const VaultFile& f : files) out.append(f.id);
    return out;
}

class RecordingOpener : public FolderOpener {
public:
    QStringList opened;
    void openFolder(const QString& path) override { opened.append(path); }
};

const QByteArray kSettings = "{\n"
                             "  \"ingest_mode\" : \"copy\",\n"
                             "  \"vault_root\" : \"~\\/Documents\\/PlivetWorkspace\",\n"
                             "  \"workspace_path\" : \"~\\/Documents\\/PlivetWorkspace\"\n"
                             "}";

QString thisMonth()
{
    const QDate today = QDate::currentDate();
    return QString::asprintf("vault/%04d/%02d", today.year(), today.month());
}

class VaultManagerTest : public TempHomeTest {
protected:
    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

    void TearDown() override
    {
        // A test that failed before its release lets the held step go on now.
        if (HasFailure()) services->release();
        EXPECT_FALSE(services->overran());
    }

    QByteArray settingsFile() const { return AtomicFile::read(home.file(".plivet/settings.json")).value_or(QByteArray()); }

    // A second workspace holding one catalogued file, id 5 tagged "beta", and a chooser that
    // picks it.
    VaultWorkspace other{home.file("Other")};
    std::shared_ptr<ScriptedChooser> choosingOther() const
    {
        other.write("vault/2024/03/b.txt", "b");
        other.writeCatalog({VaultWorkspace::entry(5, "vault/2024/03/b.txt", "b", {"beta"})}, 6);
        auto chooser = std::make_shared<ScriptedChooser>();
        chooser->answer = other.root();
        return chooser;
    }
};

TEST_F(VaultManagerTest, ANewStoreOpensTheDefaultWorkspaceAndCreatesNothing)
{
    VaultManager vm;
    EXPECT_EQ(vm.physicalRoot(), home.file("Documents/PlivetWorkspace"));
    EXPECT_FALSE(QFileInfo::exists(vm.physicalRoot()));
    EXPECT_TRUE(vm.files().isEmpty());
    EXPECT_TRUE(vm.tree().isEmpty());
    EXPECT_EQ(vm.ingestMode(), IngestMode::copy);
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.lastError(), std::nullopt);
    EXPECT_EQ(vm.lastNotice(), std::nullopt);
    EXPECT_TRUE(vm.lastImportedIDs().isEmpty());
    EXPECT_FALSE(vm.lexicon().terms().isEmpty());  // the seed
    EXPECT_FALSE(QFileInfo::exists(home.file(".plivet")));
}

TEST_F(VaultManagerTest, TheLexiconOfTheWorkspaceIsLoadedAtCreation)
{
    PlivetLexicon lexicon;
    lexicon.merge(PlivetLexicon::term("tag.topic.zither", "古筝", "zither", "琴"));
    lexicon.persist(ws.root());
    VaultManager vm(ws.root());
    EXPECT_TRUE(vm.lexicon().terms().contains("tag.topic.zither"));
}

TEST_F(VaultManagerTest, ARefreshOfAMissingRootLaysOutTheWorkspace)
{
    VaultManager vm(ws.root(), services);
    QSignalSpy scanning(&vm, &VaultManager::isScanningChanged);
    QCoro::waitFor(vm.refresh());

    for (const QString& folder : {QStringLiteral("vault"), QStringLiteral("label"), QStringLiteral("workplace"),
                                  QStringLiteral("dreams"), QStringLiteral("summaries"), QStringLiteral("research"),
                                  QStringLiteral(".plivet/markdowns"), thisMonth()})
        EXPECT_TRUE(QFileInfo(ws.path(folder)).isDir()) << folder.toStdString();
    EXPECT_FALSE(ws.exists("conversations"));
    EXPECT_FALSE(ws.exists("files"));
    EXPECT_EQ(settingsFile(), kSettings);

    EXPECT_TRUE(vm.files().isEmpty());
    EXPECT_EQ(ws.read(".plivet/catalog.json"), QByteArray("{\n  \"files\" : [],\n  \"nextFileId\" : 1,\n  \"version\" : 1\n}"));
    const std::optional<PlivetSkills::Tree> tree = PlivetSkills::Tree::fromJson(ws.read(".plivet/plivet.json"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->branches.isEmpty());
    EXPECT_TRUE(ws.exists(".plivet/lexicon.json"));
    EXPECT_EQ(services->labelIndexWrites.load(), 1);

    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.lastError(), std::nullopt);
    ASSERT_EQ(scanning.size(), 2);
    EXPECT_TRUE(scanning[0][0].toBool());
    EXPECT_FALSE(scanning[1][0].toBool());
}

TEST_F(VaultManagerTest, MonthFoldersPadTheYearToFourDigits)
{
    EXPECT_EQ(VaultManager::monthDir("/w", 987, 3), "/w/vault/0987/03");
    EXPECT_EQ(VaultManager::monthDir("/w", 2024, 11), "/w/vault/2024/11");
}

// When the root cannot be made the refresh ends at once: the message is the system's, the
// records stay, nothing is scanned or written.
TEST_F(VaultManagerTest, AnUncreatableRootEndsTheRefreshWithTheSystemsMessage)
{
    ws.write("blocker", "a file where a folder should be");
    VaultManager vm(ws.path("blocker/ws"), services);
    VaultFile f;
    f.id = 4;
    vm.setFiles({f});
    QCoro::waitFor(vm.refresh());
    ASSERT_TRUE(vm.lastError());
    EXPECT_TRUE(vm.lastError()->contains(QLatin1String("Not a directory"))) << vm.lastError()->toStdString();
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.files().size(), 1);
    EXPECT_EQ(services->consolidations.load(), 0);
    EXPECT_TRUE(settingsFile().isEmpty());

    // The next refresh clears the old message first.
    vm.setPhysicalRoot(ws.path("fine"));
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(vm.lastError(), std::nullopt);
}

TEST_F(VaultManagerTest, AfterARefreshFilesAreInIdOrder)
{
    QList<CatalogFile> entries;
    const QList<QPair<QString, qint64>> placed{{"vault/2020/01/a.txt", 9}, {"vault/2021/01/b.txt", 2}, {"files/c.txt", 5},
                                               {"conversations/d.txt", 1}};
    for (const auto& [rel, id] : placed) {
        ws.write(rel, rel.toUtf8());
        entries.append(VaultWorkspace::entry(id, rel, rel.toUtf8(), {"t"}));
    }
    ws.writeCatalog(entries, 10);
    VaultManager vm(ws.root(), services);
    QSignalSpy filesChanged(&vm, &VaultManager::filesChanged);
    QCoro::waitFor(vm.refresh());
    QList<qint64> ids;
    for (const VaultFile& f : vm.files()) ids.append(f.id);
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 5, 9}));
    EXPECT_EQ(filesChanged.size(), 1);
    EXPECT_EQ(vm.tree().size(), VaultScanner::buildTree(vm.files()).size());
    EXPECT_EQ(services->lastLabelFiles, vm.files());

    // A second refresh of an unchanged workspace publishes nothing new.
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(filesChanged.size(), 1);
}

TEST_F(VaultManagerTest, ARefreshKeepsANoticeThatIsShowingButRecordsTheCollapsedNames)
{
    const QByteArray bytes = "dup";
    ws.write("vault/2024/05/a.txt", bytes);
    ws.write("vault/2024/05/a (1).txt", bytes);
    VaultManager vm(ws.root(), services);
    vm.setLastNotice(QStringLiteral("an earlier notice"));
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(vm.lastNotice(), "an earlier notice");
    EXPECT_EQ(vm.recentCollapsedNames(), QStringList{"a (1).txt"});
    EXPECT_EQ(vm.files().size(), 1);
}

TEST_F(VaultManagerTest, NoticeTexts)
{
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(VaultManager::listedIngestNames(seven, AppLanguage::en), "a, b, c, d, e and 2 more");
    EXPECT_EQ(VaultManager::listedIngestNames(seven.mid(0, 5), AppLanguage::en), "a, b, c, d, e");
    EXPECT_EQ(VaultManager::listedIngestNames({"x, y"}, AppLanguage::en), "x, y");
    EXPECT_EQ(VaultManager::collapseNotice({}, AppLanguage::en), std::nullopt);
    EXPECT_EQ(VaultManager::collapseNotice(seven, AppLanguage::en),
              "Found 7 duplicate originals, deleted copies and kept one: a, b, c, d, e and 2 more");
}

TEST_F(VaultManagerTest, PersistAllWithNoFiles)
{
    VaultManager vm(ws.root(), services);
    vm.persistAll();
    EXPECT_EQ(ws.catalog(), VaultCatalog());
    EXPECT_TRUE(vm.tree().isEmpty());
    const std::optional<PlivetSkills::Tree> tree = PlivetSkills::Tree::fromJson(ws.read(".plivet/plivet.json"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->branches.isEmpty());
}

TEST_F(VaultManagerTest, PersistAllBringsTreeCatalogAndTagTreeInLineWithTheRecords)
{
    ws.write("vault/2024/05/a.txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/05/a.txt", "a", {"alpha"})}, 2);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 1);

    QList<VaultFile> edited = vm.files();
    edited[0].tags = QStringList{"alpha", "beta"};
    vm.setFiles(edited);
    QSignalSpy treeChanged(&vm, &VaultManager::treeChanged);
    vm.persistAll();
    EXPECT_EQ(treeChanged.size(), 1);
    ASSERT_EQ(vm.tree().size(), 1);
    EXPECT_EQ(vm.tree()[0]->children[0]->children[0]->file->tags, (QStringList{"alpha", "beta"}));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"alpha", "beta"}));
    const std::optional<PlivetSkills::Tree> tree = PlivetSkills::Tree::fromJson(ws.read(".plivet/plivet.json"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->branches.size(), 1);
    EXPECT_EQ(tree->branches[0].children.size(), 2);
}

TEST_F(VaultManagerTest, TagStatisticsAreCachedUntilTheRecordsChange)
{
    VaultManager vm(ws.root(), services);
    VaultFile a;
    a.id = 1;
    a.tags = QStringList{"Beach"};
    VaultFile b;
    b.id = 2;
    b.tags = QStringList{"beach ", "sunset"};
    vm.setFiles({a, b});
    ASSERT_EQ(vm.tagStats().size(), 2);
    EXPECT_EQ(vm.tagStats()[0].name, "Beach");
    EXPECT_EQ(vm.tagStats()[0].count, 2);
    EXPECT_EQ(vm.filesWithTags({"BEACH", "sunset"}).size(), 1);
    b.tags = QStringList{"sunset"};
    vm.setFiles({a, b});
    EXPECT_EQ(vm.tagStats()[0].count, 1);
}

TEST_F(VaultManagerTest, CollapseInMemoryPublishesAndWritesOnlyWhenSomethingWentAway)
{
    const QByteArray bytes = "twin";
    ws.write("vault/2024/05/a.txt", bytes);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    const int writes = services->labelIndexWrites.load();
    EXPECT_TRUE(vm.collapseInMemory().isEmpty());
    EXPECT_EQ(services->labelIndexWrites.load(), writes);

    // A copy the store learned of without a scan (as an import would add it).
    VaultFile copy = vm.files()[0];
    copy.id = 5;
    copy.filename = "a (1).txt";
    copy.filePath = "vault/2024/05/a (1).txt";
    copy.physicalURL = ws.write(copy.filePath, bytes);
    copy.tags = QStringList{"extra"};
    const QStringList winnerTags = vm.files()[0].tags;  // whatever the analysis gave the original
    vm.setFiles({vm.files()[0], copy});
    EXPECT_EQ(vm.collapseInMemory(), QStringList{"a (1).txt"});
    ASSERT_EQ(vm.files().size(), 1);
    EXPECT_EQ(vm.files()[0].tags, winnerTags + QStringList{"extra"});
    EXPECT_EQ(ws.catalog().files.size(), 1);
    EXPECT_EQ(ws.catalog().nextFileId, 6);  // the copy's id stays spent
    EXPECT_EQ(services->labelIndexWrites.load(), writes + 1);
}

// Tag edits made while the scan runs are newer than what the scan read, and survive it.
TEST_F(VaultManagerTest, ATagEditMadeDuringTheScanSurvivesTheRefresh)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.write("vault/2024/02/b.txt", "b");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"}),
                     VaultWorkspace::entry(2, "vault/2024/02/b.txt", "b", {"beta"})},
                    3);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 2);

    // a.txt's note goes, so the next scan stops inside a.txt's text extraction, after it has
    // read the catalog and before it reaches b.txt.
    QFile::remove(ws.path(vm.files()[0].markdownPath));
    services->holdFirstExtraction = true;
    QCoro::Task<> running = vm.refresh();
    ASSERT_TRUE(services->waitUntilHeld());

    QList<VaultFile> edited = vm.files();
    edited[1].tags = QStringList{"beta", "edited"};
    vm.setFiles(edited);
    vm.persistAll();
    services->release();
    QCoro::waitFor(std::move(running));

    ASSERT_EQ(vm.files().size(), 2);
    EXPECT_EQ(vm.files()[1].tags, (QStringList{"beta", "edited"}));
    EXPECT_EQ(ws.catalog().files.value(1).tags, (QStringList{"beta", "edited"}));
    EXPECT_EQ(vm.files()[0].tags, QStringList{"alpha"});
}

// The scan writes notes as it goes, but the catalog only once, after the records have settled
// (here: after a duplicate was collapsed away).
TEST_F(VaultManagerTest, ARefreshWritesTheCatalogOnceAtTheEnd)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.write("vault/2024/01/a (1).txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"})}, 2);
    const QByteArray before = ws.read(".plivet/catalog.json");
    VaultManager vm(ws.root(), services);
    services->holdFirstExtraction = true;
    QCoro::Task<> running = vm.refresh();
    ASSERT_TRUE(services->waitUntilHeld());
    EXPECT_EQ(ws.read(".plivet/catalog.json"), before);
    services->release();
    QCoro::waitFor(std::move(running));
    const VaultCatalog after = ws.catalog();
    ASSERT_EQ(after.files.size(), 1);
    EXPECT_EQ(after.files[0].markdownPath, "workplace/file_1_a.md");
    EXPECT_EQ(after.nextFileId, 3);
}

// Requests that arrive while a refresh runs are served by one more run after it, never beside it.
TEST_F(VaultManagerTest, RefreshesRunOneAtATime)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"})}, 2);
    VaultManager vm(ws.root(), services);
    services->holdFirstExtraction = true;
    QCoro::Task<> first = vm.refresh();
    ASSERT_TRUE(services->waitUntilHeld());
    QCoro::Task<> second = vm.refresh();
    QCoro::Task<> third = vm.refresh();
    EXPECT_EQ(services->consolidations.load(), 1);
    ws.write("vault/2024/01/late.txt", "late");  // only the follow-up run can see this
    services->release();

    QCoro::waitFor(std::move(second));
    EXPECT_EQ(vm.files().size(), 2);  // the follow-up has run when the waiters return
    QCoro::waitFor(std::move(third));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(services->consolidations.load(), 2);
    EXPECT_FALSE(services->startedWhileHeld.load());
    EXPECT_FALSE(vm.isScanning());

    QCoro::waitFor(vm.refresh());  // and the store takes new requests afterwards
    EXPECT_EQ(services->consolidations.load(), 3);
}

TEST_F(VaultManagerTest, ChoosingAWorkspaceSwitchesAndRefreshesWithoutStoringIt)
{
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->answer = home.file("Chosen");
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceChooser(chooser);
    QSignalSpy rootChanged(&vm, &VaultManager::physicalRootChanged);
    vm.chooseWorkspace();

    ASSERT_EQ(chooser->asked.size(), 1);
    EXPECT_EQ(chooser->asked[0].startFolder, ws.root());
    EXPECT_EQ(chooser->asked[0].prompt, "Select Workspace");
    EXPECT_EQ(chooser->asked[0].message,
              QString::fromUtf8("Select PlivetWorkspace folder (contains vault / label / workplace). Files inside vault are "
                                "copies. This dialog only selects folders, so files are grayed out. To open copies, use "
                                "‘Open Vault’."));
    EXPECT_EQ(vm.physicalRoot(), home.file("Chosen"));
    EXPECT_EQ(rootChanged.size(), 1);
    EXPECT_TRUE(vm.isScanning());  // started, not awaited
    ASSERT_TRUE(spinUntil([&] { return !vm.isScanning(); }));
    EXPECT_TRUE(QFileInfo(home.file("Chosen/vault")).isDir());
    EXPECT_TRUE(vm.files().isEmpty());
    EXPECT_EQ(settingsFile(), kSettings);  // the fixed texts, not the chosen folder

    // The same folder again: set again, refreshed again.
    const int runs = services->consolidations.load();
    vm.chooseWorkspace();
    ASSERT_TRUE(spinUntil([&] { return !vm.isScanning(); }));
    EXPECT_EQ(services->consolidations.load(), runs + 1);
}

TEST_F(VaultManagerTest, CancellingTheChooserChangesNothing)
{
    auto chooser = std::make_shared<ScriptedChooser>();
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceChooser(chooser);
    vm.chooseWorkspace();
    EXPECT_EQ(chooser->asked.size(), 1);
    EXPECT_EQ(vm.physicalRoot(), ws.root());
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(services->consolidations.load(), 0);
    EXPECT_TRUE(settingsFile().isEmpty());
}

// The old run's results belong to the folder that was left: none of them reaches the new one,
// and the old one keeps the catalog it had, while the new workspace is refreshed next.
TEST_F(VaultManagerTest, AWorkspaceChosenDuringARefreshGetsNothingOfTheOldOne)
{
    // "Tax" and "tax": the repair after the scan would rewrite this record's note and catalog.
    ws.write("vault/2024/01/a.txt", "a");
    CompanionNote::writeMarkdown(ws.root(), 1, "a.txt", "vault/2024/01/a.txt", {"Tax", "tax"}, "body of a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"Tax", "tax"})}, 2);
    const QByteArray catalogBefore = ws.read(".plivet/catalog.json");
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceChooser(choosingOther());
    services->holdConsolidation = true;
    QCoro::Task<> running = vm.refresh();
    ASSERT_TRUE(services->waitUntilHeld());
    vm.chooseWorkspace();
    services->release();
    QCoro::waitFor(std::move(running));

    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.physicalRoot(), other.root());
    EXPECT_EQ(idsOf(vm.files()), QList<qint64>{5});
    EXPECT_EQ(vm.files().value(0).tags, QStringList{"beta"});
    EXPECT_EQ(idsOf(QList<VaultFile>(services->lastLabelFiles)), QList<qint64>{5});
    EXPECT_EQ(other.catalog().files.size(), 1);
    EXPECT_FALSE(other.exists(VaultPaths::markdownRelative(1, "a.txt")));
    EXPECT_EQ(ws.read(".plivet/catalog.json"), catalogBefore);
    EXPECT_EQ(CompanionNote::tagsFromText(QString::fromUtf8(ws.read(VaultPaths::markdownRelative(1, "a.txt")))),
              (QStringList{"Tax", "tax"}));
    EXPECT_FALSE(ws.exists(".plivet/plivet.json"));
    EXPECT_EQ(services->consolidations.load(), 2);
}

// An edit that arrives while a refresh runs waits for it and then applies to what it loaded.
TEST_F(VaultManagerTest, ATagEditMadeWhileARefreshRunsWaitsForIt)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"})}, 2);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    const VaultFile a = vm.files().value(0);

    services->holdConsolidation = true;
    QCoro::Task<> running = vm.refresh();
    ASSERT_TRUE(services->waitUntilHeld());
    vm.updateTags(a, {"alpha", "edited"});
    EXPECT_EQ(vm.files().value(0).tags, QStringList{"alpha"});
    EXPECT_EQ(ws.catalog().files.value(0).tags, QStringList{"alpha"});
    services->release();
    QCoro::waitFor(std::move(running));
    ASSERT_TRUE(spinUntil([&] { return vm.files().value(0).tags.contains("edited"); }));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"alpha", "edited"}));
}

// The refresh publishes the records and then finishes its work over later turns of the event
// loop. An edit and a refresh asked for in between wait for it: the edit lands once, and the
// refresh is served by a single run after it.
TEST_F(VaultManagerTest, WorkAskedForWhileARefreshFinishesWaitsAndIsDoneOnce)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"})}, 2);
    VaultManager vm(ws.root(), services);
    bool asked = false;
    bool askedWhileScanning = false;
    int edited = -1;
    std::optional<QCoro::Task<>> again;
    QObject::connect(&vm, &VaultManager::filesChanged, &vm, [&] {
        if (std::exchange(asked, true)) return;
        QTimer::singleShot(0, &vm, [&] {
            askedWhileScanning = vm.isScanning();
            edited = vm.addTagToFiles({1}, "late");
            again.emplace(vm.refresh());
        });
    });
    QCoro::waitFor(vm.refresh());
    ASSERT_TRUE(again.has_value());
    QCoro::waitFor(std::move(*again));
    EXPECT_FALSE(vm.isScanning());

    EXPECT_TRUE(askedWhileScanning);
    EXPECT_EQ(edited, 0);  // deferred, not applied inside the refresh
    EXPECT_EQ(services->consolidations.load(), 2);
    ASSERT_TRUE(spinUntil([&] { return vm.files().value(0).tags.contains("late"); }));
    EXPECT_EQ(vm.files().value(0).tags, (QStringList{"alpha", "late"}));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"alpha", "late"}));
}

// A workspace chosen after the records were published, while the rest of the refresh waits for
// its turn: none of the rest is written into either folder, and the new workspace is refreshed.
TEST_F(VaultManagerTest, AWorkspaceChosenWhileARefreshFinishesGetsNothingOfTheOldOne)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"alpha"})}, 2);
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceChooser(choosingOther());
    bool chosen = false;
    QObject::connect(&vm, &VaultManager::filesChanged, &vm, [&] {
        if (!std::exchange(chosen, true)) QTimer::singleShot(0, &vm, [&] { vm.chooseWorkspace(); });
    });
    QCoro::waitFor(vm.refresh());

    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(vm.physicalRoot(), other.root());
    EXPECT_EQ(idsOf(vm.files()), QList<qint64>{5});
    EXPECT_EQ(idsOf(QList<VaultFile>(services->lastLabelFiles)), QList<qint64>{5});
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_FALSE(ws.exists(".plivet/plivet.json"));
    EXPECT_TRUE(other.exists(".plivet/plivet.json"));
    EXPECT_EQ(services->consolidations.load(), 2);
}

// A user keeping the stored files on a bigger disk links "vault" there: it is followed.
TEST_F(VaultManagerTest, ALinkedVaultKeepsItsRecords)
{
    VaultWorkspace disk(home.file("bigdisk/PlivetVault"));
    disk.write("2024/01/a.txt", "a");
    disk.write("2024/02/b.txt", "b");
    QDir().mkpath(ws.root());
    ASSERT_TRUE(QFile::link(disk.root(), ws.path("vault")));
    ws.writeCatalog({VaultWorkspace::entry(3, "vault/2024/01/a.txt", "a", {"alpha"}),
                     VaultWorkspace::entry(4, "vault/2024/02/b.txt", "b", {"beta"})},
                    5);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(vm.lastError(), std::nullopt);
    EXPECT_EQ(idsOf(vm.files()), (QList<qint64>{3, 4}));
    EXPECT_EQ(vm.files().value(1).tags, QStringList{"beta"});
    EXPECT_EQ(idsOf(QList<VaultFile>(services->lastLabelFiles)), (QList<qint64>{3, 4}));
    EXPECT_EQ(ws.catalog().files.size(), 2);
}

// A folder of the scan that cannot be read is an error, never an empty folder: the catalog keeps
// the records it could not see.
TEST_F(VaultManagerTest, AVaultFolderThatCannotBeReadLeavesTheCatalogAsItWas)
{
    ws.write("vault/2019/01/a.txt", "a");
    ws.write("vault/2019/02/b.txt", "b");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2019/01/a.txt", "a", {"alpha"}),
                     VaultWorkspace::entry(2, "vault/2019/02/b.txt", "b", {"beta"})},
                    3);
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 2);
    const QByteArray before = ws.read(".plivet/catalog.json");
    {
        const UnreadableFolder unreadable(ws.path("vault/2019"), home.path());
        QCoro::waitFor(vm.refresh());
    }
    ASSERT_TRUE(vm.lastError());
    EXPECT_TRUE(vm.lastError()->contains(ws.path("vault/2019"))) << vm.lastError()->toStdString();
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(ws.read(".plivet/catalog.json"), before);
    EXPECT_EQ(vm.files().size(), 2);
}

// The consolidator's folder tags reach the note together with the catalog.
TEST_F(VaultManagerTest, AFolderTagIsWrittenIntoTheNoteWhenItIsMerged)
{
    const QByteArray bytes = "plain words from a trip";
    const QString rel = "vault/2024/05/" + VaultWorkspace::storedName(bytes, "rome.txt");
    ws.write(rel, bytes);
    services->nextConsolidation.folderTags = {{VaultWorkspace::sha(bytes), {"Trips"}}};
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 1);
    const VaultFile f = vm.files().first();
    EXPECT_TRUE(f.tags.contains("Trips"));
    EXPECT_EQ(ws.catalog().files.value(0).tags, f.tags);
    ASSERT_TRUE(ws.exists(f.markdownPath)) << f.markdownPath.toStdString();
    EXPECT_EQ(CompanionNote::tagsFromText(QString::fromUtf8(ws.read(f.markdownPath))), f.tags);
}

// Choosing a folder that is not a workspace yet would move its files at once: the user is asked
// first, and a no leaves everything as it was.
TEST_F(VaultManagerTest, AFolderThatIsNotAWorkspaceIsReorganisedOnlyWhenTheUserAgrees)
{
    VaultWorkspace pictures(home.file("Pictures"));
    pictures.write("Trip/a.jpg", "jpeg bytes");
    pictures.write("Trip/again/a.jpg", "jpeg bytes");
    pictures.write("notes.txt", "notes");
    const QMap<QString, QByteArray> before = VaultWorkspace::contentsOf(pictures.root());
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->answer = pictures.root();
    auto confirmation = std::make_shared<ScriptedConfirmation>();
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceChooser(chooser);
    vm.setWorkspaceConfirmation(confirmation);

    vm.chooseWorkspace();
    ASSERT_EQ(confirmation->asked.size(), 1);
    const WorkspaceConfirmation::Request& asked = confirmation->asked[0];
    EXPECT_EQ(asked.folder, pictures.root());
    EXPECT_EQ(asked.title, "Organize this folder as a workspace?");
    EXPECT_EQ(asked.message, QString::fromUtf8("“") + pictures.root() +
                                 QString::fromUtf8("” is not a Plivet workspace yet. Its files will be moved into "
                                                   "vault/<year>/<month> under new names, the folders they leave empty "
                                                   "will be removed, and duplicates will go to the trash."));
    EXPECT_EQ(asked.confirm, "Organize Folder");
    EXPECT_EQ(asked.cancel, "Cancel");
    EXPECT_EQ(vm.physicalRoot(), ws.root());
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(services->consolidations.load(), 0);
    EXPECT_EQ(VaultWorkspace::contentsOf(pictures.root()), before);
    EXPECT_TRUE(settingsFile().isEmpty());

    // Agreed: the folder is opened and laid out, and is not asked about again.
    confirmation->answer = true;
    vm.chooseWorkspace();
    EXPECT_EQ(confirmation->asked.size(), 2);
    EXPECT_EQ(vm.physicalRoot(), pictures.root());
    ASSERT_TRUE(spinUntil([&] { return !vm.isScanning(); }));
    EXPECT_EQ(services->consolidations.load(), 1);
    EXPECT_TRUE(pictures.exists(".plivet/catalog.json"));
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(confirmation->asked.size(), 2);
}

// The launch opens the default workspace: a folder of that name that holds the user's files is
// asked about as well, and a no touches nothing and says so; the next refresh asks again.
TEST_F(VaultManagerTest, ALaunchIntoAFolderOfTheUsersAsksFirst)
{
    ws.write("letters/mum.txt", "hello");
    const QMap<QString, QByteArray> before = VaultWorkspace::contentsOf(ws.root());
    auto confirmation = std::make_shared<ScriptedConfirmation>();
    VaultManager vm(ws.root(), services);
    vm.setWorkspaceConfirmation(confirmation);
    QList<bool> waitingWhileAsked;
    confirmation->whileAsked = [&] { waitingWhileAsked << vm.awaitingAnswer() << vm.isScanning(); };
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(confirmation->asked.size(), 1);
    EXPECT_EQ(waitingWhileAsked, (QList<bool>{true, true}));
    EXPECT_FALSE(vm.awaitingAnswer());
    EXPECT_EQ(VaultWorkspace::contentsOf(ws.root()), before);
    EXPECT_FALSE(vm.recordsLoaded());
    EXPECT_FALSE(vm.isScanning());
    EXPECT_EQ(services->consolidations.load(), 0);
    const QString declined = QString::fromUtf8("The files in “") + ws.root() +
                             QString::fromUtf8("” were left as they are: nothing was moved, renamed or added. You "
                                               "will be asked again at the next rescan or start.");
    EXPECT_EQ(vm.lastNotice(), declined);

    // Agreed at the next refresh: laid out and scanned, and the word that nothing was done goes.
    confirmation->answer = true;
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(confirmation->asked.size(), 2);
    EXPECT_TRUE(vm.recordsLoaded());
    EXPECT_TRUE(ws.exists(".plivet/catalog.json"));
    EXPECT_EQ(vm.lastNotice(), std::nullopt);
}

TEST_F(VaultManagerTest, WhatNeedsTheQuestion)
{
    const struct {
        QStringList files;
        bool asked;
    } cases[] = {
        {{}, false},                                                     // missing
        {{"vault/2024/01/a.txt", "label/index.json", "workplace/n.md"}, false},  // only managed folders
        {{".git/HEAD", ".DS_Store"}, false},                             // only hidden entries
        {{".plivet/catalog.json", "loose.txt"}, false},                  // a workspace already
        {{"loose.txt"}, true},
        {{"files/2021/07/scan.pdf"}, true},                              // "files" is the user's
        {{"Trips/Rome/img.jpg", "vault/2024/01/a.txt"}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const VaultWorkspace folder(home.file(QStringLiteral("case%1").arg(n++)));
        for (const QString& f : c.files) folder.write(f, "x");
        EXPECT_EQ(VaultManager::needsConfirmation(folder.root()), c.asked) << c.files.join(", ").toStdString();
    }
}

TEST_F(VaultManagerTest, OpenVaultFolderCreatesTheRootAndItsVault)
{
    auto opener = std::make_shared<RecordingOpener>();
    VaultManager vm(ws.root(), services);
    vm.openVaultFolder();  // no opener yet: the folder is made all the same
    EXPECT_TRUE(QFileInfo(ws.path("vault")).isDir());
    vm.setFolderOpener(opener);
    vm.openVaultFolder();
    EXPECT_EQ(opener->opened, QStringList{ws.path("vault")});
}

}  // namespace
