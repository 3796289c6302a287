/*
 * Checks how the share of tags shown on the canvas is loaded, stored and applied. A stored value
 * is brought into range when a store is constructed, whereas an assigned one is kept and written
 * as given, so the counting has to cope with ratios outside that range. The slice tests then check
 * which tags make up that count and in what order.
 */
#include "canvas/CanvasDensityStore.h"
#include "foundation/Defaults.h"

#include "TempHome.h"

#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("canvas.tagRatio");

class CanvasDensityStoreTest : public TempHomeTest {};

TagStat tag(const QString& name, int count)
{
    TagStat t;
    t.name = name;
    t.count = count;
    return t;
}

QStringList names(const QList<TagStat>& list)
{
    QStringList out;
    for (const TagStat& t : list) out << t.name;
    return out;
}

}  // namespace

TEST_F(CanvasDensityStoreTest, StoredRatioIsClampedOnLoad)
{
    struct Case {
        // nullopt stands for a key that is absent altogether, as opposed to one holding a value of
        // the wrong type.
        std::optional<QJsonValue> stored;
        double expected;
    };
    // Anything but a number falls back to 1.0, even the text "0.5", which is not parsed. Numbers
    // are clamped to 0.05 through 1.
    const Case cases[] = {
        {std::nullopt, 1.0},
        {QJsonValue(QStringLiteral("0.5")), 1.0},
        {QJsonValue(true), 1.0},
        {QJsonValue(0.01), 0.05},
        {QJsonValue(-3), 0.05},
        {QJsonValue(3.0), 1.0},
        {QJsonValue(0.4), 0.4},
        {QJsonValue(1), 1.0},
        {QJsonValue(0.05), 0.05},
    };
    for (const Case& c : cases) {
        if (c.stored)
            Defaults::shared().setValue(key, *c.stored);
        else
            Defaults::shared().remove(key);
        const QJsonValue before = Defaults::shared().value(key);
        // Built anew for each case, since the stored value is read on construction.
        CanvasDensityStore store;
        EXPECT_DOUBLE_EQ(store.ratio(), c.expected) << (c.stored ? c.stored->toVariant().toString().toStdString() : "absent");
        EXPECT_EQ(Defaults::shared().value(key), before);  // loading writes nothing
    }
}

TEST_F(CanvasDensityStoreTest, AssignmentKeepsTheValueAndAlwaysWrites)
{
    CanvasDensityStore store;
    int notified = 0;
    QObject::connect(&store, &CanvasDensityStore::ratioChanged, [&] { ++notified; });

    store.setRatio(0.02);
    EXPECT_EQ(store.ratio(), 0.02);  // no clamp on assignment
    EXPECT_EQ(Defaults::shared().number(key), 0.02);
    EXPECT_EQ(notified, 1);

    // With the key gone, only a second write can bring it back. The notification count stays at 1
    // because the ratio itself did not change.
    Defaults::shared().remove(key);
    store.setRatio(0.02);  // unchanged, written all the same
    EXPECT_EQ(Defaults::shared().number(key), 0.02);
    EXPECT_EQ(notified, 1);

    Defaults::shared().reload();
    // 0.05 rather than the default 1.0 shows that the stored 0.02 was still there to be clamped.
    EXPECT_EQ(CanvasDensityStore().ratio(), 0.05);  // the next launch clamps it
}

TEST_F(CanvasDensityStoreTest, VisibleCount)
{
    CanvasDensityStore store;
    struct Case {
        double ratio;
        int total;
        int expected;
    };
    // Halves go up: 0.05 of 30 is 1.5 and gives 2, 0.25 of 10 is 2.5 and gives 3. A positive total
    // shows at least one tag, even at ratio 0, and no more than the total, even at ratio 2. A
    // total of zero or less shows none.
    for (const Case c : {Case{1.0, 0, 0}, Case{1.0, -2, 0}, Case{0.05, 0, 0}, Case{0.05, 1, 1}, Case{0.05, 30, 2},
                         Case{0.05, 10, 1}, Case{0.25, 10, 3}, Case{0.25, 2, 1}, Case{0.5, 5, 3}, Case{1.0, 7, 7},
                         Case{1.0, 1, 1}, Case{2.0, 7, 7}, Case{0.0, 7, 1}}) {
        store.setRatio(c.ratio);
        EXPECT_EQ(store.visibleCount(c.total), c.expected) << c.ratio << " of " << c.total;
    }
}

TEST_F(CanvasDensityStoreTest, SliceKeepsTheMostUsedTags)
{
    CanvasDensityStore store;
    EXPECT_TRUE(store.slice({}).isEmpty());

    const QList<TagStat> four{tag(QStringLiteral("a"), 1), tag(QStringLiteral("b"), 5), tag(QStringLiteral("c"), 5),
                              tag(QStringLiteral("d"), 2)};
    EXPECT_EQ(store.slice(four), four);  // everything shows: the given order
    store.setRatio(0.5);
    // Half of four is two. "b" and "c" tie at 5, and among equal counts the later name comes
    // first.
    EXPECT_EQ(names(store.slice(four)), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
    store.setRatio(0.75);
    EXPECT_EQ(names(store.slice(four)), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")}));
    store.setRatio(0.01);
    EXPECT_EQ(names(store.slice(four)), QStringList{QStringLiteral("c")});

    // Names compare by code point of their NFC forms, not by locale: "Z" < "a" < "é" < "𝔸";
    // a decomposed "é" equals the composed one, and equal names keep their order.
    const QString composed = QStringLiteral("\u00E9");
    const QString decomposed = QStringLiteral("e\u0301");
    // The two spellings of "é" stand decomposed first. They must come out in that order although
    // names sort downwards, so reversing an ascending sort would fail.
    const QList<TagStat> tied{tag(QStringLiteral("Z"), 3),        tag(decomposed, 3), tag(QStringLiteral("a"), 3),
                              tag(QStringLiteral("\U0001D538"), 3), tag(composed, 3), tag(QStringLiteral("few"), 1)};
    // 0.8 of 6 is 4.8, which gives 5, so only "few" with its count of 1 drops out.
    store.setRatio(0.8);  // 5 of 6
    EXPECT_EQ(names(store.slice(tied)),
              (QStringList{QStringLiteral("\U0001D538"), decomposed, composed, QStringLiteral("a"), QStringLiteral("Z")}));
}
