#pragma once

#include "window/WindowNotice.h"

#include <QObject>
#include <QTimer>

#include <optional>

// The main window's single transient notice: showing one replaces whatever is on screen and
// restarts the hiding time, so an older notice's hide never clears a newer one. Main thread.
class WindowNoticeCenter : public QObject {
    Q_OBJECT

public:
    explicit WindowNoticeCenter(QObject* parent = nullptr);
    static WindowNoticeCenter& shared();

    const std::optional<WindowNotice>& notice() const { return m_notice; }

    // Shows the notice and hides it after `seconds`, unless something else happens first.
    void show(const WindowNotice& notice, double seconds);
    // Cancels the pending hide and clears the notice.
    void dismiss();
    // The action button: the notice goes first, then its action runs.
    void runAction();

Q_SIGNALS:
    void noticeChanged();

private:
    std::optional<WindowNotice> m_notice;
    QTimer m_hide;
};
