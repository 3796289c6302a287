#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

#include <optional>

// The nine fields of a reference that the user edits, in the order every list shows them.
enum class ReferenceField : int { authors, title, venue, year, volume, issue, pages, publisher, doi };

namespace ReferenceFields {

const QList<ReferenceField>& allCases();
// The case name ("authors" … "doi"); also the field's identity.
QString rawValue(ReferenceField field);
// Exact, case-sensitive match; anything else is no field.
std::optional<ReferenceField> fromRawValue(const QString& raw);
// "cite.field." + raw value, and its text in a language.
QString labelKey(ReferenceField field);
QString label(ReferenceField field, AppLanguage lang);

}  // namespace ReferenceFields
