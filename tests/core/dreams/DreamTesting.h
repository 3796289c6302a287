#pragma once

#include "dreams/DreamContext.h"
#include "dreams/DreamRandom.h"
#include "dreams/DreamRecord.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "vault/TagStat.h"

#include "../engines/LocalEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <memory>

// A temp home whose local engine is chosen by the test; by default the in-process runtime with
// no model downloaded and a server address where nothing listens, so no weave reaches a model.
class DreamTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        configure(closedBase(), QStringLiteral("mlx"));
    }

    // A context on the test's clock (UTC), a seeded generator and a chosen interface language.
    DreamContext context(quint32 seed = 7)
    {
        return DreamContext{clock, std::make_shared<DreamRandom>(seed), [this] { return ui; }};
    }
    QString workspace(const QString& name = QStringLiteral("W")) const
    {
        const QString path = home.file(name);
        QDir().mkpath(path);
        return path;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
        QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc());
    AppLanguage ui = AppLanguage::en;
};

inline TagStat tagStat(const QString& name, int count = 1, QList<qint64> fileIds = {})
{
    TagStat t;
    t.name = name;
    t.count = count;
    t.fileIds = std::move(fileIds);
    return t;
}

inline QList<TagStat> tagStats(const QStringList& names)
{
    QList<TagStat> list;
    qint64 id = 1;
    for (const QString& name : names) list.append(tagStat(name, 1, {id++}));
    return list;
}

// A complete record as the weavers write it.
inline DreamRecord sampleDream(const QString& id = QStringLiteral("dream_6631f0a01a2b"))
{
    DreamRecord d;
    d.id = id;
    d.createdAt = QStringLiteral("2024-05-01T07:30:00Z");
    d.trigger = DreamTrigger::manual;
    d.dreamTitle = QStringLiteral("Tokyo behind the access gate");
    d.dreamStyle = d.genre = QStringLiteral("cyberpunk");
    d.tone = QStringLiteral("cold_suspense");
    d.dreamRule = QStringLiteral("time_reversal");
    d.endingStyle = QStringLiteral("poetic_ellipsis");
    d.storyContent = QStringLiteral("The scanner rejected my iris.");
    d.sourceTags = {{QStringLiteral("Tokyo"), 4, 12}, {QStringLiteral("Paris"), 2, std::nullopt}};
    d.riddles = {QStringLiteral("Why?")};
    d.inspirationSpark = QStringLiteral("Rest in the same crease.");
    d.source = DreamSourceKind::local;
    return d;
}

inline QJsonObject jsonOf(const Json::Object& o) { return Json::toQt(Json::Value(o)).toObject(); }
inline QByteArray bytesOf(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}
