#pragma once

#include <QString>

// The modal question after a language change, drawn by the interface: an informational alert
// with the message, the informative text and two buttons, `relaunchNow` first and the default.
class RelaunchOffer {
public:
    struct Texts {
        QString title;
        QString body;
        QString relaunchNow;
        QString relaunchLater;
    };

    virtual ~RelaunchOffer() = default;
    // True when the user chose to relaunch now.
    virtual bool offerRelaunch(const Texts& texts) = 0;
};
