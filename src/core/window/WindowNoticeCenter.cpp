/*
 * Holds one optional notice and one single-shot timer that clears it. Both show() and dismiss()
 * stop the timer before touching the notice, and every change of the notice is followed by
 * noticeChanged(), so listeners read the new state.
 */
#include "window/WindowNoticeCenter.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

WindowNoticeCenter::WindowNoticeCenter(QObject* parent) : QObject(parent)
{
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        m_notice.reset();
        Q_EMIT noticeChanged();
    });
}

WindowNoticeCenter& WindowNoticeCenter::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static WindowNoticeCenter* center = [] {
        auto* c = new WindowNoticeCenter;
        // Timer and object must live in the thread whose event loop fires the timeout, whichever
        // thread created them.
        if (QCoreApplication* app = QCoreApplication::instance()) c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

void WindowNoticeCenter::show(const WindowNotice& notice, double seconds)
{
    m_hide.stop();
    m_notice = notice;
    // QTimer counts in int milliseconds; NaN and negative times hide at once.
    const double ms = std::clamp(std::isnan(seconds) ? 0.0 : seconds * 1000.0, 0.0,
                                 double(std::numeric_limits<int>::max()));
    m_hide.start(std::chrono::milliseconds(std::llround(ms)));
    Q_EMIT noticeChanged();
}

void WindowNoticeCenter::dismiss()
{
    m_hide.stop();
    // With nothing on screen no signal goes out.
    if (!m_notice) return;
    m_notice.reset();
    Q_EMIT noticeChanged();
}

void WindowNoticeCenter::runAction()
{
    // The action is copied first because dismiss() destroys the notice holding it. Running it last
    // lets it show a new notice that stays.
    const std::function<void()> action = m_notice ? m_notice->action : std::function<void()>();
    dismiss();
    if (action) action();
}
