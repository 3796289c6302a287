#pragma once

#include <QString>

// One value of a dream style axis: the id stored in records and the key of its label.
struct ChaosAxis {
    QString id;
    QString l10nKey;  // "dream.chaos.<axis>.<id>"
    bool operator==(const ChaosAxis&) const = default;
};
