#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Character references of HTML: the named ones of HTML5 (HtmlEntityTable.inc, generated from a
// maintained list) and the numeric ones. Stateless; any thread.
namespace HtmlEntities {

struct Reference {
    qsizetype length = 0;  // characters read after the "&"
    QString text;          // what the reference stands for
    bool named = false;
};

// The reference that `rest`, the text right after an "&", begins with: a name of the list with its
// ";" (case-sensitive), else the longest of the names that may go without one; "#" and ASCII
// decimal digits, or "#x"/"#X" and hexadecimal digits, then ";", naming a code point from 0 to
// 10FFFF that is no surrogate. Nothing when no reference begins there. Reads at most a few
// dozen characters of `rest`.
std::optional<Reference> after(QStringView rest);

// The characters of the named reference `name` (without "&" and ";"); nothing when the list
// does not hold it.
std::optional<QString> named(QStringView name);

}  // namespace HtmlEntities
