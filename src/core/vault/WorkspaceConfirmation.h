#pragma once

#include <QString>

// The question put before a folder that is not a workspace yet is reorganised (its files moved
// into the month folders of "vault" under new names, its folders removed, duplicates trashed),
// drawn by the interface: window-modal on the active window, in the interface language.
class WorkspaceConfirmation {
public:
    struct Request {
        QString folder;   // the folder in question
        QString title;    // the question
        QString message;  // what reorganising does to it
        QString confirm;  // the button that agrees
        QString cancel;   // the button that keeps everything as it is
    };

    virtual ~WorkspaceConfirmation() = default;
    // Asks and waits for the answer; true when the user agrees.
    virtual bool confirm(const Request& request) = 0;
};
