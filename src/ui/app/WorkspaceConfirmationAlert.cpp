#include "app/WorkspaceConfirmationAlert.h"

#include "app/IngestNoticeAlert.h"
#include "widgets/StyleKit.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

QMessageBox* WorkspaceConfirmationAlert::makeAlert(const Request& request, QWidget* host)
{
    auto* alert = new QMessageBox(host);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(request.title);
    alert->setInformativeText(request.message);
    alert->addButton(StyleKit::buttonText(request.confirm), QMessageBox::AcceptRole);
    QPushButton* keep = alert->addButton(StyleKit::buttonText(request.cancel), QMessageBox::RejectRole);
    // Nothing is moved unless the user says so.
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    alert->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
    return alert;
}

bool WorkspaceConfirmationAlert::confirm(const Request& request)
{
    QPointer<QMessageBox> alert = makeAlert(request, IngestNoticeAlert::hostWindow());
    // On top and with the keys once it is on screen: it comes while the window is still being
    // put up, and without a window manager nothing else would raise or focus it.
    QMessageBox* shown = alert;
    QTimer::singleShot(0, shown, [shown] {
        shown->raise();
        shown->activateWindow();
    });
    // The store waits for the answer before it touches the folder.
    alert->exec();
    const bool agreed = alert && alert->buttonRole(alert->clickedButton()) == QMessageBox::AcceptRole;
    delete alert;
    return agreed;
}
