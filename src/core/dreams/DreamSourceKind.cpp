/*
 * Maps the source of a dream to its stored word and back; the match is exact, so "LLM" gives none.
 */
#include "dreams/DreamSourceKind.h"

namespace DreamSourceKinds {

QString rawValue(DreamSourceKind kind)
{
    // Any kind other than llm is written as "local", so a new kind needs its own branch here and
    // in fromRawValue().
    return kind == DreamSourceKind::llm ? QStringLiteral("llm") : QStringLiteral("local");
}

std::optional<DreamSourceKind> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("local")) return DreamSourceKind::local;
    if (raw == QLatin1String("llm")) return DreamSourceKind::llm;
    return std::nullopt;
}

std::optional<DreamSourceKind> fromJson(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    return fromRawValue(value.toString());
}

}  // namespace DreamSourceKinds
