#include "app/IngestNoticeAlert.h"

#include "widgets/StyleKit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

QWidget* IngestNoticeAlert::hostWindow()
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) return top;
    }
    return nullptr;
}

QMessageBox* IngestNoticeAlert::makeAlert(const Texts& texts, QWidget* host)
{
    auto* alert = new QMessageBox(host);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(texts.title);
    alert->setInformativeText(texts.notice);
    alert->setDefaultButton(alert->addButton(StyleKit::buttonText(texts.dismiss), QMessageBox::AcceptRole));
    alert->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    return alert;
}

void IngestNoticeAlert::showAlert(const Texts& texts)
{
    QWidget* host = hostWindow();
    QMessageBox* alert = makeAlert(texts, host);
    // Not exec(): the import has finished its work and nothing waits for the answer. open()
    // would make even a window without parent window-modal, blocking nothing.
    if (host) alert->open();
    else alert->show();
}
