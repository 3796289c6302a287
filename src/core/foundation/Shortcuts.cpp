/*
 * Keeps the switches in one atomic bit mask, all on at first; a change orders no other memory
 * between threads.
 */
#include "foundation/Shortcuts.h"

#include <atomic>

namespace Shortcuts {

namespace {

std::atomic<unsigned>& enabled()
{
    static std::atomic<unsigned> mask{all};
    return mask;
}

}  // namespace

bool on(Kind kind) { return (enabled().load(std::memory_order_relaxed) & kind) != 0; }

void setEnabled(unsigned mask) { enabled().store(mask, std::memory_order_relaxed); }

}  // namespace Shortcuts
