#pragma once

#include <QtGlobal>

#include <vector>

// The keys and values of every position a conversation has run through, per layer, in floats
// (kept whole: the cache is neither bounded nor quantised). Grows as the conversation does.
class LmKvCache {
public:
    LmKvCache(int layers, int width);

    int length() const { return m_length; }
    int width() const { return m_width; }
    // Room for `positions` in all; contents are kept.
    void reserve(int positions);
    void setLength(int length) { m_length = length; }

    float* key(int layer, int position) { return m_keys[size_t(layer)].data() + size_t(position) * size_t(m_width); }
    float* value(int layer, int position) { return m_values[size_t(layer)].data() + size_t(position) * size_t(m_width); }
    const float* key(int layer, int position) const { return m_keys[size_t(layer)].data() + size_t(position) * size_t(m_width); }
    const float* value(int layer, int position) const { return m_values[size_t(layer)].data() + size_t(position) * size_t(m_width); }

    // The first `positions` of this cache, as a cache of their own.
    LmKvCache prefix(int positions) const;
    qint64 bytes() const;

private:
    int m_width;
    int m_length = 0;
    int m_capacity = 0;
    std::vector<std::vector<float>> m_keys;
    std::vector<std::vector<float>> m_values;
};
