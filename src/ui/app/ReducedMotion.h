#pragma once

// Whether the user asked for less motion: PLIVET_REDUCED_MOTION=1 in the environment, else the
// desktop's animation switch as its settings portal exposes it. Read when asked, not cached.
namespace ReducedMotion {

bool isOn();

}  // namespace ReducedMotion
