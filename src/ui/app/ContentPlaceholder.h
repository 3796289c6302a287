#pragma once

#include "app/AppStores.h"

#include <QWidget>

class QLabel;

// Stands in for the main window's content: the wordmark and the workspace folder, and the
// menu state's request protocol. On a request flag turning true it resets the flag first, then
// acts: rescan, import, open the vault folder and weave reach their stores, settings opens the
// settings window over this window; the requests for windows that do not exist here yet (batch
// EXIF, smart rules, onboarding) are only reported through `handled`.
class ContentPlaceholder : public QWidget {
    Q_OBJECT
public:
    ContentPlaceholder(const AppStores& stores, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return m_status; }

    // The manual weave with the workspace's tag statistics and files.
    void makeDream();
    // A fresh settings window for the workspace's tag count, window-modal over this window.
    void openSettings();

Q_SIGNALS:
    // The name of the flag just handled ("settingsRequested", "rescanRequested", …).
    void handled(const QString& flag);

private:
    void refreshStatus();

    AppStores m_stores;
    QLabel* m_status = nullptr;
};
