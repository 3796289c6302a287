/*
 * Gives a reference record its editor text, its list of blank fields and its JSON form, and
 * rebuilds it from JSON. gaps() judges a field by what text() returns, so the author list counts
 * as blank when its joined string does. toJson() and fromJson() name their keys separately: a key
 * changed in one must change in the other, or records written by the first are refused by the
 * second.
 */
#include "citations/Reference.h"

#include "foundation/Text.h"

#include <QJsonObject>

QString Reference::text(ReferenceField field) const
{
    switch (field) {
    case ReferenceField::authors: return authors.join(QStringLiteral("; "));
    case ReferenceField::title: return title;
    case ReferenceField::venue: return venue;
    case ReferenceField::year: return year;
    case ReferenceField::volume: return volume;
    case ReferenceField::issue: return issue;
    case ReferenceField::pages: return pages;
    case ReferenceField::publisher: return publisher;
    case ReferenceField::doi: return doi;
    }
    return {};
}

QList<ReferenceField> Reference::gaps() const
{
    QList<ReferenceField> out;
    for (const ReferenceField field : ReferenceFields::allCases()) {
        if (Text::isBlank(text(field))) out.append(field);
    }
    return out;
}

Json::Object Reference::toJson() const
{
    return Json::Object{
        {QStringLiteral("authors"), authors},
        {QStringLiteral("title"), title},
        {QStringLiteral("venue"), venue},
        {QStringLiteral("year"), year},
        {QStringLiteral("volume"), volume},
        {QStringLiteral("issue"), issue},
        {QStringLiteral("pages"), pages},
        {QStringLiteral("publisher"), publisher},
        {QStringLiteral("doi"), doi},
        {QStringLiteral("provenance"), provenance},
    };
}

std::optional<Reference> Reference::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Reference r;
    const auto authors = Json::stringList(o, QStringLiteral("authors"));
    if (!authors) return std::nullopt;
    r.authors = *authors;
    // Pairs each key with the member it fills, so the nine string fields share one loop; a new
    // string field needs a row here as well as in toJson().
    const std::pair<const char*, QString Reference::*> strings[] = {
        {"title", &Reference::title},         {"venue", &Reference::venue},     {"year", &Reference::year},
        {"volume", &Reference::volume},       {"issue", &Reference::issue},     {"pages", &Reference::pages},
        {"publisher", &Reference::publisher}, {"doi", &Reference::doi},         {"provenance", &Reference::provenance},
    };
    for (const auto& [key, member] : strings) {
        const auto text = Json::string(o, QString::fromLatin1(key));
        // One string that cannot be read refuses the whole record, so no caller gets a half-filled
        // one.
        if (!text) return std::nullopt;
        r.*member = *text;
    }
    return r;
}
