/*
 * Builds the alert and reads the answer by button role, so the translated labels play no part in
 * the result.
 */
#include "app/RelaunchAlert.h"

#include "widgets/StyleKit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

std::unique_ptr<QMessageBox> RelaunchAlert::makeAlert(const Texts& texts)
{
    auto alert = std::make_unique<QMessageBox>(QApplication::activeWindow());
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(texts.title);
    alert->setInformativeText(texts.body);
    QPushButton* now = alert->addButton(StyleKit::buttonText(texts.relaunchNow), QMessageBox::AcceptRole);
    alert->addButton(StyleKit::buttonText(texts.relaunchLater), QMessageBox::RejectRole);
    alert->setDefaultButton(now);
    return alert;
}

bool RelaunchAlert::offerRelaunch(const Texts& texts)
{
    const auto alert = makeAlert(texts);
    alert->exec();
    // Escape or closing the alert counts as pressing the reject button, the only one with that
    // role, so both give false. The null check covers an alert that ended without a button.
    return alert->clickedButton() && alert->buttonRole(alert->clickedButton()) == QMessageBox::AcceptRole;
}
