#include "foundation/StampHash.h"

#include <xxhash.h>

struct StampHash::State {
    XXH3_state_t* xxh = XXH3_createState();
};

StampHash::StampHash() : m_state(new State)
{
    XXH3_128bits_reset(m_state->xxh);
}

StampHash::~StampHash()
{
    XXH3_freeState(m_state->xxh);
    delete m_state;
}

void StampHash::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty()) XXH3_128bits_update(m_state->xxh, bytes.data(), std::size_t(bytes.size()));
}

QByteArray StampHash::finalize()
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state->xxh));
    XXH3_128bits_reset(m_state->xxh);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kSize);
}

QByteArray StampHash::of(QByteArrayView bytes)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), std::size_t(bytes.size())));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kSize);
}
