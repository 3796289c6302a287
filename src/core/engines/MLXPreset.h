#pragma once

#include <QString>

// One in-process model offered by size: its hub id, a short name, its download size and what
// the machine needs for it to be recommended.
struct MLXPreset {
    QString id;
    QString title;
    double sizeGB = 0;          // download size, decimal gigabytes
    int minChipBandwidth = 0;   // least memory-bandwidth class, GB/s
    double ramGBNeeded = 0;     // least installed memory, decimal gigabytes

    bool operator==(const MLXPreset&) const = default;
};
