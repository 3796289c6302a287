/*
 * Pins how the chosen canvas skin is named, stored and announced. The first test covers the enum
 * alone: its order, raw strings and English labels. The other two drive a store through the shared
 * Defaults under one key. The stored raw string decides what a new store starts with, and select
 * writes the string and emits currentChanged when the skin changes.
 */
#include "canvas/CanvasSkinStore.h"
#include "foundation/Defaults.h"
#include "l10n/L10n.h"

#include "TempHome.h"

#include <QFile>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("canvas.skin");

class CanvasSkinStoreTest : public TempHomeTest {};

}  // namespace

TEST(CanvasSkinKind, RawValuesLabelsAndOrder)
{
    const QList<CanvasSkinKind> expected{CanvasSkinKind::bubble, CanvasSkinKind::marquee, CanvasSkinKind::catHead};
    EXPECT_EQ(CanvasSkinKinds::allCases(), expected);
    const char* raws[] = {"bubble", "marquee", "catHead"};
    const char* labels[] = {"Bubbles", "Marquee", "Cat Balloons"};
    for (int i = 0; i < 3; ++i) {
        const CanvasSkinKind kind = expected[i];
        EXPECT_EQ(CanvasSkinKinds::rawValue(kind), QString::fromLatin1(raws[i]));
        EXPECT_EQ(CanvasSkinKinds::fromRawValue(QString::fromLatin1(raws[i])), kind);
        EXPECT_EQ(L10n::t(CanvasSkinKinds::labelKey(kind), AppLanguage::en), QString::fromLatin1(labels[i]));
    }
    EXPECT_EQ(CanvasSkinKinds::labelKey(CanvasSkinKind::catHead), QStringLiteral("skin.catHead"));
}

TEST_F(CanvasSkinStoreTest, StoredValueIsReadExactly)
{
    struct Case {
        std::optional<QJsonValue> stored;
        CanvasSkinKind expected;
    };
    // Only an exact raw string selects a skin: another case, a trailing space or an unknown word
    // falls back to bubble. So does the number 2, though catHead is at position 2 in allCases.
    const Case cases[] = {
        {std::nullopt, CanvasSkinKind::bubble},
        {QJsonValue(QString()), CanvasSkinKind::bubble},
        {QJsonValue(QStringLiteral("CatHead")), CanvasSkinKind::bubble},
        {QJsonValue(QStringLiteral("catHead ")), CanvasSkinKind::bubble},
        {QJsonValue(QStringLiteral("MARQUEE")), CanvasSkinKind::bubble},
        {QJsonValue(QStringLiteral("balloons")), CanvasSkinKind::bubble},
        {QJsonValue(2), CanvasSkinKind::bubble},
        {QJsonValue(QStringLiteral("catHead")), CanvasSkinKind::catHead},
        {QJsonValue(QStringLiteral("marquee")), CanvasSkinKind::marquee},
        {QJsonValue(QStringLiteral("bubble")), CanvasSkinKind::bubble},
    };
    for (const Case& c : cases) {
        if (c.stored)
            Defaults::shared().setValue(key, *c.stored);
        else
            Defaults::shared().remove(key);
        // Taken before the store is built, so a store that corrected a bad value on construction
        // would fail the last check.
        const QJsonValue before = Defaults::shared().value(key);
        CanvasSkinStore store;
        EXPECT_EQ(store.current(), c.expected) << (c.stored ? c.stored->toString().toStdString() : "absent");
        EXPECT_EQ(store.effective(), store.current());
        EXPECT_EQ(Defaults::shared().value(key), before);  // nothing is written back
    }
}

TEST_F(CanvasSkinStoreTest, SelectingWritesAndNotifiesOnlyOnChange)
{
    CanvasSkinStore store;
    int notified = 0;
    QObject::connect(&store, &CanvasSkinStore::currentChanged, [&] { ++notified; });

    // Bubble is already current when nothing is stored, so selecting it must not even create the
    // defaults file.
    store.select(CanvasSkinKind::bubble);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(Defaults::shared().contains(key));
    EXPECT_FALSE(QFile::exists(Defaults::shared().filePath()));

    store.select(CanvasSkinKind::catHead);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(store.current(), CanvasSkinKind::catHead);
    EXPECT_EQ(Defaults::shared().string(key), QStringLiteral("catHead"));

    // The store keeps its own current skin, so catHead stays selected with the key gone. A
    // needless write by the next call would bring the key back and show up.
    Defaults::shared().remove(key);
    store.select(CanvasSkinKind::catHead);  // same again: no write, no notice
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(Defaults::shared().contains(key));

    store.select(CanvasSkinKind::marquee);
    EXPECT_EQ(notified, 2);
    Defaults::shared().reload();  // as stored on disk
    EXPECT_EQ(Defaults::shared().string(key), QStringLiteral("marquee"));
    EXPECT_EQ(CanvasSkinStore().current(), CanvasSkinKind::marquee);
}
