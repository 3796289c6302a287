#pragma once

#include <QString>
#include <QStringList>

// Checks the factual-looking numbers of an answer against the source text the answer was made
// from, and tells whether the source itself looks damaged (quantities without their number, raw
// glyph codes). Knows ASCII and full-width digits, Chinese counters and Latin units. Digits inside
// source markers ("[source: …]") and inside file paths and names the source holds are not
// checked. Pure; any thread.
namespace GroundingVerifier {

struct Report {
    // Short snippets of the answer around numbers the source does not hold, in answer order, at
    // most 8; each is cut at 60 characters.
    QStringList unverified;
    bool corpusHasHoles = false;
    bool operator==(const Report&) const = default;
};

Report verify(const QString& answer, const QString& corpus);

}  // namespace GroundingVerifier
