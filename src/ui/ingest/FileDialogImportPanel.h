#pragma once

#include "ingest/ImportPanel.h"

class QFileDialog;
class QWidget;

// The import command's open panel on the toolkit's own file dialog (the desktop's dialog cannot
// take files and folders in one choice): several files and folders selected together; Open takes
// the selection as it is, so a folder, a document package included, is chosen as one item
// instead of being entered (double-clicking still enters it).
class FileDialogImportPanel : public ImportPanel {
public:
    std::optional<QStringList> chooseItems() override;

    // The dialog as chooseItems() runs it; when it is accepted, `chosen` holds the absolute
    // paths of the selection in the order shown.
    static QFileDialog* makeDialog(QWidget* parent, QStringList* chosen);
};
