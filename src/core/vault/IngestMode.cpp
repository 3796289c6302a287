/*
 * Turns an ingest mode into its stored word and back; matching is exact and case-sensitive, so
 * other text, even an empty string, yields none.
 */
#include "vault/IngestMode.h"

namespace IngestModes {

QString rawValue(IngestMode mode)
{
    switch (mode) {
    case IngestMode::copy: return QStringLiteral("copy");
    case IngestMode::move: return QStringLiteral("move");
    }
    return QStringLiteral("copy");
}

std::optional<IngestMode> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("copy")) return IngestMode::copy;
    if (raw == QLatin1String("move")) return IngestMode::move;
    return std::nullopt;
}

}  // namespace IngestModes
