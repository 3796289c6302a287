#pragma once

#include "vault/WorkspaceChooser.h"


class QFileDialog;

// The folder panel for choosing a workspace: folders only, one of them, a new folder allowed,
// with the request's explanation and confirm text (the toolkit's own dialog, so both show).
class WorkspaceFolderPanel : public WorkspaceChooser {
public:
    std::optional<QString> chooseFolder(const Request& request) override;

    // The panel as chooseFolder() runs it.
    static QFileDialog* makeDialog(const Request& request);
};
