/*
 * Ties each editable reference field to a fixed string and reads that string back, then builds the
 * localisation key of the field's label from the same string.
 */
#include "citations/ReferenceField.h"

#include "l10n/L10n.h"

namespace ReferenceFields {

const QList<ReferenceField>& allCases()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const QList<ReferenceField> all{ReferenceField::authors, ReferenceField::title,     ReferenceField::venue,
                                           ReferenceField::year,    ReferenceField::volume,    ReferenceField::issue,
                                           ReferenceField::pages,   ReferenceField::publisher, ReferenceField::doi};
    return all;
}

QString rawValue(ReferenceField field)
{
    switch (field) {
    case ReferenceField::authors: return QStringLiteral("authors");
    case ReferenceField::title: return QStringLiteral("title");
    case ReferenceField::venue: return QStringLiteral("venue");
    case ReferenceField::year: return QStringLiteral("year");
    case ReferenceField::volume: return QStringLiteral("volume");
    case ReferenceField::issue: return QStringLiteral("issue");
    case ReferenceField::pages: return QStringLiteral("pages");
    case ReferenceField::publisher: return QStringLiteral("publisher");
    case ReferenceField::doi: return QStringLiteral("doi");
    }
    // Reached only by a value cast from outside the enum; the switch has no default, so a compiler
    // can warn when a new field is not handled.
    return QStringLiteral("authors");
}

std::optional<ReferenceField> fromRawValue(const QString& raw)
{
    // Searches allCases, so a field missing from that list would never be read back.
    for (const ReferenceField field : allCases()) {
        if (rawValue(field) == raw) return field;
    }
    return std::nullopt;
}

QString labelKey(ReferenceField field) { return QStringLiteral("cite.field.") + rawValue(field); }

QString label(ReferenceField field, AppLanguage lang) { return L10n::t(labelKey(field), lang); }

}  // namespace ReferenceFields
