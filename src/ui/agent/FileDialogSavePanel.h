#pragma once

#include "agent/SavePanel.h"

class QFileDialog;
class QWidget;

// The save panel of assistant documents on the toolkit's file dialog, modal to the window it
// belongs to: plain-text files, the suggested name filled in.
class FileDialogSavePanel : public SavePanel {
public:
    std::optional<QString> chooseLocation(const Request& request) override;

    // The dialog as chooseLocation() runs it.
    static QFileDialog* makeDialog(QWidget* parent, const Request& request);
};
