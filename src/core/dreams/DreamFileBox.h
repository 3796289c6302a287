#pragma once

#include "dreams/DreamRecord.h"
#include "foundation/Json.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The content of the dreams file: a version (1 on every write, never examined) and the dreams,
// newest first.
struct DreamFileBox {
    static constexpr int kVersion = 1;
    static constexpr qsizetype kMaxDreams = 16;

    qint64 version = kVersion;
    QList<DreamRecord> dreams;

    bool operator==(const DreamFileBox&) const = default;

    Json::Object toJson() const;
    static std::optional<DreamFileBox> fromJson(const QJsonValue& value);

    // The dreams of a file: a box, else a bare array of records; none when neither decodes (one
    // bad record fails the whole file). A file this rejects is set aside before it is written over.
    static std::optional<QList<DreamRecord>> decodeDreams(const QByteArray& bytes);

    // The reading that keeps what it can: every record of the box's (or the bare array's) list
    // that decodes, in stored order, and how many did not. None when the file holds no such list.
    struct Reading {
        QList<DreamRecord> dreams;
        qsizetype unreadable = 0;
        qsizetype total = 0;
    };
    static std::optional<Reading> readDreams(const QByteArray& bytes);
};
