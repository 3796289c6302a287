/*
 * Tests the file-dialog save panel against a real QFileDialog: first the dialog as built, then the
 * path that comes back after accepting, renaming or cancelling. The fixture shows a parent window
 * and prepares a request for a temporary folder, and choose() drives the dialog while the panel is
 * blocking.
 */
#include "agent/FileDialogSavePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class FileDialogSavePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        request = {u("Save AI Assistant document"), u("周报.md"), dir.path()};
    }
    // Runs the panel and, once it shows, does `step` with it.
    std::optional<QString> choose(const std::function<void(QFileDialog*)>& step)
    {
        // chooseLocation returns only when the dialog is done, so the step is queued beforehand
        // and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [step] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            step(dialog);
        });
        return FileDialogSavePanel().chooseLocation(request);
    }

    QTemporaryDir dir;
    QWidget window;
    SavePanel::Request request;
};

TEST_F(FileDialogSavePanelTest, ASaveDialogModalToItsWindow)
{
    const std::unique_ptr<QFileDialog> dialog(FileDialogSavePanel::makeDialog(&window, request));
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
    // This object name belongs to Qt's own widget dialog; a native dialog would have no such
    // child.
    auto* name = dialog->findChild<QLineEdit*>(u("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), u("周报.md"));
    EXPECT_TRUE(dialog->selectedNameFilter().contains(u("*.md")));
}

TEST_F(FileDialogSavePanelTest, TheChosenPathOrNothing)
{
    // QFileDialog::accept is protected, but the public QDialog::accept is virtual and still
    // reaches it.
    EXPECT_EQ(choose([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); }), dir.filePath(u("周报.md")));
    EXPECT_EQ(choose([](QFileDialog* dialog) {
                  // A typed name with another extension must come back unchanged, without .md
                  // added.
                  dialog->findChild<QLineEdit*>(u("fileNameEdit"))->setText(u("other.txt"));
                  static_cast<QDialog*>(dialog)->accept();
              }),
              dir.filePath(u("other.txt")));
    EXPECT_EQ(choose([](QFileDialog* dialog) { dialog->reject(); }), std::nullopt);
}

}  // namespace
