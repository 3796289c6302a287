/*
 * Runs the three exports of vault files (metadata as JSON, a table as CSV, citations as text) with
 * fakes in place of the save panel, the file opener and the alert. A test sets the panel's answer,
 * calls an export, and then reads what the fakes recorded and what lies on disk under the
 * temporary home. The fakes are handed over once in SetUp and shared by a test's calls, so records
 * pile up in call order.
 */
#include "citations/FileExports.h"

#include "agent/FileDialogSavePanel.h"
#include "assistant/WorkplaceMemory.h"
#include "agent/SavePanel.h"
#include "citations/ExportServices.h"
#include "citations/FileOpener.h"
#include "export/CitationExporter.h"
#include "export/MetadataExporter.h"
#include "export/TableExporter.h"
#include "Fixtures.h"
#include "TempHome.h"
#include "vault/VaultFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Answers at once, so no dialog opens. An empty `answer`, the state each test starts in, plays the
// user cancelling.
struct ScriptedPanel : SavePanel {
    std::optional<QString> answer;
    QList<Request> requests;
    std::optional<QString> chooseLocation(const Request& request) override
    {
        requests << request;
        return answer;
    }
};

struct RecordingOpener : FileOpener {
    QStringList revealed;
    void open(const QString&) override {}
    void reveal(const QString& path) override { revealed << path; }
    void openFolder(const QString&) override {}
};

class FileExportsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        root = home.file(u"ws"_s);
        ASSERT_TRUE(QDir().mkpath(root + u"/workplace"_s));
        // Only the records are made, with no PDFs on disk. The tag begins with an equals sign so
        // that the CSV test can see how such a cell is written.
        for (const qint64 id : {2, 5}) {
            const QString relative = u"vault/2024/05/0a1b2c3d_f%1.pdf"_s.arg(id);
            VaultFile f = VaultFile::located(id, root + u'/' + relative, relative, u"workplace/file_%1.md"_s.arg(id));
            f.filename = u"0a1b2c3d_f%1.pdf"_s.arg(id);
            f.tags = {u"=cmd"_s};
            f.createdAt = QDateTime(QDate(2024, 5, 1), QTime(7, 30), Qt::UTC);
            files << f;
        }
        // The services take addresses of fixture members. These are declared before `services`, so
        // they are destroyed after it.
        services.panel = &panel;
        services.opener = &opener;
        services.alert = [this](const QString& message) { alerts << message; };
    }
    QString target(const QString& name) const { return home.file(name); }

    QString root;
    QList<VaultFile> files;
    ScriptedPanel panel;
    RecordingOpener opener;
    QStringList alerts;
    ExportServices services;
};

// An empty list returns before the panel is asked; the answer alone could not show this, since a
// cancelled panel gives the same empty result.
TEST_F(FileExportsTest, NoFilesNoPanel)
{
    FileExports::exportMetadata({}, AppLanguage::en, services);
    EXPECT_FALSE(FileExports::exportTable({}, {}, AppLanguage::en, services));
    EXPECT_FALSE(FileExports::exportCitations({}, ReferenceKit::Style::ris, root, services));
    EXPECT_TRUE(panel.requests.isEmpty());
}

TEST_F(FileExportsTest, ACancelledPanelWritesNothing)
{
    FileExports::exportMetadata(files, AppLanguage::ja, services);
    EXPECT_FALSE(FileExports::exportTable(files, {}, AppLanguage::en, services));
    EXPECT_FALSE(FileExports::exportCitations(files, ReferenceKit::Style::bibtex, root, services));
    // Asserted, because the lines below index the list. The order is that of the calls: metadata,
    // table, citations.
    ASSERT_EQ(panel.requests.size(), 3);
    EXPECT_EQ(panel.requests[0].title, MetadataExporter::panelMessage(AppLanguage::ja));
    EXPECT_EQ(panel.requests[0].suggestedName, u"plivet-metadata.json"_s);
    EXPECT_EQ(panel.requests[0].nameFilter, u"JSON (*.json)"_s);
    EXPECT_TRUE(panel.requests[1].suggestedName.startsWith(u"plivet-selection-"_s));
    EXPECT_EQ(panel.requests[1].nameFilter, u"CSV (*.csv)"_s);
    EXPECT_TRUE(panel.requests[2].suggestedName.endsWith(u".bib"_s));
    EXPECT_EQ(panel.requests[2].nameFilter, u"Text (*.bib)"_s);
    EXPECT_TRUE(opener.revealed.isEmpty());
    EXPECT_TRUE(QDir(home.path()).entryList({u"*.json"_s, u"*.csv"_s, u"*.bib"_s}).isEmpty());
}

TEST_F(FileExportsTest, WrittenFilesAreRevealed)
{
    panel.answer = target(u"meta.json"_s);
    FileExports::exportMetadata(files, AppLanguage::en, services);
    EXPECT_EQ(Fixtures::readFile(target(u"meta.json"_s)), MetadataExporter::json(MetadataExporter::rows(files)));

    // The fake repeats its answer until it is changed, so without a new one each export would
    // overwrite the file before it.
    panel.answer = target(u"table.csv"_s);
    EXPECT_EQ(FileExports::exportTable(files, {}, AppLanguage::en, services), target(u"table.csv"_s));
    const QByteArray csv = Fixtures::readFile(target(u"table.csv"_s));
    EXPECT_EQ(csv, TableExporter::csv(TableExporter::makeRows(files, {}), AppLanguage::en).toUtf8());
    // The tag =cmd is written as '=cmd: the apostrophe keeps a spreadsheet from running the cell
    // as a formula.
    EXPECT_TRUE(csv.contains(",'=cmd,"));

    panel.answer = target(u"refs.md"_s);
    EXPECT_EQ(FileExports::exportCitations(files, ReferenceKit::Style::gb7714, root, services), target(u"refs.md"_s));
    EXPECT_TRUE(Fixtures::readFile(target(u"refs.md"_s)).startsWith("[1] "));

    EXPECT_EQ(opener.revealed, (QStringList{target(u"meta.json"_s), target(u"table.csv"_s), target(u"refs.md"_s)}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(FileExportsTest, AFailedWriteIsToldAndRevealsNothing)
{
    const QString locked = home.file(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    // The owner may still list and enter the folder but not create a file in it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permissions do not stop the superuser: a folder that is a file does.
    const QString folder = geteuid() == 0 ? home.file(u"plain-file"_s) : locked;
    if (geteuid() == 0) {
        ASSERT_TRUE(Fixtures::writeFile(folder, "x"));
    }

    // For the superuser this path runs through an ordinary file, as in plain-file/meta.json, which
    // no permission can make writable.
    panel.answer = folder + u"/meta.json"_s;
    FileExports::exportMetadata(files, AppLanguage::en, services);
    panel.answer = folder + u"/t.csv"_s;
    EXPECT_FALSE(FileExports::exportTable(files, {}, AppLanguage::en, services));
    panel.answer = folder + u"/r.ris"_s;
    EXPECT_FALSE(FileExports::exportCitations(files, ReferenceKit::Style::ris, root, services));

    EXPECT_TRUE(opener.revealed.isEmpty());
    // One message for each failed export. The texts are only checked for being there, as the
    // reason depends on the system.
    ASSERT_EQ(alerts.size(), 3);
    for (const QString& alert : alerts) EXPECT_FALSE(alert.isEmpty());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FileExportsTest, TheDialogOffersOneType)
{
    SavePanel::Request request{u"Message"_s, u"plivet-metadata.json"_s, home.path(), u"JSON (*.json)"_s};
    // The dialog is built but never shown. It has no parent, so the pointer here owns it.
    const std::unique_ptr<QFileDialog> dialog(FileDialogSavePanel::makeDialog(nullptr, request));
    EXPECT_EQ(dialog->nameFilters(), QStringList{u"JSON (*.json)"_s});
    EXPECT_EQ(dialog->windowTitle(), u"Message"_s);
}

}  // namespace
