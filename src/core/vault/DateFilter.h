#pragma once

#include <QDateTime>
#include <QString>

// A period named in a search text: the files whose archive date d has start <= d < end.
struct DateFilter {
    QDateTime start;  // included
    QDateTime end;    // excluded
    QString label;    // the words that named the period, as typed

    bool contains(const QDateTime& d) const { return start <= d && d < end; }
    bool operator==(const DateFilter&) const = default;
};
