#pragma once

#include <QString>

// The informational alert that shows an import's notice once, drawn by the interface: on the
// active window as a window-modal sheet, else on the main window, else application-modal. It
// does not block: showAlert returns at once and dismissing the alert does nothing further.
class NoticeAlert {
public:
    struct Texts {
        QString title;    // the alert's message text
        QString notice;   // its informative text
        QString dismiss;  // its one button
    };

    virtual ~NoticeAlert() = default;
    virtual void showAlert(const Texts& texts) = 0;
};
