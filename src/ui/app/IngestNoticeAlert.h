#pragma once

#include "vault/NoticeAlert.h"

class QMessageBox;
class QWidget;

// The import notice as an informational alert with one button: a sheet on the active window,
// else on the main window, else application-modal. Shown without waiting; it deletes itself
// when dismissed.
class IngestNoticeAlert : public NoticeAlert {
public:
    void showAlert(const Texts& texts) override;

    // The window the alert belongs to: the active one, else the visible main window, else none.
    static QWidget* hostWindow();
    // The alert as showAlert() shows it, on `host` (none: application-modal).
    static QMessageBox* makeAlert(const Texts& texts, QWidget* host);
};
