#pragma once

#include <QString>

#include <functional>

class FileOpener;
class SavePanel;
class QWidget;

// What the file exports need of the window: the save panel, the file browser and where a failed
// write is told. Main thread.
struct ExportServices {
    SavePanel* panel = nullptr;
    FileOpener* opener = nullptr;
    // Shows the system's text of a failed write; empty: a window-modal alert over `window`.
    std::function<void(const QString& message)> alert;
    QWidget* window = nullptr;

    void tell(const QString& message) const;
};
