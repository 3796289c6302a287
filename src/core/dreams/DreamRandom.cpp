/*
 * Draws uniform numbers from one Mersenne Twister per object.
 */
#include "dreams/DreamRandom.h"

DreamRandom::DreamRandom() : m_engine(std::random_device{}()) {}

int DreamRandom::below(int count)
{
    // A count of 0 would otherwise ask for the range 0 to -1, which the distribution does not
    // allow.
    if (count <= 1) return 0;
    return std::uniform_int_distribution<int>(0, count - 1)(m_engine);
}

quint32 DreamRandom::upTo(quint32 max) { return std::uniform_int_distribution<quint32>(0, max)(m_engine); }
