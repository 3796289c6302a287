/*
 * Asks for a save location with Qt's own file dialog: makeDialog() sets it up from the request,
 * and chooseLocation() runs it modally and turns a cancelled or empty choice into nullopt.
 */
#include "agent/FileDialogSavePanel.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

QFileDialog* FileDialogSavePanel::makeDialog(QWidget* parent, const Request& request)
{
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Window modality blocks only the parent's window chain, so without a parent the dialog blocks
    // the whole application instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Markdown is plain text too; it comes first so the suggested name's kind is the one shown.
    if (request.nameFilter)
        dialog->setNameFilter(*request.nameFilter);
    else
        dialog->setMimeTypeFilters({QStringLiteral("text/markdown"), QStringLiteral("text/plain")});
    if (request.startFolder) dialog->setDirectory(*request.startFolder);
    dialog->selectFile(request.suggestedName);
    return dialog;
}

std::optional<QString> FileDialogSavePanel::chooseLocation(const Request& request)
{
    // The active window may be null, which makeDialog() accepts. The unique_ptr deletes the dialog
    // on every return rather than leaving it to its parent.
    const std::unique_ptr<QFileDialog> dialog(makeDialog(QApplication::activeWindow(), request));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty()) return std::nullopt;
    return chosen.constFirst();
}
