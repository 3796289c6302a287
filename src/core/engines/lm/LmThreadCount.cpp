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
    if (++m_runs < kWindow) return;
    const double time = m_sum / m_runs;
    m_sum = 0;
    m_runs = 0;

    if (m_current == m_best) {
        m_bestTime = time;
        if (m_rest > 0) {
            --m_rest;
            return;
        }
        m_current = trial();
        return;
    }
    if (time < m_bestTime * (1 - kMargin)) {
        // Won: the trial is the best now, and the next goes twice as far the same way.
        m_best = m_current;
        m_bestTime = time;
        m_losses = 0;
        m_calm = 0;
        m_step *= 2;
        m_current = clamp(m_best + m_direction * m_step);
        if (m_current == m_best) m_step = 1;
        return;
    }
    // Lost: back to the best for a window, then a step of one the other way.
    m_step = 1;
    m_direction = -m_direction;
    m_current = m_best;
    if (++m_losses >= 2) {
        m_losses = 0;
        m_calm = std::min(m_calm + 1, kCalmest);
        m_rest = (1 << m_calm) - 1;
    }
}
