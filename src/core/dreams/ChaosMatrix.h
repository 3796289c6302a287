#pragma once

#include "dreams/ChaosAxis.h"

// One drawn dream style: a value of each of the four axes.
struct ChaosMatrix {
    ChaosAxis genre;
    ChaosAxis tone;
    ChaosAxis rule;
    ChaosAxis ending;
    bool operator==(const ChaosMatrix&) const = default;
};
