/*
 * Holds the plugged-in function in one static made on first use; each setBackfill() replaces the
 * one before.
 */
#include "app/SummaryBackfillSeam.h"

namespace SummaryBackfillSeam {

namespace {
Backfill& stored()
{
    static Backfill backfill;
    return backfill;
}
}  // namespace

void setBackfill(Backfill backfill) { stored() = std::move(backfill); }

void backfill(VaultManager& vault, int limit)
{
    if (const Backfill& run = stored()) run(vault, limit);
}

}  // namespace SummaryBackfillSeam
