#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct XXH3_state_s;

// A fast 128-bit digest (XXH3) for what this program checks against its own earlier output:
// derived files it wrote and the inputs they were made from. Never for content a user's file is
// named or told apart by (that is SHA-256): this guards against accidents, not against anyone
// forging bytes, and costs a fraction of a cryptographic hash on processors without SHA
// instructions, where re-hashing megabytes of catalog on every start was most of its cost.
class StampHash {
public:
    StampHash();
    ~StampHash();
    StampHash(const StampHash&) = delete;
    StampHash& operator=(const StampHash&) = delete;

    void update(QByteArrayView bytes);
    // 16 bytes, the same on every machine; the hasher starts afresh afterwards.
    QByteArray finalize();

    static QByteArray of(QByteArrayView bytes);
    static constexpr qsizetype kSize = 16;

private:
    XXH3_state_s* m_state;
};
