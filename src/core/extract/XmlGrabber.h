#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Collects the content of the text elements of one XML part of an Office document: every element
// whose local name (after the last ":") is "t" — w:t in Word, a:t in slides and notes, t in
// workbooks — and, when asked, the "name" attributes of "sheet" elements. Names are taken as
// written (no namespace processing), markup nested in a text element neither ends nor splits it,
// and each text has its no-break spaces turned into blanks and is trimmed; empty ones are dropped.
//
// The part is streamed, never built into a tree. External entities are never loaded and entity
// expansion is bounded; a part that is malformed or breaks off yields what came before the fault.
// One object serves one parse.
class XmlGrabber {
public:
    bool collectSheetNames = false;
    QStringList texts;       // in document order
    QStringList sheetNames;  // in document order

    // Characters an entity reference may expand to; more ends the parse as malformed.
    static constexpr int kEntityExpansionLimit = 4096;

    // `stop`, asked after each collected text, ends the parse early when it answers true.
    void parse(const QByteArray& xml, const std::function<bool()>& stop = {});
};
