#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// One ingredient of a dream: a tag, how many files carry it, and one file that does.
struct DreamSourceTag {
    QString name;
    qint64 count = 0;  // 1 for a tag taken from one file's own tags
    std::optional<qint64> sourceFileId;

    // The lower-cased name.
    QString id() const;
    bool operator==(const DreamSourceTag&) const = default;

    // {"name", "count", "source_file_id"?}; an absent file id is left out.
    Json::Object toJson() const;
    // "name" and an integral "count" are required; "source_file_id" may be missing or null but
    // is otherwise an integer. Other keys are ignored.
    static std::optional<DreamSourceTag> fromJson(const QJsonValue& value);
};
