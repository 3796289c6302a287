#pragma once

#include "citations/FileOpener.h"

#include <memory>

class DesktopFileLauncher;
class DesktopFolderOpener;

// The file manager's ShowItems over D-Bus, else the folder opened by its URL handler.
class DesktopFileOpener : public FileOpener {
public:
    DesktopFileOpener();
    ~DesktopFileOpener() override;

    void reveal(const QString& path) override;
    void openFolder(const QString& path) override;

private:
    std::unique_ptr<DesktopFolderOpener> m_folders;
    std::unique_ptr<DesktopFileLauncher> m_launcher;
};
