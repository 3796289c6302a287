/*
 * Turns the bytes of the dreams file into records and a box back into JSON, with two readers that
 * treat damage differently. The strict one, decodeDreams() through fromJson() and records(), gives
 * up at the first bad element, while readDreams() counts it and goes on. Both take a box object or
 * a bare array, and both give none for bytes that do not parse as JSON.
 */
#include "dreams/DreamFileBox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An empty array gives an empty list, not none. A missing "dreams" key arrives here as an
// undefined value, which is no array, so it fails the box and cannot pass for a workspace without
// dreams.
std::optional<QList<DreamRecord>> records(const QJsonValue& value)
{
    if (!value.isArray()) return std::nullopt;
    QList<DreamRecord> list;
    for (const QJsonValue& element : value.toArray()) {
        auto record = DreamRecord::fromJson(element);
        if (!record) return std::nullopt;
        list.append(std::move(*record));
    }
    return list;
}

}  // namespace

Json::Object DreamFileBox::toJson() const
{
    Json::Array list;
    list.reserve(static_cast<std::size_t>(dreams.size()));
    for (const DreamRecord& dream : dreams) list.emplace_back(dream.toJson());
    return Json::Object{{QStringLiteral("version"), version}, {QStringLiteral("dreams"), std::move(list)}};
}

std::optional<DreamFileBox> DreamFileBox::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto version = Json::integer(o, QStringLiteral("version"));
    auto dreams = records(o.value(QStringLiteral("dreams")));
    // The number itself is not compared with kVersion, but it has to be there: a box without an
    // integral version fails here, while readDreams() still reads its dreams.
    if (!version || !dreams) return std::nullopt;
    DreamFileBox box;
    box.version = *version;
    box.dreams = std::move(*dreams);
    return box;
}

std::optional<DreamFileBox::Reading> DreamFileBox::readDreams(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (!doc.isObject() && !doc.isArray()) return std::nullopt;
    // The version is never examined, so a box with a damaged one still gives its dreams.
    const QJsonValue list = doc.isObject() ? doc.object().value(QStringLiteral("dreams")) : QJsonValue(doc.array());
    if (!list.isArray()) return std::nullopt;
    Reading reading;
    // After the loop total equals the size of dreams plus unreadable: three elements with a bad
    // second one give total 3, unreadable 1 and two dreams in their stored order.
    for (const QJsonValue& element : list.toArray()) {
        ++reading.total;
        if (auto record = DreamRecord::fromJson(element))
            reading.dreams.append(std::move(*record));
        else
            ++reading.unreadable;
    }
    return reading;
}

std::optional<QList<DreamRecord>> DreamFileBox::decodeDreams(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (doc.isObject()) {
        if (auto box = fromJson(doc.object())) return std::move(box->dreams);
        return std::nullopt;
    }
    if (!doc.isArray()) return std::nullopt;
    return records(doc.array());
}
