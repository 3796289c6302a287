#pragma once

#include <QString>

#include <optional>

// The save panel of documents written by the assistant, drawn by the interface: plain-text
// files, one location. Main thread.
class SavePanel {
public:
    struct Request {
        QString title;
        QString suggestedName;
        std::optional<QString> startFolder;  // none: the panel's own default folder
        std::optional<QString> nameFilter;   // one filter ("CSV (*.csv)"); none: Markdown and plain text
    };

    virtual ~SavePanel() = default;
    // Runs modally; the chosen absolute path, or none when cancelled.
    virtual std::optional<QString> chooseLocation(const Request& request) = 0;
};
