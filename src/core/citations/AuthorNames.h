#pragma once

#include <QString>
#include <QStringList>

// How an author line lists its people. Stateless; any thread.
namespace AuthorNames {

// The pieces of an author line (already cleared of affiliation numbers, footnote marks and what
// follows "et al"), one per person, untrimmed; empty pieces may occur. Semicolons separate people,
// and so do the list words of the interface languages: "and" and "&", "und", "et", "y" and "e"
// (between names of two words or more, since "Ortega y Gasset" is one person), "및", the Korean
// particles "와" and "과" after a name, and "和", "与", "與", "及" and "と" between Han names of
// two characters or more. A comma separates people in a list ("A, B and C", "A, B, and C"), and
// surname from given names where the names are written that way ("Smith, John and Doe, Jane",
// "Smith, J., Doe, J.", or a lone "Smith, John"); CJK lines split at "，", "," and "、".
QStringList split(const QString& line);

}  // namespace AuthorNames
