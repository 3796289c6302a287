#pragma once

#include "citations/FileOpener.h"

#include <QDBusConnection>

#include <memory>

class DesktopFileLauncher;
class DesktopFolderOpener;

// The desktop's URL handlers; the file manager's ShowItems over D-Bus (`bus`), else the folder
// opened by its URL handler.
class DesktopFileOpener : public FileOpener {
public:
    explicit DesktopFileOpener(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DesktopFileOpener() override;

    void open(const QString& path) override;
    void reveal(const QString& path) override;
    void openFolder(const QString& path) override;

private:
    std::unique_ptr<DesktopFolderOpener> m_folders;
    std::unique_ptr<DesktopFileLauncher> m_launcher;
};
