/*
 * Maps a dream to and from its JSON object and makes the id of a new one. fromJson() first reads
 * the members into optionals, tests them together and only then fills a record, so a caller gets a
 * complete dream or none. The keys are spelled out in both directions and have to change together,
 * or stored dreams stop decoding.
 */
#include "dreams/DreamRecord.h"

#include "dreams/DreamJson.h"
#include "dreams/DreamRandom.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

Json::Object DreamRecord::toJson() const
{
    Json::Array tags;
    tags.reserve(static_cast<std::size_t>(sourceTags.size()));
    for (const DreamSourceTag& tag : sourceTags) tags.emplace_back(tag.toJson());
    Json::Object o{
        {QStringLiteral("id"), id},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("trigger"), DreamTriggers::rawValue(trigger)},
        {QStringLiteral("dream_title"), dreamTitle},
        {QStringLiteral("dream_style"), dreamStyle},
        {QStringLiteral("genre"), genre},
        {QStringLiteral("tone"), tone},
        {QStringLiteral("dream_rule"), dreamRule},
        {QStringLiteral("ending_style"), endingStyle},
        {QStringLiteral("story_content"), storyContent},
        {QStringLiteral("source_tags"), std::move(tags)},
        {QStringLiteral("riddles"), riddles},
        {QStringLiteral("inspiration_spark"), inspirationSpark},
        {QStringLiteral("source"), DreamSourceKinds::rawValue(source)},
    };
    // The key is left out while the dream is unread; fromJson() takes a missing key and a null
    // alike.
    if (archivedAt) o.insert(QStringLiteral("archived_at"), *archivedAt);
    return o;
}

std::optional<DreamRecord> DreamRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    auto text = [&o](const char* key) { return Json::string(o, QString::fromLatin1(key)); };
    const auto id = text("id");
    const auto createdAt = text("created_at");
    const auto trigger = DreamTriggers::fromJson(o.value(QStringLiteral("trigger")));
    const auto title = text("dream_title");
    const auto style = text("dream_style");
    const auto genre = text("genre");
    const auto tone = text("tone");
    const auto rule = text("dream_rule");
    const auto ending = text("ending_style");
    const auto story = text("story_content");
    const auto riddles = Json::stringList(o, QStringLiteral("riddles"));
    const auto spark = text("inspiration_spark");
    const auto source = DreamSourceKinds::fromJson(o.value(QStringLiteral("source")));
    // This is an optional within an optional: `!archivedAt` in the test below is true for a wrong
    // type such as a number, and false for an absent value, which leaves the dream unread.
    const auto archivedAt = DreamJson::optionalString(o, QStringLiteral("archived_at"));
    const QJsonValue tagsValue = o.value(QStringLiteral("source_tags"));
    if (!id || !createdAt || !trigger || !title || !style || !genre || !tone || !rule || !ending || !story ||
        !riddles || !spark || !source || !archivedAt || !tagsValue.isArray())
        return std::nullopt;

    DreamRecord r;
    for (const QJsonValue& element : tagsValue.toArray()) {
        auto tag = DreamSourceTag::fromJson(element);
        // One bad tag fails the whole dream, while an empty tag list is accepted.
        if (!tag) return std::nullopt;
        r.sourceTags.append(std::move(*tag));
    }
    r.id = *id;
    r.createdAt = *createdAt;
    r.trigger = *trigger;
    r.dreamTitle = *title;
    r.dreamStyle = *style;
    r.genre = *genre;
    r.tone = *tone;
    r.dreamRule = *rule;
    r.endingStyle = *ending;
    r.storyContent = *story;
    r.riddles = *riddles;
    r.inspirationSpark = *spark;
    r.source = *source;
    // Removes the outer layer only, so an absent time stays none in the record.
    r.archivedAt = *archivedAt;
    return r;
}

QString DreamRecord::makeId(const QDateTime& now, DreamRandom& random)
{
    // A clock before 1970 counts as 0; cast directly, its negative seconds would become a huge
    // unsigned number.
    const quint64 seconds = static_cast<quint64>(std::max<qint64>(now.toSecsSinceEpoch(), 0));
    // Second 255 with a draw of 10 gives "dream_ffa". The suffix has one to four hex digits, and
    // within one second it alone tells two ids apart.
    return QStringLiteral("dream_") + QString::number(seconds, 16) + QString::number(random.upTo(0xFFFF), 16);
}
