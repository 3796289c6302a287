#pragma once

#include "l10n/AppLanguage.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Built-in translations of the common English labels of image recognition into the eight
// non-English interface languages. Synonymous labels share one text, so they become one tag. The
// table is built once on first use and never changes; lookups are safe from any thread.
namespace VisionLabelLexicon {

// The translation of `label` (compared after full Unicode lower-casing, nothing else folded) into
// `lang`; nothing for English and for labels the table does not hold.
std::optional<QString> translate(const QString& label, AppLanguage lang);

// The table's labels, in the order of its rows.
const QStringList& labels();

// Translations a language model made of labels the table lacks (DynamicVisionLexicon asks for
// them), kept per language in the settings under "autotagger.visionTranslations.<language raw
// value>" as an object of term -> translation. Read from the settings on every call; a stored
// value of another shape counts as no translations at all.
QString storedTranslationsKey(AppLanguage lang);
QHash<QString, QString> storedTranslations(AppLanguage lang);
// The stored translation of exactly this term (case-sensitive, untrimmed).
std::optional<QString> storedTranslation(const QString& term, AppLanguage lang);

}  // namespace VisionLabelLexicon
