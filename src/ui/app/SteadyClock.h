#pragma once

#include <QtGlobal>

// Monotonic milliseconds, for timelines and waits that must not follow changes of the wall clock.
namespace SteadyClock {

qint64 now();

}  // namespace SteadyClock
