#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The features that lexical retrieval and chunk scoring compare, as a list in order of finding
// (duplicates kept): the cheap form to intern or to gather into a set.
namespace TextFeatures {

// Lower-cases the text (locale-independent), then: every token of SearchParser::tokenize with at
// least two characters; every maximal run of two or more characters whose first scalar lies in
// U+4E00–U+9FFF, and every adjacent pair of characters in such a run.
QStringList list(const QString& text);

// Whether the text holds at least two characters.
bool hasTwoCharacters(QStringView text);

// A 64-bit set of the text's code units, hashed: a text whose mask has a bit that another's
// lacks cannot occur inside it.
quint64 charMask(QStringView text);
inline bool mayContain(quint64 haystackMask, quint64 needleMask) { return (needleMask & ~haystackMask) == 0; }

}  // namespace TextFeatures
