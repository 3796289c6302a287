#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// "Every file that carries all of `requiredTags` also gets `addTags`." The lists keep the order
// and spelling the editor produced; matching and adding belong to the vault store. A rule built
// without values gets a new id, empty lists and is enabled.
struct SmartRule {
    QUuid id = QUuid::createUuid();
    QStringList requiredTags;
    QStringList addTags;
    bool enabled = true;

    bool operator==(const SmartRule&) const = default;

    // {"id" (upper-case UUID text), "requiredTags", "addTags", "enabled"}, in that order.
    Json::Object toJson() const;
    // All four keys are required, of their types; "id" is read in either case; other keys are
    // ignored.
    static std::optional<SmartRule> fromJson(const QJsonValue& value);

    // The file's compact array, and its strict reading: one bad element fails the whole list.
    static QByteArray encodeList(const QList<SmartRule>& rules);
    static std::optional<QList<SmartRule>> decodeList(const QByteArray& bytes);
};
