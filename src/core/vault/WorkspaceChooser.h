#pragma once

#include <QString>

#include <optional>

// The folder panel in which the user picks another workspace, drawn by the interface. It chooses
// folders only (no files), may create a folder, and allows one selection.
class WorkspaceChooser {
public:
    struct Request {
        QString message;      // the explanation shown in the panel
        QString prompt;       // the confirm button's text
        QString startFolder;  // where the panel opens
    };

    virtual ~WorkspaceChooser() = default;
    // Runs the panel modally; the chosen folder's absolute path, or none when cancelled.
    virtual std::optional<QString> chooseFolder(const Request& request) = 0;
};
