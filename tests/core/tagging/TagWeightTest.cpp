/*
 * Pins down the tables, JSON form and stored state behind tag weighting. A TagWeightBox holds the
 * current snapshot of weights, rules and limits; a TagWeightStore sits on top of it, changes it,
 * and records the chosen preset under a key of its own. Tests make a change through the store and
 * compare three views of it: the store, the box and the bytes in settings. Values planted in
 * settings are written before the object that should load them is built. The last test drives the
 * box directly from several threads.
 */
#include "tagging/TagWeightBox.h"
#include "tagging/TagWeightStore.h"

#include "foundation/Defaults.h"
#include "l10n/AppLanguage.h"

#include "TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace {

const char* kSnapshotKey = "plivet.tagWeights";
const char* kPresetKey = "plivet.tagWeights.preset";

// The settings file lies in the temporary home of the base class, which is constructed before this
// member, so `home` is ready when `defaults` is initialised. GoogleTest builds a new fixture for
// each test, so `defaults` is rebuilt too.
class TagWeights : public TempHomeTest {
protected:
    Defaults defaults{home.file(QStringLiteral("settings.json"))};

    // Decodes the settings value itself instead of asking the box, so an assertion on it sees what
    // was really persisted. The result is empty both when the key is absent and when its data
    // cannot be decoded.
    std::optional<TagWeightSnapshot> stored() const
    {
        const auto data = defaults.data(QString::fromLatin1(kSnapshotKey));
        return data ? TagWeightSnapshot::decode(*data) : std::nullopt;
    }
    // Empty as long as no preset was recorded. The store answers balanced in that case too, so
    // only this helper can tell "never written" from "balanced was written".
    std::optional<QString> storedPreset() const { return defaults.string(QString::fromLatin1(kPresetKey)); }
    // Bypasses the encoder, so a test can plant JSON that the encoder would not produce.
    void storeRaw(const QByteArray& json) { defaults.setData(QString::fromLatin1(kSnapshotKey), json); }
};

TEST(TagCategoryTable, RawValuesWeightsAndNames)
{
    struct Row {
        TagCategory c;
        const char* raw;
        double weight;
        const char* english;
    };
    // Row order is part of the check, because row i is compared with allCases()[i]. The raw names
    // matter beyond display: they are the keys of every weights map, so changing one would detach
    // weights that are already stored.
    const Row rows[] = {
        {TagCategory::concept_, "concept", 1.0, "Content nouns"},   {TagCategory::person, "person", 0.35, "Person names"},
        {TagCategory::place, "place", 0.3, "Place names"},          {TagCategory::organization, "organization", 0.45, "Organizations"},
        {TagCategory::fragment, "fragment", 0.25, "Word fragments"}, {TagCategory::ai, "ai", 0.9, "AI suggested"},
        {TagCategory::manual, "manual", 2.0, "Added manually"},     {TagCategory::custom, "custom", 1.5, "Custom words"},
    };
    // An ASSERT, since the loop below indexes up to 7 and must not run on a shorter list.
    ASSERT_EQ(TagCategories::allCases().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(TagCategories::allCases()[i], r.c);
        EXPECT_EQ(TagCategories::rawValue(r.c), QLatin1String(r.raw));
        EXPECT_EQ(TagCategories::fromRawValue(QLatin1String(r.raw)), r.c);
        EXPECT_DOUBLE_EQ(TagCategories::defaultWeight(r.c), r.weight);
        EXPECT_EQ(TagCategories::displayName(r.c, AppLanguage::en), QString::fromUtf8(r.english));
    }
    // Raw names are matched with their exact case; "Concept" is not "concept".
    EXPECT_FALSE(TagCategories::fromRawValue(QStringLiteral("Concept")));
    // The adjustable list is the full list without manual: 8 - 1 = 7, with custom still at the
    // end.
    EXPECT_EQ(TagCategories::adjustable().size(), 7);
    EXPECT_FALSE(TagCategories::adjustable().contains(TagCategory::manual));
    EXPECT_EQ(TagCategories::adjustable().last(), TagCategory::custom);
}

TEST(TagWeightPresetTable, NamesAndValues)
{
    EXPECT_EQ(TagWeightPresets::displayName(TagWeightPreset::concise, AppLanguage::en), QStringLiteral("Concise"));
    EXPECT_EQ(TagWeightPresets::displayName(TagWeightPreset::balanced, AppLanguage::en), QStringLiteral("Balanced"));
    EXPECT_EQ(TagWeightPresets::displayName(TagWeightPreset::full, AppLanguage::en), QStringLiteral("Complete"));
    EXPECT_EQ(TagWeightPresets::displayName(TagWeightPreset::custom, AppLanguage::en), QStringLiteral("Custom"));
    EXPECT_EQ(TagWeightPresets::fromRawValue(QStringLiteral("full")), TagWeightPreset::full);
    EXPECT_FALSE(TagWeightPresets::fromRawValue(QStringLiteral("Full")));

    const auto balanced = TagWeightPresets::weightMap(TagWeightPreset::balanced);
    EXPECT_EQ(balanced.size(), 8);
    // The balanced preset is the default weight table keyed by raw name. Changing a default weight
    // therefore changes this preset as well.
    for (TagCategory c : TagCategories::allCases())
        EXPECT_DOUBLE_EQ(balanced.value(TagCategories::rawValue(c)), TagCategories::defaultWeight(c));
    // Full and custom carry the same weights as balanced. What sets them apart shows only when
    // they are applied: full changes the limits, custom keeps the rules.
    EXPECT_EQ(TagWeightPresets::weightMap(TagWeightPreset::full), balanced);
    EXPECT_EQ(TagWeightPresets::weightMap(TagWeightPreset::custom), balanced);
    // Map equality compares the doubles exactly, so the preset must hold these very values.
    // Against balanced, four entries drop: person, place, organization and fragment.
    const QMap<QString, double> concise{{"concept", 1.0}, {"person", 0.05},  {"place", 0.05},  {"organization", 0.1},
                                        {"fragment", 0.05}, {"ai", 0.9}, {"manual", 2.0}, {"custom", 1.5}};
    EXPECT_EQ(TagWeightPresets::weightMap(TagWeightPreset::concise), concise);
}

TEST(TagWeightRuleJson, RoundTripAndStrictness)
{
    // A new rule already has an id of its own, and a second one gets a different id. Removal works
    // by id, so two rules must not share one.
    TagWeightRule rule;
    EXPECT_FALSE(rule.id.isNull());
    EXPECT_DOUBLE_EQ(rule.weight, 1.5);
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_NE(TagWeightRule().id, rule.id);

    rule.word = QStringLiteral("invoice");
    // Zero is a real weight, the one that blocks a word in the ranking, so it has to survive the
    // round trip and not be taken for a missing value.
    rule.weight = 0;
    const QByteArray json = Json::write(rule.toJson(), Json::Format::Compact);
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    // QJsonObject returns its keys sorted, so this checks which keys exist, not the order in which
    // they were written.
    EXPECT_EQ(o.keys(), (QStringList{"id", "isEnabled", "weight", "word"}));
    // 32 hexadecimal digits and 4 hyphens make 36 characters, so the id is written without braces.
    // QUuid prints lower case by itself; the upper case checked next is a choice of the encoder.
    EXPECT_EQ(o.value("id").toString().size(), 36);
    EXPECT_EQ(o.value("id").toString(), o.value("id").toString().toUpper());
    EXPECT_EQ(TagWeightRule::fromJson(o), rule);

    QJsonObject lower = o;
    // Writing uses upper case, but reading accepts lower case and yields an equal rule.
    lower.insert("id", rule.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(TagWeightRule::fromJson(lower), rule);
    QJsonObject braces = o;
    // toString() without an argument adds braces, which gives 38 characters. Decoding refuses that
    // form.
    braces.insert("id", rule.id.toString());
    EXPECT_FALSE(TagWeightRule::fromJson(braces));
    // Each of the four keys is required; a rule lacking one is refused, not completed with a
    // default.
    for (const char* key : {"id", "word", "weight", "isEnabled"}) {
        QJsonObject missing = o;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(TagWeightRule::fromJson(missing)) << key;
    }
}

TEST_F(TagWeights, NothingStoredGivesDefaults)
{
    TagWeightBox box(&defaults);
    const TagWeightSnapshot s = box.snapshot();
    EXPECT_EQ(s, TagWeightSnapshot::defaultValue());
    EXPECT_EQ(s.weights.size(), 8);
    EXPECT_TRUE(s.rules.isEmpty());
    EXPECT_EQ(s.minOccurrences, 2);
    // Zero means no cap on the number of tags, not that no tags are given.
    EXPECT_EQ(s.maxTagsPerFile, 0);
    EXPECT_EQ(s.scanCharacterLimit, 40000);

    TagWeightStore store(box, &defaults);
    EXPECT_EQ(store.preset(), TagWeightPreset::balanced);
    EXPECT_EQ(store.weights(), s.weights);
    // Creating the box and the store writes nothing.
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST_F(TagWeights, IncompleteStoredSnapshotIsIgnoredWhole)
{
    // The rule is valid on its own, and its twin below lacks only isEnabled. That ties the
    // rejection of the case using the twin to this single key.
    const QByteArray rule = R"({"id":"0D6A8C8E-2B0B-4C4F-9D8B-1A2B3C4D5E6F","word":"x","weight":2,"isEnabled":true})";
    const QByteArray ruleWithoutFlag = R"({"id":"0D6A8C8E-2B0B-4C4F-9D8B-1A2B3C4D5E6F","word":"x","weight":2})";
    const QByteArray good = R"({"weights":{"concept":0.5},"rules":[)" + rule +
                            R"(],"minOccurrences":4,"maxTagsPerFile":12,"scanCharacterLimit":9000})";
    // In order: no scan limit, no weights, a rule without its flag, a weight given as text, a
    // fractional count, text that is not JSON, and JSON whose root is an array. One flaw anywhere
    // discards the whole snapshot, including the parts that would decode.
    const QByteArray cases[] = {
        R"({"weights":{"concept":0.5},"rules":[],"minOccurrences":4,"maxTagsPerFile":12})",
        R"({"rules":[],"minOccurrences":4,"maxTagsPerFile":12,"scanCharacterLimit":9000})",
        R"({"weights":{"concept":0.5},"rules":[)" + ruleWithoutFlag + R"(],"minOccurrences":4,"maxTagsPerFile":12,"scanCharacterLimit":9000})",
        R"({"weights":{"concept":"high"},"rules":[],"minOccurrences":4,"maxTagsPerFile":12,"scanCharacterLimit":9000})",
        R"({"weights":{},"rules":[],"minOccurrences":4.5,"maxTagsPerFile":12,"scanCharacterLimit":9000})",
        "not json",
        "[]",
    };
    for (const QByteArray& json : cases) {
        storeRaw(json);
        // A new box for every case, built after the write, so that it loads the value just
        // planted.
        TagWeightBox box(&defaults);
        EXPECT_EQ(box.snapshot(), TagWeightSnapshot::defaultValue()) << json.toStdString();
        // The stored value is left as it was.
        EXPECT_EQ(defaults.data(QString::fromLatin1(kSnapshotKey)), json);
    }

    storeRaw(good);
    TagWeightBox box(&defaults);
    const TagWeightSnapshot s = box.snapshot();
    // The loaded map stays as sparse as it was stored: one entry, with no defaults merged in. The
    // gap is filled only when the store is asked for a weight, as the last lines of this test
    // show.
    EXPECT_EQ(s.weights, (QMap<QString, double>{{"concept", 0.5}}));
    ASSERT_EQ(s.rules.size(), 1);
    EXPECT_EQ(s.rules[0].word, QStringLiteral("x"));
    EXPECT_EQ(s.rules[0].id, QUuid::fromString(QStringLiteral("0d6a8c8e-2b0b-4c4f-9d8b-1a2b3c4d5e6f")));
    EXPECT_EQ(s.minOccurrences, 4);
    EXPECT_EQ(s.maxTagsPerFile, 12);
    EXPECT_EQ(s.scanCharacterLimit, 9000);

    // A category without a stored weight answers its default weight.
    TagWeightStore store(box, &defaults);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::person), 0.35);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::concept_), 0.5);
}

TEST_F(TagWeights, StoredPresetReadsBackOrFallsToBalanced)
{
    TagWeightBox box(&defaults);
    // The last three rows fall back: "Balanced" has the wrong case, "complete" resembles the
    // English display name of full but is no raw name, and the third is empty. The preset record
    // is read independently of the snapshot, which stays at its defaults here.
    const std::pair<const char*, TagWeightPreset> cases[] = {
        {"concise", TagWeightPreset::concise}, {"full", TagWeightPreset::full},        {"custom", TagWeightPreset::custom},
        {"Balanced", TagWeightPreset::balanced}, {"complete", TagWeightPreset::balanced}, {"", TagWeightPreset::balanced},
    };
    for (const auto& [raw, expected] : cases) {
        defaults.setString(QString::fromLatin1(kPresetKey), QString::fromLatin1(raw));
        EXPECT_EQ(TagWeightStore(box, &defaults).preset(), expected) << raw;
    }
    // A boolean under the key is not a usable preset name either, so the fallback also covers a
    // value of the wrong type.
    defaults.setBool(QString::fromLatin1(kPresetKey), true);
    EXPECT_EQ(TagWeightStore(box, &defaults).preset(), TagWeightPreset::balanced);
}

TEST_F(TagWeights, ApplyingPresets)
{
    struct Case {
        TagWeightPreset preset;
        int minOccurrences;
        int scanLimit;
        bool rulesKept;
    };
    // Custom resets weights and limits to the balanced values like the others do, but it is the
    // one preset that leaves the rules alone.
    const Case cases[] = {
        {TagWeightPreset::concise, 3, 20000, false},
        {TagWeightPreset::balanced, 2, 40000, false},
        {TagWeightPreset::full, 1, 120000, false},
        {TagWeightPreset::custom, 2, 40000, true},
    };
    // The passes share one settings file, so each begins with what the previous one stored. The
    // custom row finds exactly one rule because the pass before it cleared its own.
    for (const Case& c : cases) {
        TagWeightBox box(&defaults);
        TagWeightStore store(box, &defaults);
        // Every field first gets a value that no preset produces (1.9, 5, 7), so a field left
        // untouched by applyPreset would show. The cap of 8 is the exception: it must come through
        // unchanged.
        store.setMaxTagsPerFile(8);
        store.setWeight(1.9, TagCategory::ai);
        store.addRule(QStringLiteral("budget"), 2.5);
        store.setMinOccurrences(5);
        store.setScanCharacterLimit(7);

        store.applyPreset(c.preset);
        const QString raw = TagWeightPresets::rawValue(c.preset);
        EXPECT_EQ(store.preset(), c.preset) << raw.toStdString();
        EXPECT_EQ(storedPreset(), raw);
        EXPECT_EQ(store.weights(), TagWeightPresets::weightMap(c.preset));
        EXPECT_EQ(store.minOccurrences(), c.minOccurrences);
        EXPECT_EQ(store.scanCharacterLimit(), c.scanLimit);
        EXPECT_EQ(store.rules().size(), c.rulesKept ? 1 : 0);
        EXPECT_EQ(store.maxTagsPerFile(), 8);

        // The box and the stored value hold the same complete snapshot.
        const TagWeightSnapshot now = box.snapshot();
        EXPECT_EQ(now.weights, store.weights());
        EXPECT_EQ(now.rules, store.rules());
        EXPECT_EQ(now.minOccurrences, c.minOccurrences);
        EXPECT_EQ(now.scanCharacterLimit, c.scanLimit);
        EXPECT_EQ(now.maxTagsPerFile, 8);
        EXPECT_EQ(stored(), now);
    }
    // Concise lowers names and fragments only.
    TagWeightBox box(&defaults);
    TagWeightStore store(box, &defaults);
    // The loop ended with custom, which stored the balanced weights, so the low values below come
    // from this call.
    store.applyPreset(TagWeightPreset::concise);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::person), 0.05);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::place), 0.05);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::fragment), 0.05);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::organization), 0.1);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::concept_), 1.0);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::manual), 2.0);
}

TEST_F(TagWeights, SetWeightSwitchesToCustom)
{
    TagWeightBox box(&defaults);
    TagWeightStore store(box, &defaults);
    ASSERT_EQ(store.preset(), TagWeightPreset::balanced);
    store.setWeight(2.4, TagCategory::place);  // taken as given: the pane limits the range
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::place), 2.4);
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_EQ(storedPreset(), QStringLiteral("custom"));
    EXPECT_DOUBLE_EQ(stored()->weights.value("place"), 2.4);

    // Attached after the first change, so it watches only the second one. The preset is already
    // custom by then, and setting it again must not announce a change.
    QSignalSpy presetSpy(&store, &TagWeightStore::presetChanged);
    store.setWeight(0.1, TagCategory::place);
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_EQ(presetSpy.count(), 0);
    EXPECT_DOUBLE_EQ(box.snapshot().weights.value("place"), 0.1);
}

TEST_F(TagWeights, AddAndRemoveRules)
{
    TagWeightBox box(&defaults);
    TagWeightStore store(box, &defaults);
    // A word of nothing but white space is dropped before anything else happens: no rule, no
    // switch to custom and no preset record.
    store.addRule(QStringLiteral(" \t \n"), 2.0);
    EXPECT_TRUE(store.rules().isEmpty());
    EXPECT_EQ(store.preset(), TagWeightPreset::balanced);
    EXPECT_FALSE(storedPreset());

    // Blanks at both ends are trimmed while the inner blank and the capitals stay. The weight of 0
    // is accepted as given.
    store.addRule(QStringLiteral("  Quarterly Budget \n"), 0.0);
    ASSERT_EQ(store.rules().size(), 1);
    // Held by value, because the list grows and shrinks below while the id is still needed.
    const TagWeightRule first = store.rules()[0];
    EXPECT_EQ(first.word, QStringLiteral("Quarterly Budget"));
    EXPECT_DOUBLE_EQ(first.weight, 0.0);
    EXPECT_TRUE(first.isEnabled);
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_EQ(stored()->rules, store.rules());

    // The same word may appear in several rules. They are told apart by id alone, and their
    // weights are multiplied in the ranking.
    store.addRule(QStringLiteral("Quarterly Budget"), 3.0);
    ASSERT_EQ(store.rules().size(), 2);
    EXPECT_NE(store.rules()[1].id, first.id);
    EXPECT_DOUBLE_EQ(store.rules()[1].weight, 3.0);

    store.applyPreset(TagWeightPreset::custom);  // keeps the rules
    store.setPreset(TagWeightPreset::full);      // a record only: nothing else changes
    ASSERT_EQ(store.rules().size(), 2);
    store.removeRule(first.id);
    EXPECT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.preset(), TagWeightPreset::full);  // removing does not switch to custom
    EXPECT_EQ(stored()->rules, store.rules());

    // An unknown id changes nothing but still stores the snapshot.
    QSignalSpy stores(&defaults, &Defaults::changed);
    QSignalSpy rulesSpy(&store, &TagWeightStore::rulesChanged);
    store.removeRule(QUuid::createUuid());
    EXPECT_EQ(store.rules().size(), 1);
    EXPECT_EQ(stores.count(), 1);
    EXPECT_EQ(rulesSpy.count(), 0);
}

TEST_F(TagWeights, UnencodableSnapshotStaysInMemoryOnly)
{
    TagWeightBox box(&defaults);
    TagWeightStore store(box, &defaults);
    // Puts a valid snapshot into settings first, so there is something to preserve when the next
    // one cannot be encoded.
    store.setMinOccurrences(3);
    // JSON has no notation for NaN, so this snapshot cannot be written. The box takes it over all
    // the same, and from here on memory and settings differ.
    store.setWeight(std::nan(""), TagCategory::ai);
    EXPECT_TRUE(std::isnan(box.snapshot().weights.value("ai")));
    EXPECT_EQ(stored()->minOccurrences, 3);  // the previous stored value is kept
    // contains() is asked first because value() answers 0 for an absent key. The check uses isnan
    // since NaN compares unequal even to itself.
    EXPECT_FALSE(stored()->weights.contains("ai") && std::isnan(stored()->weights.value("ai")));
}

TEST_F(TagWeights, SignalsOnlyOnChange)
{
    TagWeightBox box(&defaults);
    TagWeightStore store(box, &defaults);
    QSignalSpy minSpy(&store, &TagWeightStore::minOccurrencesChanged);
    QSignalSpy maxSpy(&store, &TagWeightStore::maxTagsPerFileChanged);
    QSignalSpy presetSpy(&store, &TagWeightStore::presetChanged);
    // The store starts at 2 occurrences, a cap of 0 and balanced. Of the four calls only the step
    // from 2 to 3 alters a value, hence one signal in total.
    store.setMinOccurrences(2);
    store.setMinOccurrences(3);
    store.setMaxTagsPerFile(0);
    store.setPreset(TagWeightPreset::balanced);
    EXPECT_EQ(minSpy.count(), 1);
    EXPECT_EQ(maxSpy.count(), 0);
    EXPECT_EQ(presetSpy.count(), 0);
    // Yet every assignment stored: the preset record is written even unchanged.
    EXPECT_EQ(storedPreset(), QStringLiteral("balanced"));
    EXPECT_EQ(stored()->minOccurrences, 3);
}

TEST_F(TagWeights, SharedStoreUsesSharedSettings)
{
    // The shared pair reads and writes the shared settings, wherever they are opened.
    TagWeightStore& store = TagWeightStore::shared();
    store.setMaxTagsPerFile(16);
    const auto data = Defaults::shared().data(QString::fromLatin1(kSnapshotKey));
    ASSERT_TRUE(data);
    EXPECT_EQ(TagWeightSnapshot::decode(*data)->maxTagsPerFile, 16);
    EXPECT_EQ(TagWeightBox::shared().snapshot().maxTagsPerFile, 16);
    // The shared store is used beyond this test, so the cap is put back to 0 for whatever runs
    // next.
    store.setMaxTagsPerFile(0);
}

// Readers on other threads always see one whole snapshot, never half of an update.
TEST_F(TagWeights, ReadersSeeWholeSnapshots)
{
    TagWeightBox box(&defaults);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            // The callback runs against the box's snapshot and returns two plain integers, so both
            // come from a single read and no reference to the snapshot is kept.
            const auto [a, b] = box.read([](const TagWeightSnapshot& s) { return std::pair(s.minOccurrences, s.maxTagsPerFile); });
            // The writer gives both fields the same number, so a pair such as 7 and 6 would be a
            // mix of two updates. The pair 2 and 0 is the default snapshot, seen before the first
            // update.
            if (a != b && !(a == 2 && b == 0)) ++torn;
            ++reads;
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 1; i <= 300; ++i) {
        TagWeightSnapshot s = TagWeightSnapshot::defaultValue();
        s.minOccurrences = i;
        s.maxTagsPerFile = i;
        box.update(s);
    }
    // Must come before the joins: the readers loop until they see it, and join would otherwise
    // wait forever. The joins in turn must finish before the captured locals go away.
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0);
    // Without a single read, the zero above would show nothing.
    EXPECT_GT(reads.load(), 0);
    // Updating the box directly also persists, with no store involved; the stored value is that of
    // the last update.
    EXPECT_EQ(stored()->minOccurrences, 300);
}

}  // namespace
