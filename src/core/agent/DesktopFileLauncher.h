#pragma once

#include "agent/FileLauncher.h"

#include <QDBusConnection>

class FolderOpener;

// Opens files through the desktop's URL handlers and reveals them through the file manager's
// org.freedesktop.FileManager1 service; without one that answers, the file's folder is opened.
class DesktopFileLauncher : public FileLauncher {
public:
    explicit DesktopFileLauncher(FolderOpener& folders, QDBusConnection bus = QDBusConnection::sessionBus());

    bool open(const QString& path) override;
    QCoro::Task<> reveal(QString path) override;

private:
    FolderOpener& m_folders;
    QDBusConnection m_bus;
};
