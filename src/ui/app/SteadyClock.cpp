/*
 * Counts from the first call, which starts the timer and returns about zero.
 */
#include "app/SteadyClock.h"

#include <QElapsedTimer>

namespace SteadyClock {

qint64 now()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace SteadyClock
