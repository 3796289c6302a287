/*
 * Turns one vector of scores into a token index: penalise recent tokens, find the best score, then
 * either return it or draw from the weights that top-p keeps. Scores are changed in a working
 * copy, and each draw advances the generator, so results depend on the seed and on the calls
 * before.
 */
#include "engines/lm/LmSampler.h"

#include "engines/lm/LmError.h"

#include <algorithm>
#include <cmath>
#include <numeric>

LmSampler::LmSampler(const LmGenerationParameters& parameters, quint64 seed) : m_parameters(parameters), m_random(seed) {}

int LmSampler::next(const std::vector<float>& scores, const std::vector<int>& recent)
{
    m_work = scores;
    const int n = static_cast<int>(m_work.size());
    if (m_parameters.repetitionPenalty && *m_parameters.repetitionPenalty > 0) {
        const double penalty = *m_parameters.repetitionPenalty;
        const size_t window = size_t(std::max(0, m_parameters.repetitionContextSize));
        const size_t from = recent.size() > window ? recent.size() - window : 0;
        // Duplicates are removed so that a token is penalised once, however often it occurs in the
        // window.
        std::vector<int> seen(recent.begin() + qsizetype(from), recent.end());
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        // Dividing a negative score would raise it, so the sign picks the operation: with a
        // penalty of 2, 3 becomes 1.5 and -3 becomes -6.
        for (int id : seen)
            if (id >= 0 && id < n) m_work[size_t(id)] = float(m_work[size_t(id)] > 0 ? m_work[size_t(id)] / penalty : m_work[size_t(id)] * penalty);
    }
    // NaN scores are skipped, and a tie goes to the lowest index.
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (!std::isnan(m_work[size_t(i)]) && (best < 0 || m_work[size_t(i)] > m_work[size_t(best)])) best = i;
    if (best < 0) throw LmError(QStringLiteral("the model gave no usable scores"));
    // Negated so that a NaN temperature also takes the best score.
    if (!(m_parameters.temperature > 0)) return best;

    // Softmax at the temperature, relative to the best score so nothing overflows.
    const double top = m_work[size_t(best)];
    std::vector<double> p(static_cast<size_t>(n));
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const double s = m_work[size_t(i)];
        p[size_t(i)] = std::isnan(s) ? 0 : std::exp((s - top) / m_parameters.temperature);
        total += p[size_t(i)];
    }
    m_order.resize(size_t(n));
    std::iota(m_order.begin(), m_order.end(), 0);
    int kept = n;
    if (m_parameters.topP < 1.0) {
        std::sort(m_order.begin(), m_order.end(), [&p](int a, int b) { return p[size_t(a)] != p[size_t(b)] ? p[size_t(a)] > p[size_t(b)] : a < b; });
        double share = 0;
        // At least one token is kept, even at topP 0. Weights 1, 0.5, 0.5 with topP 0.6 give a
        // limit of 1.2, so two are kept and share ends at 1.5.
        kept = 0;
        while (kept < n && (kept == 0 || share < m_parameters.topP * total)) share += p[size_t(m_order[size_t(kept++)])];
        total = share;
    }
    double draw = std::uniform_real_distribution<double>(0, total)(m_random);
    for (int i = 0; i < kept; ++i) {
        // A draw of 1.2 over 1, 0.5 leaves 0.2, then -0.3: the second token. A zero weight cannot
        // turn the draw negative, so NaN scores are not picked here.
        draw -= p[size_t(m_order[size_t(i)])];
        if (draw < 0) return m_order[size_t(i)];
    }
    return best;  // only rounding leaves the draw unspent
}
