/*
 * Runs a modal folder dialog and turns its outcome into a path, or into nothing when the user
 * cancels or no folder is selected.
 */
#include "app/WorkspaceFolderPanel.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

QFileDialog* WorkspaceFolderPanel::makeDialog(const Request& request)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), request.message, request.startFolder);
    // Set before the other properties, as Qt asks for this option, because it decides which dialog
    // they apply to.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    return dialog;
}

std::optional<QString> WorkspaceFolderPanel::chooseFolder(const Request& request)
{
    // Owned here, so the dialog is deleted on every return, even when it has a parent window.
    const std::unique_ptr<QFileDialog> dialog(makeDialog(request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.constFirst();
}
