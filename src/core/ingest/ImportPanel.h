#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The open panel of the import command, drawn by the interface: files and folders together,
// several at once, a document package chosen as one item. Main thread.
class ImportPanel {
public:
    virtual ~ImportPanel() = default;
    // Runs modally; the chosen absolute paths in the panel's order, nothing when not confirmed.
    virtual std::optional<QStringList> chooseItems() = 0;
};
