/*
 * Hands files to the launcher and folders to the folder opener. The launcher refers to the folder
 * opener, so m_folders must be created first and destroyed last.
 */
#include "citations/DesktopFileOpener.h"

#include "agent/DesktopFileLauncher.h"
#include "app/DesktopFolderOpener.h"

#include <QCoreApplication>

DesktopFileOpener::DesktopFileOpener(QDBusConnection bus)
    : m_folders(std::make_unique<DesktopFolderOpener>()),
      m_launcher(std::make_unique<DesktopFileLauncher>(*m_folders, std::move(bus)))
{
}

// Defined here, where both held types are complete, as their unique_ptr needs.
DesktopFileOpener::~DesktopFileOpener() = default;

void DesktopFileOpener::open(const QString& path) { (void)m_launcher->open(path); }

void DesktopFileOpener::reveal(const QString& path)
{
    // The call waits for the file manager's answer; nothing waits for the call.
    QCoro::connect(m_launcher->reveal(path), QCoreApplication::instance(), [] {});
}

void DesktopFileOpener::openFolder(const QString& path) { m_folders->openFolder(path); }
