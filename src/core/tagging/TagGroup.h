#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// A named set of mutually exclusive tags (the states of a piece of paperwork, say): a file keeps
// at most one member of each enabled group of more than one tag. Membership and enforcement
// belong to the vault store. A group built without values gets a new id, no name, no tags and
// is enabled.
struct TagGroup {
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList tags;
    bool enabled = true;

    bool operator==(const TagGroup&) const = default;

    // {"id" (upper-case UUID text), "name", "tags", "enabled"}, in that order.
    Json::Object toJson() const;
    // All four keys are required, of their types; "id" is read in either case; other keys are
    // ignored.
    static std::optional<TagGroup> fromJson(const QJsonValue& value);

    // The file's compact array, and its strict reading: one bad element fails the whole list.
    static QByteArray encodeList(const QList<TagGroup>& groups);
    static std::optional<QList<TagGroup>> decodeList(const QByteArray& bytes);
};
