#pragma once

#include <QString>

#include <optional>

// How an ingest places a file in the workspace. The raw value is what the global settings file
// holds under "ingest_mode".
enum class IngestMode : int { copy, move };

namespace IngestModes {

QString rawValue(IngestMode mode);
std::optional<IngestMode> fromRawValue(const QString& raw);

}  // namespace IngestModes
