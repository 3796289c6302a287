/*
 * Grows the per-layer float buffers and copies prefixes out of them. Each position is one run of
 * `width` floats, so enlarging a buffer leaves earlier positions at their offsets.
 */
#include "engines/lm/LmKvCache.h"

#include <algorithm>

LmKvCache::LmKvCache(int layers, int width) : m_width(width), m_keys(size_t(layers)), m_values(size_t(layers)) {}

void LmKvCache::reserve(int positions)
{
    if (positions <= m_capacity) return;
    // Doubling keeps regrowth rare: at 64, asking for 65 gives 128. Resizing may move the buffers,
    // so pointers from key() or value() must be fetched again.
    m_capacity = std::max({positions, m_capacity * 2, 64});
    for (auto& k : m_keys) k.resize(size_t(m_capacity) * size_t(m_width));
    for (auto& v : m_values) v.resize(size_t(m_capacity) * size_t(m_width));
}

LmKvCache LmKvCache::prefix(int positions) const
{
    LmKvCache out(static_cast<int>(m_keys.size()), m_width);
    positions = std::min(positions, m_length);
    out.reserve(positions);
    const size_t floats = size_t(positions) * size_t(m_width);
    for (size_t l = 0; l < m_keys.size(); ++l) {
        std::copy_n(m_keys[l].begin(), floats, out.m_keys[l].begin());
        std::copy_n(m_values[l].begin(), floats, out.m_values[l].begin());
    }
    out.m_length = positions;
    return out;
}

qint64 LmKvCache::bytes() const { return qint64(m_capacity) * m_width * 2 * qint64(m_keys.size()) * qint64(sizeof(float)); }
