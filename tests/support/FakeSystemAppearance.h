#pragma once

#include "shell/SystemAppearance.h"

// A desktop appearance that a test switches by hand.
class FakeSystemAppearance : public SystemAppearance {
public:
    explicit FakeSystemAppearance(bool dark = false) : dark(dark) {}
    bool prefersDark() const override { return dark; }
    bool dark;
};
