#include "ingest/FileDialogImportPanel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

// The selected rows of the dialog's list, top to bottom, as absolute paths.
QStringList selectedPaths(QFileDialog* dialog)
{
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!view || !model || !view->selectionModel()) return {};
    QModelIndexList rows = view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList out;
    for (const QModelIndex& row : std::as_const(rows)) {
        // The views may sit on a sorting proxy; the file system model is at its source.
        QModelIndex index = row;
        while (index.isValid() && index.model() != model) {
            const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
            if (!proxy) break;
            index = proxy->mapToSource(index);
        }
        if (index.model() != model) continue;
        const QString path = QDir::cleanPath(model->filePath(index));
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) out.append(path);
    }
    return out;
}

// Open takes the selection as it is; the stock dialog would enter a selected folder.
class ImportFileDialog : public QFileDialog {
public:
    ImportFileDialog(QWidget* parent, QStringList* chosen) : QFileDialog(parent), m_chosen(chosen) {}

    void accept() override
    {
        const QStringList paths = selectedPaths(this);
        if (paths.isEmpty()) {
            // A name typed into the field: the stock behaviour, then whatever it accepted.
            QFileDialog::accept();
            if (result() == QDialog::Accepted) *m_chosen = selectedFiles();
            return;
        }
        *m_chosen = paths;
        QDialog::accept();
    }

private:
    QStringList* m_chosen;
};

}  // namespace

QFileDialog* FileDialogImportPanel::makeDialog(QWidget* parent, QStringList* chosen)
{
    auto* dialog = new ImportFileDialog(parent, chosen);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    return dialog;
}

std::optional<QStringList> FileDialogImportPanel::chooseItems()
{
    QStringList chosen;
    const std::unique_ptr<QFileDialog> dialog(makeDialog(QApplication::activeWindow(), &chosen));
    if (dialog->exec() != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    return chosen;
}
