#pragma once

// What the desktop says about its appearance. The interface fills it in (the desktop portal's
// colour scheme, else the lightness of the palette); tests use a fake.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;
    virtual bool prefersDark() const = 0;
};
