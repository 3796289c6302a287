/*
 * Checks the notice alert first as makeAlert() builds it, then as showAlert() puts it on screen
 * with and without a main window. The on-screen tests find the box among the application's
 * widgets, so they first close any that an earlier test left open.
 */
#include "app/IngestNoticeAlert.h"

#include "widgets/StyleKit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

const NoticeAlert::Texts kTexts{"Previously Imported File", "Skipped 2 previously imported files: a, b", "Dismiss"};

// The alert boxes on screen now.
QList<QMessageBox*> shownAlerts()
{
    QList<QMessageBox*> out;
    // allWidgets() also lists hidden boxes, so visibility decides what counts as shown.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.append(box);
    }
    return out;
}

void closeAll()
{
    for (QMessageBox* box : shownAlerts()) box->close();
    // WA_DeleteOnClose deletes through deleteLater(), so the pending deletions are run here
    // instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(IngestNoticeAlert, TheAlertHasTheNoticeAndOneButton)
{
    // This box is never closed, so the unique_ptr alone deletes it in spite of WA_DeleteOnClose.
    const std::unique_ptr<QMessageBox> alert(IngestNoticeAlert::makeAlert(kTexts, nullptr));
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    EXPECT_EQ(alert->text(), kTexts.title);
    EXPECT_EQ(alert->informativeText(), kTexts.notice);
    // Plain text keeps a file name that looks like markup literal.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), StyleKit::buttonText("Dismiss"));
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(alert->testAttribute(Qt::WA_DeleteOnClose));
}

TEST(IngestNoticeAlert, WithoutAWindowTheAlertIsApplicationModal)
{
    closeAll();
    ASSERT_EQ(IngestNoticeAlert::hostWindow(), nullptr);
    IngestNoticeAlert().showAlert(kTexts);
    const QList<QMessageBox*> alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->parentWidget(), nullptr);
    EXPECT_EQ(alerts.first()->windowModality(), Qt::ApplicationModal);
    // Becomes null when the box is destroyed, which shows that closing the alert also frees it.
    QPointer<QMessageBox> alive(alerts.first());
    alerts.first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(IngestNoticeAlert, OnTheMainWindowTheAlertIsASheet)
{
    closeAll();
    QMainWindow window;
    window.show();
    ASSERT_EQ(IngestNoticeAlert::hostWindow(), &window);
    IngestNoticeAlert().showAlert(kTexts);
    const QList<QMessageBox*> alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->parentWidget(), &window);
    EXPECT_EQ(alerts.first()->windowModality(), Qt::WindowModal);
    // The alert is a child of the window on the stack, so it is closed and deleted before the
    // window goes.
    closeAll();
}

}  // namespace
