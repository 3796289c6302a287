#pragma once

#include "vault/WorkspaceConfirmation.h"

class QMessageBox;
class QWidget;

// The question before a folder that is not a workspace yet is reorganised: a warning alert,
// window-modal on the active window (application-modal without one), whose default and Escape
// answer is to keep everything as it is.
class WorkspaceConfirmationAlert : public WorkspaceConfirmation {
public:
    bool confirm(const Request& request) override;

    // The alert as confirm() runs it, on `host` (none: application-modal).
    static QMessageBox* makeAlert(const Request& request, QWidget* host);
};
