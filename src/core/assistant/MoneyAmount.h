#pragma once

#include <QString>

// One amount of money found in a text.
struct MoneyAmount {
    double value = 0;        // thousands separators removed
    QString currency;        // three-letter code ("CNY", "USD" …)
    QString raw;             // the marker and the number as written, trimmed
    qsizetype location = 0;  // start of the match in UTF-16 units
    bool operator==(const MoneyAmount&) const = default;
};
