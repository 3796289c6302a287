#include "../vault/VaultTestPrinters.h"
#include "../vault/VaultWorkspace.h"

#include "TempHome.h"
#include "assistant/PlivetSkills.h"
#include "store/VaultManager.h"
#include "vault/CompanionNote.h"
#include "vault/FolderOpener.h"
#include "vault/VaultPaths.h"
#include "vault/WorkspaceChooser.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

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

    QByteArray settingsFile() const { return AtomicFile::read(home.file(".plivet/settings.json")).value_or(QByteArray()); }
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
