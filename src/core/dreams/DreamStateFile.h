#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The trigger state of one workspace.
struct DreamStateFile {
    qint64 lastTagCount = 0;             // distinct tags at the last check or the last dream
    std::optional<QString> lastDreamAt;  // createdAt of the last dream woven
    QStringList queries;                 // kept as read; nothing uses it

    bool operator==(const DreamStateFile&) const = default;

    Json::Object toJson() const;
    static std::optional<DreamStateFile> fromJson(const QJsonValue& value);
};
