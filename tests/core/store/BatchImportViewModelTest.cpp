/*
 * Runs batch imports against a throwaway workspace and checks what the user sees (status texts,
 * progress, busy flag, alert) together with what the vault ends up storing. The fixture builds a
 * fresh vault for each test, swaps the file panel and the alert for scripted doubles, and records
 * status changes in order. Most tests await the import task before asserting; those about the busy
 * state look at the model while the task is still suspended. Sources are written to a drop folder
 * beside the workspace, so a missing workspace folder proves that nothing was stored.
 */
#include "store/BatchImportViewModel.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "engines/LLMSettingsStore.h"
#include "ingest/ImportPanel.h"
#include "l10n/AppLanguage.h"
#include "store/VaultManager.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "vault/NoticeAlert.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Fixtures::ZipEntry;

// Decodes as UTF-8 because expected texts contain an ellipsis, Japanese and Chinese.
QString u(const char* s) { return QString::fromUtf8(s); }

// Stands in for the file dialog: it returns the prepared answer at once and counts how often it
// was asked.
class ScriptedPanel : public ImportPanel {
public:
    std::optional<QStringList> chooseItems() override
    {
        ++shown;
        return answer;
    }
    // Left at nullopt it means the user dismissed the panel, which is different from an empty
    // list.
    std::optional<QStringList> answer;
    int shown = 0;
};

// Keeps only the notice text of each alert, so a test can compare both the wording and the number
// of alerts.
class RecordingAlert : public NoticeAlert {
public:
    void showAlert(const Texts& texts) override { notices.append(texts.notice); }
    QStringList notices;
};

class BatchImportViewModelTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // These stores are shared by the whole process, so groups, rules and settings left by an
        // earlier test would otherwise influence the tagging here.
        TagGroupsStore::shared().setGroups({});
        SmartRulesStore::shared().setRules({});
        LLMSettingsStore::resetShared();
        // Constructing the vault does not create its folder; two tests below rely on that when
        // they assert that root() does not exist.
        vault = std::make_unique<VaultManager>(root());
        vault->setNoticeAlert(alert);
        model.setPanel(panel);
        QObject::connect(&model, &BatchImportViewModel::statusMessageChanged,
                         [this](const QString& text) { messages.append(text); });
    }
    void TearDown() override { LLMSettingsStore::resetShared(); }

    QString root() const { return home.file(u("Workspace")); }
    QString source(const QString& name) const { return home.file(u("drop/") + name); }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    QString zip(const QString& name, const QList<ZipEntry>& entries) const
    {
        EXPECT_TRUE(Fixtures::makeZip(source(name), entries));
        return source(name);
    }
    QString file(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(Fixtures::writeFile(source(name), bytes));
        return source(name);
    }
    // The month folder relative to the workspace, zero-padded: year 2024 and month 5 give
    // "vault/2024/05".
    static QString thisMonth()
    {
        const QDate today = QDate::currentDate();
        return QString::asprintf("vault/%04d/%02d", today.year(), today.month());
    }
    // Runs the event loop until the import task has finished, so callers can assert on the final
    // state right away.
    void importSources(const QStringList& urls) { QCoro::waitFor(model.importSources(urls, *vault)); }
    // Waits for every ingest queued so far: ingests run one after another.
    void waitForIngests() { QCoro::waitFor(vault->ingest({})); }
    QStringList storedPaths() const
    {
        QStringList out;
        for (const VaultFile& f : vault->files()) out.append(f.filePath);
        return out;
    }

    BatchImportViewModel model;
    std::unique_ptr<VaultManager> vault;
    // The test keeps its own reference to the double it hands over, so it can set the answer and
    // read the count later.
    std::shared_ptr<ScriptedPanel> panel = std::make_shared<ScriptedPanel>();
    std::shared_ptr<RecordingAlert> alert = std::make_shared<RecordingAlert>();
    QStringList messages;
};

TEST_F(BatchImportViewModelTest, StartsIdle)
{
    const BatchImportViewModel fresh;
    EXPECT_EQ(fresh.progress(), 0.0);
    EXPECT_EQ(fresh.statusMessage(), u(""));
    EXPECT_FALSE(fresh.isImporting());
}

TEST_F(BatchImportViewModelTest, WithoutArchiveOrFolderOnlyTheHint)
{
    ASSERT_TRUE(Fixtures::makeJpeg(source(u("photo.jpg")), 16, 16));
    // A directory with a document extension and a zip inside: it must be treated as one document,
    // not as a folder to import.
    ASSERT_TRUE(Fixtures::writeFile(source(u("Report.pages/Index.zip")), "PK\x03\x04"));
    QSignalSpy busy(&model, &BatchImportViewModel::isImportingChanged);
    // Four sources that do not start a batch: a picture, a PDF, a document package and a path that
    // does not exist.
    importSources({source(u("photo.jpg")), file(u("a.pdf"), "%PDF-1.4"), source(u("Report.pages")), source(u("gone"))});
    EXPECT_EQ(model.statusMessage(), u("Drop a .zip archive or a folder to import."));
    // The busy flag must not even flicker, since a change to true and back would count as 2.
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(model.progress(), 0.0);
    EXPECT_FALSE(QFileInfo::exists(root()));

    EXPECT_EQ(BatchImportViewModel::hintText(AppLanguage::ja), u(".zip アーカイブまたはフォルダをドロップしてください。"));
    EXPECT_EQ(BatchImportViewModel::hintText(AppLanguage::zhHans), u("请拖入 .zip 归档或文件夹。"));
    EXPECT_EQ(BatchImportViewModel::hintText(AppLanguage::zhHant), u("請拖入 .zip 歸檔或資料夾。"));
    // A language without its own translation of the hint falls back to the English text.
    EXPECT_EQ(BatchImportViewModel::hintText(AppLanguage::de), u("Drop a .zip archive or a folder to import."));
}

TEST_F(BatchImportViewModelTest, WhatCountsAsAnArchive)
{
    // A .docx is a zip container by format, yet must count as a document. The .dat below is the
    // opposite case: its name says nothing, so its content has to decide.
    const QString docx = zip(u("letter.docx"), {{u("word/document.xml"), "<w:t>x</w:t>"}});
    const QString disguised = zip(u("bundle.dat"), {{u("a.txt"), "a"}});
    ASSERT_TRUE(QDir().mkpath(source(u("Plain.folder"))));
    // Also a directory on disk, but its extension marks it as a document package, unlike
    // "Plain.folder", whose extension means nothing.
    ASSERT_TRUE(QDir().mkpath(source(u("Deck.key"))));
    EXPECT_FALSE(BatchImportViewModel::isArchive(docx));
    EXPECT_TRUE(BatchImportViewModel::isArchive(disguised));
    EXPECT_TRUE(BatchImportViewModel::isPlainFolder(source(u("Plain.folder"))));
    EXPECT_FALSE(BatchImportViewModel::isPlainFolder(source(u("Deck.key"))));
    EXPECT_FALSE(BatchImportViewModel::isPlainFolder(source(u("missing"))));
}

TEST_F(BatchImportViewModelTest, ABatchRegistersItsFindingsWhereTheyWereStaged)
{
    const QString trip = zip(u("Trip.zip"), {{u("day1/notes.txt"), "Lisbon tram notes"}, {u("b.txt"), "bakery list"}});
    QSignalSpy busy(&model, &BatchImportViewModel::isImportingChanged);
    // The task is held instead of awaited so the state at its first suspension can be checked
    // before the rest runs.
    auto task = model.importSources({trip}, *vault);
    // Returns at its first wait, already busy and preparing.
    EXPECT_TRUE(model.isImporting());
    EXPECT_EQ(model.statusMessage(), u("Preparing batch import…"));
    EXPECT_EQ(model.progress(), 0.0);
    QCoro::waitFor(task);

    EXPECT_FALSE(model.isImporting());
    // One change to true at the start and one to false at the end.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(model.progress(), 1.0);
    EXPECT_EQ(model.statusMessage(), u("Archive import finished: tagged 2 file(s)."));
    // Every report arrived, in order, before the result (which repeats the importer's last one).
    EXPECT_EQ(messages, (QStringList{u("Preparing batch import…"), u("Extracting Trip.zip…"),
                                     u("Recognizing file 1/2… b.txt"), u("Recognizing file 2/2… notes.txt"),
                                     u("Archive import finished: tagged 2 file(s).")}));
    EXPECT_TRUE(alert->notices.isEmpty());
    ASSERT_EQ(vault->files().size(), 2);
    // Files stay in the archive's staging folder, whose name is the archive's base name, an
    // underscore and a suffix, so only the prefix can be compared.
    const QString staging = thisMonth() + u("/Trip_");
    for (const QString& path : storedPaths()) EXPECT_TRUE(path.startsWith(staging)) << path.toStdString();
}

TEST_F(BatchImportViewModelTest, AllDuplicatesAreReportedAndShown)
{
    const QString trip = zip(u("Trip.zip"), {{u("a.txt"), "alpha text"}, {u("b.txt"), "beta text"}});
    importSources({trip});
    ASSERT_EQ(vault->files().size(), 2);
    // Importing the same archive again finds both contents already stored: 0 tagged, 2 skipped,
    // and the vault still holds 2 files.
    importSources({trip});
    const QString text = u("Archive import finished: tagged 0 file(s), skipped 2 duplicate(s).");
    EXPECT_EQ(model.statusMessage(), text);
    EXPECT_EQ(vault->lastNotice(), text);
    // Exactly one alert in total, so the first import, which had no duplicates, raised none.
    EXPECT_EQ(alert->notices, QStringList{text});
    EXPECT_EQ(vault->files().size(), 2);
}

TEST_F(BatchImportViewModelTest, AFailedExtractionEndsInTheStatusAndTheStoresError)
{
    const QString bad = file(u("broken.zip"), QByteArray("PK\x03\x04 not an archive", 22));
    importSources({bad});
    const QString text = u("Could not extract broken.zip. The archive may be corrupted or unsupported.");
    EXPECT_EQ(model.statusMessage(), text);
    EXPECT_EQ(vault->lastError(), text);
    // The flag has to clear on failure too, because a model that stays busy would ignore later
    // batches.
    EXPECT_FALSE(model.isImporting());
    EXPECT_TRUE(vault->files().isEmpty());
}

TEST_F(BatchImportViewModelTest, OneBatchAtATime)
{
    const QString first = zip(u("first.zip"), {{u("a.txt"), "first"}});
    const QString second = zip(u("second.zip"), {{u("b.txt"), "second"}});
    // Left suspended, so the second call below arrives while the first batch is still running.
    auto running = model.importSources({first}, *vault);
    ASSERT_TRUE(model.isImporting());
    const QStringList before = messages;
    QCoro::waitFor(model.importSources({second}, *vault));
    EXPECT_EQ(messages, before);  // ignored without a word
    QCoro::waitFor(running);
    // The second archive was dropped, not queued for later: only the first one's file is stored.
    ASSERT_EQ(vault->files().size(), 1);
    EXPECT_TRUE(vault->files().first().filename.endsWith(u("a.txt")));
}

TEST_F(BatchImportViewModelTest, ThePanelSplitsBatchFromSingleFiles)
{
    ASSERT_TRUE(Fixtures::writeFile(source(u("FolderA/a.txt")), "folder a text"));
    ASSERT_TRUE(Fixtures::writeFile(source(u("FolderB/b.txt")), "folder b text"));
    const QString archive = zip(u("Pack.zip"), {{u("z.txt"), "zipped text"}});
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        photos.append(source(QStringLiteral("photo%1.jpg").arg(i)));
        // Widths of 20, 21 and 22 keep the three photos from being identical, so none can be taken
        // for a duplicate of another.
        ASSERT_TRUE(Fixtures::makeJpeg(photos.last(), 20 + i, 20));
    }
    const QString docx = zip(u("letter.docx"), {{u("word/document.xml"), "<w:t>x</w:t>"}});
    // Batch sources and single files are interleaved, and a folder comes before the archive, so
    // the order checked at the end cannot simply be the order of selection.
    panel->answer = QStringList{source(u("FolderA")), photos[0], archive, photos[1], source(u("FolderB")), photos[2], docx};

    QSignalSpy busy(&model, &BatchImportViewModel::isImportingChanged);
    // Returns without a task to await, so the end of the batch is observed through the busy
    // signal.
    model.importWithPanel(*vault);
    EXPECT_EQ(panel->shown, 1);
    ASSERT_TRUE(model.isImporting());
    // A timed-out wait is acceptable only if the import has already ended.
    ASSERT_TRUE(busy.wait(60000) || !model.isImporting());
    while (model.isImporting()) ASSERT_TRUE(busy.wait(60000));
    // The busy flag covers the batch alone; the single files go through the vault's own queue and
    // may still be pending.
    waitForIngests();

    QStringList batch;
    QStringList single;
    for (const VaultFile& f : vault->files()) {
        // Cuts off the month folder and its slash, e.g. "vault/2024/05/FolderA/a.txt" becomes
        // "FolderA/a.txt". A slash still left means the file sits in a staging folder; none means
        // it was ingested singly.
        const QString rest = f.filePath.mid(thisMonth().size() + 1);
        (rest.contains(u'/') ? batch : single).append(rest);
    }
    // The archive and the folders, each in its own staging folder.
    batch.sort();
    ASSERT_EQ(batch.size(), 3);
    // Sorting puts both folders ahead of "Pack_". Folders are staged under their plain names,
    // while the archive's folder gets a suffix.
    EXPECT_EQ(batch.mid(0, 2), (QStringList{u("FolderA/a.txt"), u("FolderB/b.txt")}));
    EXPECT_TRUE(batch[2].startsWith(u("Pack_")) && batch[2].endsWith(u("/z.txt"))) << batch[2].toStdString();
    EXPECT_EQ(single.size(), 4);  // three photos and the document, through the single-file ingest
    // Singly ingested files are stored with an eight-character prefix, so the first underscore is
    // at index 8.
    for (const QString& name : single) EXPECT_EQ(name.indexOf(u'_'), 8) << name.toStdString();

    // The archive's files were found, and so registered, before the folders'.
    qint64 archiveId = 0;
    // Ids grow in the order of registration, so comparing them shows which source was registered
    // first.
    QList<qint64> folderIds;
    for (const VaultFile& f : vault->files()) {
        if (f.filePath.contains(u("/Pack_"))) archiveId = f.id;
        else if (f.filePath.contains(u("/Folder"))) folderIds.append(f.id);
    }
    ASSERT_EQ(folderIds.size(), 2);
    for (const qint64 id : folderIds) EXPECT_GT(id, archiveId);
}

TEST_F(BatchImportViewModelTest, ADismissedPanelChangesNothing)
{
    panel->answer = std::nullopt;
    model.importWithPanel(*vault);
    EXPECT_EQ(panel->shown, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(model.isImporting());
    // Dismissing the panel must leave the disk untouched as well, down to the workspace folder
    // itself.
    EXPECT_FALSE(QFileInfo::exists(root()));
}

}  // namespace
