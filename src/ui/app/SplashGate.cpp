/*
 * Polls the scan with a single-shot timer that poll() rearms itself, until the scan stops or the
 * deadline passes.
 */
#include "app/SplashGate.h"

#include "app/SteadyClock.h"

SplashGate::SplashGate(Environment environment, QObject* parent) : QObject(parent), m_env(std::move(environment))
{
    if (!m_env.now) m_env.now = SteadyClock::now;
    m_timer.setSingleShot(true);
    m_timer.setInterval(int(kPollMs));
    connect(&m_timer, &QTimer::timeout, this, &SplashGate::poll);
}

void SplashGate::start()
{
    if (m_deadline || m_open) return;
    m_deadline = m_env.now() + kGraceMs;
    poll();
}

void SplashGate::poll()
{
    if (m_open || !m_deadline) return;
    const bool scanning = m_env.isScanning && m_env.isScanning();
    if (scanning && m_env.now() < *m_deadline) {
        m_timer.start();
        return;
    }
    // Set before the callback and the signal, so a start() or poll() made from either returns at
    // once and nothing opens twice.
    m_open = true;
    if (m_env.open) m_env.open();
    Q_EMIT opened();
}
