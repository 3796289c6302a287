/*
 * Wraps one streaming XXH3 state: update feeds it, finalize reads the digest and resets it, and
 * the static of hashes a single buffer without a state.
 */
#include "foundation/StampHash.h"

#include <xxhash.h>

namespace {

QByteArray bytesOf(XXH128_hash_t hash)
{
    // The canonical form fixes the byte order, so big-endian and little-endian machines produce
    // the same 16 bytes.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), StampHash::kSize);
}

}  // namespace

StampHash::StampHash() : m_state(XXH3_createState()) { XXH3_128bits_reset(m_state); }

StampHash::~StampHash() { XXH3_freeState(m_state); }

void StampHash::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty()) XXH3_128bits_update(m_state, bytes.data(), std::size_t(bytes.size()));
}

QByteArray StampHash::finalize()
{
    const QByteArray digest = bytesOf(XXH3_128bits_digest(m_state));
    XXH3_128bits_reset(m_state);
    return digest;
}

QByteArray StampHash::of(QByteArrayView bytes) { return bytesOf(XXH3_128bits(bytes.data(), std::size_t(bytes.size()))); }
