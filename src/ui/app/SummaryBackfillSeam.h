#pragma once

#include <functional>

class VaultManager;

// The File menu's "write missing summaries" for at most `limit` files. The vault store's backfill
// plugs in through setBackfill(); until then the command does nothing. Main thread; the backfill
// starts its own task and returns at once.
namespace SummaryBackfillSeam {

using Backfill = std::function<void(VaultManager& vault, int limit)>;
void setBackfill(Backfill backfill);
void backfill(VaultManager& vault, int limit);

}  // namespace SummaryBackfillSeam
