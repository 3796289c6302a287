/*
 * Hands out the one press count that every caller shares.
 */
#include "main/SplitDragState.h"

SplitDragState& SplitDragState::shared()
{
    static SplitDragState state;
    return state;
}
