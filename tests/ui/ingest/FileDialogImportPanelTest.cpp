/*
 * Runs the import dialog over a temporary folder and checks that files and folders can be chosen
 * together. SetUp writes two folders and two files, builds the dialog and waits until its file
 * model has listed them. The tests then select rows through the model and press Open or reject the
 * dialog. The outcome arrives in chosen, whose address makeDialog was given.
 */
#include "ingest/FileDialogImportPanel.h"

#include "Fixtures.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class FileDialogImportPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fixtures::writeFile(dir.filePath(u("Album/p.jpg")), "jpg"));
        // A folder whose name looks like a document, to be chosen as one item.
        ASSERT_TRUE(Fixtures::writeFile(dir.filePath(u("Doc.pages/Index.zip")), "PK\x03\x04"));
        ASSERT_TRUE(Fixtures::writeFile(dir.filePath(u("a.txt")), "a"));
        ASSERT_TRUE(Fixtures::writeFile(dir.filePath(u("b.zip")), "PK\x05\x06"));
        dialog.reset(FileDialogImportPanel::makeDialog(nullptr, &chosen));
        // The model, the tree and later the button box are child widgets of Qt's own dialog, which
        // a native one would not offer.
        model = dialog->findChild<QFileSystemModel*>();
        view = dialog->findChild<QTreeView*>(u("treeView"));
        ASSERT_TRUE(model && view);
        // The spy has to exist before setDirectory(), or the signal could pass unseen.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(dir.path());
        dialog->show();
        // Four entries sit at the top level. If they are listed already, no further signal need
        // come and waiting would run into the timeout.
        if (model->rowCount(model->index(dir.path())) < 4) {
            ASSERT_TRUE(loaded.wait(5000));
        }
    }
    void select(const QStringList& names)
    {
        for (const QString& name : names)
            view->selectionModel()->select(model->index(dir.filePath(name)),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void clickOpen()
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(u("buttonBox"));
        ASSERT_TRUE(buttons);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open);
        // click() does nothing on a disabled button, so this check gives the real cause of a
        // failure.
        ASSERT_TRUE(open->isEnabled());
        open->click();
    }

    QTemporaryDir dir;
    QStringList chosen;
    // Declared after chosen and dir, so it is destroyed before them; it holds a pointer to chosen.
    std::unique_ptr<QFileDialog> dialog;
    QFileSystemModel* model = nullptr;
    QTreeView* view = nullptr;
};

TEST_F(FileDialogImportPanelTest, FilesAndFoldersInOneChoice)
{
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    select({u("Album"), u("a.txt"), u("Doc.pages"), u("b.zip")});
    clickOpen();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Sorted so that the order of selection does not matter. QString sorts upper case before lower
    // case, hence Album, Doc.pages, a.txt, b.zip.
    QStringList sorted = chosen;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{dir.filePath(u("Album")), dir.filePath(u("Doc.pages")), dir.filePath(u("a.txt")),
                                   dir.filePath(u("b.zip"))}));
}

TEST_F(FileDialogImportPanelTest, AFolderAloneIsChosenNotEntered)
{
    select({u("Doc.pages")});
    clickOpen();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(chosen, QStringList{dir.filePath(u("Doc.pages"))});
    // Opening a folder in a file dialog normally goes into it; an unchanged directory shows that
    // this one took the folder as the choice.
    EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(dir.path()));
}

TEST_F(FileDialogImportPanelTest, DismissedChoosesNothing)
{
    // Something is selected on purpose: a selection alone must not reach chosen.
    select({u("a.txt")});
    dialog->reject();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(chosen.isEmpty());
}

}  // namespace
