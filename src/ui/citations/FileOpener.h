#pragma once

#include <QString>

// Opens files and shows them in the desktop's file browser. The exports and the detail column's
// cards hand their files to it; tests record the calls. Main thread; failures are not reported.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // The file in the desktop's default application for its type.
    virtual void open(const QString& path) = 0;
    // The file's folder with the file selected.
    virtual void reveal(const QString& path) = 0;
    virtual void openFolder(const QString& path) = 0;
};
