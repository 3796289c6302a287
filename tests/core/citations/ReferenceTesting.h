/*
 * Gives the citation tests a printout of a Reference for failed expectations and one sample record
 * to share. GoogleTest finds PrintTo through argument-dependent lookup, so it has to stay in the
 * namespace of Reference.
 */
#pragma once

#include "citations/Reference.h"

#include <ostream>

// Failures show the record's fields.
inline void PrintTo(const Reference& r, std::ostream* os)
{
    *os << "{authors: [" << r.authors.join(QStringLiteral("; ")).toStdString() << "], title: " << r.title.toStdString()
        << ", venue: " << r.venue.toStdString() << ", year: " << r.year.toStdString() << ", volume: " << r.volume.toStdString()
        << ", issue: " << r.issue.toStdString() << ", pages: " << r.pages.toStdString()
        << ", publisher: " << r.publisher.toStdString() << ", doi: " << r.doi.toStdString()
        << ", provenance: " << r.provenance.toStdString() << "}";
}

// The journal article the citation tests share.
inline Reference harbourRecord()
{
    // Publisher and provenance stay empty, which makes publisher the record's one gap; a test that
    // needs either sets it itself.
    Reference r;
    r.authors = {QStringLiteral("Alice Moreau"), QStringLiteral("Ben Okafor")};
    r.title = QStringLiteral("Tidal patterns in small harbours");
    r.venue = QStringLiteral("Journal of Coastal Notes");
    r.year = QStringLiteral("2019");
    r.volume = QStringLiteral("12");
    r.issue = QStringLiteral("3");
    r.pages = QStringLiteral("45–67");
    r.doi = QStringLiteral("10.5555/jcn.2019.045");
    return r;
}
