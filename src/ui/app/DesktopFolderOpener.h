#pragma once

#include "vault/FolderOpener.h"

// Opens a folder in the desktop's file manager.
class DesktopFolderOpener : public FolderOpener {
public:
    void openFolder(const QString& path) override;
};
