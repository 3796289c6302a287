#pragma once

#include "dreams/DreamSourceKind.h"
#include "dreams/DreamSourceTag.h"
#include "dreams/DreamTrigger.h"
#include "foundation/Json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DreamRandom;

// One woven dream. The style members hold ids of the style tables, never their labels. Equality
// covers every member, so the unread and the archived form of one dream differ.
struct DreamRecord {
    QString id;         // "dream_" + hex seconds + hex random suffix
    QString createdAt;  // "yyyy-MM-ddTHH:mm:ssZ", UTC
    DreamTrigger trigger = DreamTrigger::manual;
    QString dreamTitle;
    QString dreamStyle;  // the genre id again
    QString genre;
    QString tone;
    QString dreamRule;
    QString endingStyle;
    QString storyContent;
    QList<DreamSourceTag> sourceTags;
    QStringList riddles;
    QString inspirationSpark;
    DreamSourceKind source = DreamSourceKind::local;
    std::optional<QString> archivedAt;  // set when popped or archived

    bool operator==(const DreamRecord&) const = default;

    Json::Object toJson() const;
    // Every member but "archived_at" is required with its JSON type; an unknown trigger or
    // source fails the record; other keys are ignored.
    static std::optional<DreamRecord> fromJson(const QJsonValue& value);

    // A new id for a dream woven at `now`: neither number is padded.
    static QString makeId(const QDateTime& now, DreamRandom& random);
};
