#pragma once

#include <QtGlobal>

#include <random>

// The one random source of the dreams: style draws, shuffles, the choice among the most distant
// triples and the id suffix. Seeded from the system unless a test gives a seed.
class DreamRandom {
public:
    DreamRandom();
    explicit DreamRandom(quint32 seed) : m_engine(seed) {}

    // Uniform in 0 ..< count; 0 when count is below 1.
    int below(int count);
    // Uniform in 0 ... max.
    quint32 upTo(quint32 max);

private:
    std::mt19937 m_engine;
};
