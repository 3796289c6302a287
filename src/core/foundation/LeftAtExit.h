#pragma once

#include <QHash>
#include <QSet>

#include <atomic>
#include <utility>

// Freeing what a finished run read is worth doing while the program goes on, not on its way
// out: the system takes the whole address space back at once then. The pieces freed between
// two looks at `leaving()` are small, so an exit that waits for the freeing waits for one piece.
namespace LeftAtExit {

// Whether the application has begun to close; from any thread. Starts watching on the first
// call, made on the main thread while the application object exists (without one, never).
bool leaving();

// Empties `table` a slice of entries at a time while the program is not leaving; whether it
// is empty. A table shared with another holder is only let go (nothing is freed then).
template <class Table>
bool drain(Table& table)
{
    if (!table.isDetached()) {
        table = Table{};
        return true;
    }
    constexpr int kSlice = 256;
    while (!table.isEmpty()) {
        if (leaving()) return false;
        auto it = table.begin();
        for (int n = 0; n < kSlice && it != table.end(); ++n) it = table.erase(it);
    }
    table = Table{};
    return true;
}

// Frees `what` when the program is not leaving; else leaves it to the system.
template <class T>
void drop(T& what)
{
    if (leaving()) new T(std::move(what));
    else what = T{};
}

}  // namespace LeftAtExit
