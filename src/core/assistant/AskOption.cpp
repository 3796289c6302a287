/*
 * Hashes an option over both fields that its equality compares.
 */
#include "assistant/AskOption.h"

#include <QHash>

size_t qHash(const AskOption& option, size_t seed) { return qHashMulti(seed, option.label, option.query); }
