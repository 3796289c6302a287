#include "engines/lm/LmThreadCount.h"

#include <algorithm>

// The first trial goes halfway down: on a machine whose cores are taken the first tokens are the
// slowest, so few of them should wait for the count to come down.
LmThreadCount::LmThreadCount(int most)
    : m_most(std::max(1, most)), m_best(m_most), m_current(m_most), m_step(std::max(1, m_most / 2))
{
}

int LmThreadCount::clamp(int threads) const { return std::clamp(threads, 1, m_most); }

int LmThreadCount::trial()
{
    int next = clamp(m_best + m_direction * m_step);
    if (next == m_best) {
        m_direction = -m_direction;
        next = clamp(m_best + m_direction * m_step);
    }
    return next;
}

void LmThreadCount::took(double seconds)
{
    m_sum += seconds;
    if (++m_runs < (m_quick ? 1 : kWindow)) return;
    const double time = m_sum / m_runs;
    m_sum = 0;
    m_runs = 0;

    if (m_current == m_best) {
        // A trial must beat the better of the last two windows at the best count: a window
        // that was slow by chance does not let a worse count in.
        m_bestTime = m_lastTime > 0 ? std::min(m_lastTime, time) : time;
        // The best count became much slower or faster: the machine's load changed. Trials start
        // again at once: quickly down halfway when it is slower, a step up when it is faster.
        if (m_lastTime > 0 && (time > m_lastTime * (1 + kChange) || time < m_lastTime * (1 - kChange))) {
            const bool slower = time > m_lastTime;
            m_rest = 0;
            m_calm = 0;
            m_losses = 0;
            m_direction = slower ? -1 : 1;
            m_step = slower ? std::max(1, m_best / 2) : 1;
            m_quick = slower;
            if (!slower) m_bestTime = time;
        }
        m_lastTime = time;
        if (m_rest > 0) {
            --m_rest;
            return;
        }
        m_current = trial();
        return;
    }
    if (time < m_bestTime * (1 - kMargin)) {
        // Won: the trial is the best now, and the next goes the same way, twice as far down. Up,
        // where a trial won by chance costs the most, it goes a step at a time.
        m_best = m_current;
        m_retried = false;
        m_bestTime = time;
        m_lastTime = time;
        m_losses = 0;
        m_calm = 0;
        if (m_direction < 0) m_step *= 2;
        m_quick = m_quick && m_direction < 0;
        m_current = clamp(m_best + m_direction * m_step);
        if (m_current == m_best) m_step = 1;
        return;
    }
    // Lost. A one-token window may lose by chance (a token that lost its threads to another
    // process for a moment): the same trial comes once more after a token at the best count
    // before the loss counts.
    if (m_quick && !m_retried) {
        m_retried = true;
        m_current = m_best;
        return;
    }
    m_retried = false;
    // Lost: back to the best for a window, then a step of one the other way; at either end of
    // the counts there is no other way.
    m_quick = false;
    m_step = 1;
    m_direction = -m_direction;
    m_current = m_best;
    m_losses += clamp(m_best + m_direction) == m_best ? 2 : 1;
    if (m_losses >= 2) {
        m_losses = 0;
        m_calm = std::min(m_calm + 1, kCalmest);
        m_rest = (1 << m_calm) - 1;
    }
}
