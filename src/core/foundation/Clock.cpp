/*
 * Supplies the system's local time through one shared clock that holds no state.
 */
#include "foundation/Clock.h"

namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
}  // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}
