#pragma once

#include "l10n/RelaunchOffer.h"

#include <memory>

class QMessageBox;

// Asks, in a modal informational alert, whether to relaunch now after a language change.
class RelaunchAlert : public RelaunchOffer {
public:
    bool offerRelaunch(const Texts& texts) override;

    // The alert as offerRelaunch() shows it; "relaunch now" is its first and default button.
    static std::unique_ptr<QMessageBox> makeAlert(const Texts& texts);
};
