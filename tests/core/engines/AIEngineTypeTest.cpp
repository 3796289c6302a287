/*
 * Checks the mapping between engine types and their stored text, first on plain strings and JSON
 * values, then through the saved setting. The two paths treat unknown text differently: the
 * parsers return no value, while the saved setting reads as cloud. The second test writes
 * settings, so it runs on the TempHomeTest fixture.
 */
#include "engines/AIEngineType.h"
#include "foundation/Defaults.h"

#include "TempHome.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

TEST(AIEngineType, RawValues)
{
    EXPECT_EQ(AIEngineTypes::allCases(), (QList<AIEngineType>{AIEngineType::local, AIEngineType::cloud}));
    EXPECT_EQ(AIEngineTypes::fromRawValue(QStringLiteral("local")), AIEngineType::local);
    EXPECT_EQ(AIEngineTypes::fromRawValue(QStringLiteral("cloud")), AIEngineType::cloud);
    // Matching is exact: another case, a leading space or an unknown word gives no value instead
    // of the nearest guess.
    for (const char* other : {"Local", " local", "", "CLOUD", "remote"})
        EXPECT_FALSE(AIEngineTypes::fromRawValue(QString::fromLatin1(other))) << other;
    EXPECT_EQ(AIEngineTypes::toJson(AIEngineType::cloud), QJsonValue(QStringLiteral("cloud")));
    EXPECT_EQ(AIEngineTypes::fromJson(QJsonValue(QStringLiteral("local"))), AIEngineType::local);
    EXPECT_FALSE(AIEngineTypes::fromJson(QJsonValue(1)));
}

class StoredEngineChoice : public TempHomeTest {};

TEST_F(StoredEngineChoice, AbsentReadsCloudAndOnlyExactlyLocalIsLocal)
{
    // Has to come before the loop, which writes the setting this check needs to be absent.
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), QStringLiteral("cloud"));
    EXPECT_EQ(AIEngineTypes::storedChoice(), AIEngineType::cloud);
    struct Case {
        const char* stored;
        AIEngineType engine;
    };
    for (const Case& c : {Case{"local", AIEngineType::local}, Case{"Local", AIEngineType::cloud},
                          Case{" local", AIEngineType::cloud}, Case{"", AIEngineType::cloud},
                          Case{"cloud", AIEngineType::cloud}, Case{"mlx", AIEngineType::cloud}}) {
        AIEngineTypes::setStoredChoiceRaw(QString::fromLatin1(c.stored));
        // Kept as stored, interpreted at each read.
        EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), QString::fromLatin1(c.stored));
        EXPECT_EQ(AIEngineTypes::storedChoice(), c.engine) << c.stored;
    }
    // The text of the last case is still stored, which pins the settings key; reordering the cases
    // changes this expectation.
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("aiEngineType")), QStringLiteral("mlx"));
}

}  // namespace
