#pragma once

#include "assistant/MoneyAmount.h"

#include <QList>
#include <QString>

// Finds amounts of money in free text by the currency sign, code or word written before or after
// the number: eleven currencies, with markers in English and both Chinese scripts, matched
// case-sensitively. Pure; any thread.
namespace MoneyParser {

// The amounts in order of their place in the text. A number belongs to the first currency rule
// that claims it; a marker before the number wins over one after it.
QList<MoneyAmount> parse(const QString& text);

}  // namespace MoneyParser
