/*
 * Checks the alert that asks before a folder becomes a workspace, first as a built but unshown
 * message box, then by running it and answering with simulated input. Both tests feed it the same
 * fixed request. The running test queues its answer before each blocking call, so the answer
 * arrives from inside the event loop.
 */
#include "app/WorkspaceConfirmationAlert.h"

#include "widgets/StyleKit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

WorkspaceConfirmation::Request request()
{
    WorkspaceConfirmation::Request r;
    r.folder = QStringLiteral("/home/ana/Pictures");
    r.title = QStringLiteral("Organize this folder as a workspace?");
    r.message = QStringLiteral("“/home/ana/Pictures” is not a Plivet workspace yet.");
    r.confirm = QStringLiteral("Organize Folder");
    r.cancel = QStringLiteral("Cancel");
    return r;
}

// Answers the alert that confirm() is about to run, once it is on screen.
void answerWith(const std::function<void(QMessageBox&)>& answer)
{
    // Only queues the work: the lambda runs once events are processed, so this must be called
    // before confirm() blocks.
    QTimer::singleShot(0, [answer] {
        QMessageBox* shown = nullptr;
        // Keeps processing events between polls, so the box can still appear; on timeout the
        // pointer stays null and no answer is given.
        [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown = box;
            }
            return shown != nullptr;
        });
        if (shown) answer(*shown);
    });
}

TEST(WorkspaceConfirmationAlert, KeepingEverythingIsTheDefaultAnswer)
{
    QMainWindow window;
    // Declared after the window, so the alert is destroyed first and detaches from its parent,
    // which then has nothing left to delete.
    const std::unique_ptr<QMessageBox> alert(WorkspaceConfirmationAlert::makeAlert(request(), &window));
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->text(), request().title);
    EXPECT_EQ(alert->informativeText(), request().message);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    ASSERT_EQ(alert->buttons().size(), 2);
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), StyleKit::buttonText("Cancel"));
    EXPECT_EQ(alert->escapeButton(), alert->defaultButton());

    const std::unique_ptr<QMessageBox> alone(WorkspaceConfirmationAlert::makeAlert(request(), nullptr));
    EXPECT_EQ(alone->windowModality(), Qt::ApplicationModal);
}

TEST(WorkspaceConfirmationAlert, TheAnswerIsTheButtonPressed)
{
    QMainWindow window;
    window.show();
    answerWith([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(WorkspaceConfirmationAlert().confirm(request()));
    // Return presses the default button, which is Cancel, hence false again.
    answerWith([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_FALSE(WorkspaceConfirmationAlert().confirm(request()));
    // Finds the button by role, so the label's wording does not matter.
    answerWith([](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons()) {
            if (box.buttonRole(b) == QMessageBox::AcceptRole) b->click();
        }
    });
    EXPECT_TRUE(WorkspaceConfirmationAlert().confirm(request()));
}

}  // namespace
