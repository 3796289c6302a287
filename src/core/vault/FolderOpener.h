#pragma once

#include <QString>

// Shows a folder in the desktop's file browser, provided by the interface. Failures are not
// reported.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    virtual void openFolder(const QString& path) = 0;
};
