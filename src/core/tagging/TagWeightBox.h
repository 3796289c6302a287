#pragma once

#include "tagging/TagWeightSnapshot.h"

#include <mutex>
#include <utility>

class Defaults;

// The current tag-weight snapshot behind a lock: the one piece of the tagging settings that
// background tagging reads while the settings pane changes it on the main thread. Readers copy
// the fields they need in one locked section, so one read never mixes two snapshots.
class TagWeightBox {
public:
    // The one holder, read from "plivet.tagWeights" of the shared settings on first use.
    static TagWeightBox& shared();

    // Reads the stored snapshot from `defaults` (the shared settings when null); a missing or
    // undecodable value gives the default snapshot. Reads nothing afterwards.
    explicit TagWeightBox(Defaults* defaults = nullptr);

    TagWeightBox(const TagWeightBox&) = delete;
    TagWeightBox& operator=(const TagWeightBox&) = delete;

    // Calls `fn` with the current snapshot under the lock; `fn` should only copy what it needs.
    template <class Fn>
    auto read(Fn&& fn) const
    {
        std::lock_guard guard(lock);
        return std::forward<Fn>(fn)(std::as_const(value));
    }
    TagWeightSnapshot snapshot() const
    {
        return read([](const TagWeightSnapshot& s) { return s; });
    }

    // Makes the snapshot current, then stores it as compact JSON under "plivet.tagWeights"
    // (outside the lock).
    void update(const TagWeightSnapshot& snapshot);

    static constexpr const char* defaultsKey = "plivet.tagWeights";

private:
    Defaults& defaults() const;

    mutable std::mutex lock;
    TagWeightSnapshot value;
    Defaults* m_defaults = nullptr;
};
