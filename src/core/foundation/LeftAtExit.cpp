#include "foundation/LeftAtExit.h"

#include <QCoreApplication>

#include <mutex>

namespace {

std::atomic<bool> g_leaving{false};

// Runs first in the application object's destructor, before it waits for the pool's threads.
void markLeaving() { g_leaving.store(true, std::memory_order_release); }

}  // namespace

bool LeftAtExit::leaving()
{
    static std::once_flag watched;
    std::call_once(watched, [] {
        if (QCoreApplication::instance()) qAddPostRoutine(&markLeaving);
    });
    return g_leaving.load(std::memory_order_acquire);
}
