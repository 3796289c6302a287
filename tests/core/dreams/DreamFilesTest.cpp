/*
 * Checks how dreams, settings and state travel between memory and the JSON files in a workspace's
 * .plivet folder. Reading is tested by putting raw bytes in place and calling a DreamStore load
 * function, which answers bad content with a shorter or empty list or with default values. Writing
 * is tested the other way round: a save comes first, then the raw file or a fresh load is
 * inspected. Cases share no files, as each one works in its own folder below the fixture's
 * temporary home.
 */
#include "dreams/DreamFileBox.h"
#include "dreams/DreamStore.h"
#include "foundation/AtomicFile.h"

#include "DreamTesting.h"
#include "Fixtures.h"

#include <QFileInfo>
#include <QJsonArray>

#include <functional>

namespace {

// Starts from a record that loads, so when a test changes one key, that key alone decides the
// outcome. The default id matches the sampleDream("dream_1") that the checks compare with.
QJsonObject recordJson(const QString& id = QStringLiteral("dream_1")) { return jsonOf(sampleDream(id).toJson()); }

QJsonObject box(const QJsonArray& dreams, int version = 1)
{
    return QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("dreams"), dreams}};
}

// Changes go in before drops, so a key named in both ends up missing. Starting from the defaults
// keeps the other keys present, which matters because a missing quiet_end already rejects the
// whole file.
QJsonObject configJson(QJsonObject changes = {}, const QStringList& drop = {})
{
    QJsonObject o = jsonOf(DreamConfig().toJson());
    for (auto it = changes.begin(); it != changes.end(); ++it) o.insert(it.key(), it.value());
    for (const QString& key : drop) o.remove(key);
    return o;
}

class DreamFilesTest : public DreamTest {};

// Each case writes one dream file into a fresh workspace and looks at what reading gives.
TEST_F(DreamFilesTest, ReadingRulesOverRealFiles)
{
    QJsonObject noRiddles = recordJson();
    noRiddles.remove(QStringLiteral("riddles"));
    QJsonObject oddTrigger = recordJson();
    oddTrigger.insert(QStringLiteral("trigger"), QStringLiteral("sometimes"));
    // The text "4" and the number 4.5 are two separate ways for a count not to be a whole number.
    // Either one costs the record, not the file.
    QJsonObject textCount = recordJson();
    textCount.insert(QStringLiteral("source_tags"), QJsonArray{QJsonObject{{"name", "Tokyo"}, {"count", "4"}}});
    QJsonObject fractionalCount = recordJson();
    fractionalCount.insert(QStringLiteral("source_tags"), QJsonArray{QJsonObject{{"name", "Tokyo"}, {"count", 4.5}}});
    QJsonObject nullArchive = recordJson(QStringLiteral("dream_2"));
    nullArchive.insert(QStringLiteral("archived_at"), QJsonValue::Null);
    QJsonObject archived = recordJson(QStringLiteral("dream_3"));
    archived.insert(QStringLiteral("archived_at"), QStringLiteral("2024-05-02T00:00:00Z"));
    QJsonObject extraKey = recordJson(QStringLiteral("dream_4"));
    extraKey.insert(QStringLiteral("mood"), QStringLiteral("later versions may add keys"));

    // The content is written byte for byte, so it may be something no save would produce. The
    // check returns void because the ASSERT macros need that; a failed one leaves just the lambda,
    // and the loop goes on with the next case.
    struct Case {
        const char* name;
        const char* file;  // "dreams", "config", "state"
        QByteArray content;
        std::function<void(const QString& root)> check;
    };
    // Damage reaches differently far: a bad record drops out alone, while settings or state that
    // do not decode fall back to the defaults as a whole. The case without quiet_end therefore
    // also sets enabled and tag_threshold, and neither value may show through.
    const Case cases[] = {
        {"a bare array loads and is written back as a box", "dreams", bytesOf(QJsonArray{recordJson()}),
         [](const QString& root) {
             const auto dreams = DreamStore::loadDreams(root);
             // The call to first() needs a non-empty list, hence ASSERT rather than EXPECT.
             ASSERT_EQ(dreams.size(), 1);
             EXPECT_EQ(dreams.first(), sampleDream(QStringLiteral("dream_1")));
             DreamStore::saveDreams(dreams, root);
             // Looks at the raw file, because a second load accepts both shapes and could not show
             // that the bare array had become a box.
             const auto written = Json::parseObject(Fixtures::readFile(DreamStore::dreamsPath(root)));
             ASSERT_TRUE(written);
             EXPECT_EQ(written->value(QStringLiteral("version")), QJsonValue(1));
             EXPECT_EQ(written->value(QStringLiteral("dreams")).toArray().size(), 1);
         }},
        {"any version loads like version 1", "dreams", bytesOf(box({recordJson()}, 2)),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadDreams(root).size(), 1); }},
        {"a record without riddles is left out, the others stay", "dreams", bytesOf(box({recordJson(), noRiddles})),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadDreams(root), QList<DreamRecord>{sampleDream(QStringLiteral("dream_1"))}); }},
        {"a record with an unknown trigger is left out", "dreams", bytesOf(box({oddTrigger})),
         [](const QString& root) { EXPECT_TRUE(DreamStore::loadDreams(root).isEmpty()); }},
        {"a record with a count written as text is left out", "dreams", bytesOf(QJsonArray{textCount, recordJson()}),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadDreams(root).size(), 1); }},
        {"a record with a fractional count is left out", "dreams", bytesOf(box({fractionalCount})),
         [](const QString& root) { EXPECT_TRUE(DreamStore::loadDreams(root).isEmpty()); }},
        {"a box with a damaged version still gives its dreams", "dreams",
         bytesOf(QJsonObject{{"version", "one"}, {"dreams", QJsonArray{recordJson()}}}),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadDreams(root).size(), 1); }},
        {"null or missing archive times are unread; unknown keys are ignored", "dreams",
         bytesOf(box({recordJson(), nullArchive, archived, extraKey})),
         [](const QString& root) {
             const auto dreams = DreamStore::loadDreams(root);
             ASSERT_EQ(dreams.size(), 4);
             // Index 0 keeps the sample's unset time and index 1 has an explicit null. Both read
             // as nullopt, so a null here does not cost the record.
             EXPECT_EQ(dreams[0].archivedAt, std::nullopt);
             EXPECT_EQ(dreams[1].archivedAt, std::nullopt);
             EXPECT_EQ(dreams[2].archivedAt, QStringLiteral("2024-05-02T00:00:00Z"));
             EXPECT_EQ(dreams[3].id, QStringLiteral("dream_4"));
         }},
        {"not JSON at all", "dreams", QByteArray("{\"version\": 1, \"dreams\": ["),
         [](const QString& root) { EXPECT_TRUE(DreamStore::loadDreams(root).isEmpty()); }},
        {"threshold 1 and interval 0 rise to their lower bounds", "config",
         bytesOf(configJson({{"tag_threshold", 1}, {"bubble_interval_hours", 0}})),
         [](const QString& root) {
             // A number out of range is pulled to its nearest bound instead of rejecting the file:
             // 1 becomes 3 and 0 becomes 6.
             const DreamConfig c = DreamStore::loadConfig(root);
             EXPECT_EQ(c.tagThreshold, 3);
             EXPECT_EQ(c.bubbleIntervalHours, 6);
         }},
        {"threshold 100 and interval 500 fall to their upper bounds", "config",
         bytesOf(configJson({{"tag_threshold", 100}, {"bubble_interval_hours", 500}, {"quiet_start", "25:99"}})),
         [](const QString& root) {
             const DreamConfig c = DreamStore::loadConfig(root);
             EXPECT_EQ(c.tagThreshold, 40);
             EXPECT_EQ(c.bubbleIntervalHours, 168);
             EXPECT_EQ(c.quietStart, QStringLiteral("25:99"));  // taken as stored
         }},
        {"settings without quiet_end are the defaults as a whole", "config",
         bytesOf(configJson({{"enabled", false}, {"tag_threshold", 9}}, {QStringLiteral("quiet_end")})),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadConfig(root), DreamConfig()); }},
        {"a state file of another shape gives the defaults", "state",
         bytesOf(QJsonObject{{"last_tag_count", "twelve"}, {"queries", QJsonArray{}}}),
         [](const QString& root) { EXPECT_EQ(DreamStore::loadState(root), DreamStateFile()); }},
        {"queries are carried through unchanged", "state",
         bytesOf(QJsonObject{{"last_tag_count", 12}, {"last_dream_at", QJsonValue::Null}, {"queries", QJsonArray{"a", "b"}}}),
         [](const QString& root) {
             // The extra parentheses stop the macro from splitting its arguments at the commas
             // inside the braces.
             EXPECT_EQ(DreamStore::loadState(root), (DreamStateFile{12, std::nullopt, {"a", "b"}}));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter yields case0, case1 and so on, so a file left by one case cannot be read by
        // the next.
        const QString root = workspace(QStringLiteral("case%1").arg(n++));
        // Whatever is neither "dreams" nor "config" counts as the state file, so a misspelt name
        // in the table would end up there.
        const QString file = QLatin1String(c.file) == QLatin1String("dreams")   ? DreamStore::dreamsPath(root)
                             : QLatin1String(c.file) == QLatin1String("config") ? DreamStore::configPath(root)
                                                                                 : DreamStore::statePath(root);
        ASSERT_TRUE(AtomicFile::write(file, c.content));
        c.check(root);
    }
}

TEST_F(DreamFilesTest, MissingFilesGiveTheEmptyListAndTheDefaults)
{
    const QString root = workspace();
    EXPECT_TRUE(DreamStore::loadDreams(root).isEmpty());
    EXPECT_EQ(DreamStore::loadConfig(root), DreamConfig());
    EXPECT_EQ(DreamStore::loadState(root), DreamStateFile());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.plivet")));  // reading creates nothing
}

TEST_F(DreamFilesTest, OnlyTheFirstSixteenDreamsReachTheFile)
{
    const QString root = workspace();
    QList<DreamRecord> seventeen;
    // dream_0 to dream_15 come back and dream_16 is lost. Position in the list decides what is
    // kept, since the samples share one creation time.
    for (int i = 0; i < 17; ++i) seventeen.append(sampleDream(QStringLiteral("dream_%1").arg(i)));
    DreamStore::saveDreams(seventeen, root);
    const auto back = DreamStore::loadDreams(root);
    EXPECT_EQ(back, seventeen.mid(0, 16));
}

TEST_F(DreamFilesTest, WritesCreateTheHiddenFolderAndSortTheKeys)
{
    const QString root = home.file(QStringLiteral("New/Workspace"));  // neither folder exists yet
    // An unset last_dream_at is left out rather than written as null, while an empty queries list
    // stays. The comparison below is exact, so the indentation, the spaces around the colon and
    // the absent final line break are fixed too.
    DreamStore::saveState(DreamStateFile{4, std::nullopt, {}}, root);
    EXPECT_EQ(Fixtures::readFile(DreamStore::statePath(root)),
              QByteArray("{\n  \"last_tag_count\" : 4,\n  \"queries\" : []\n}"));

    DreamRecord dream = sampleDream();
    // The sample has no archive time. Setting one brings in "archived_at", the first key in the
    // order below.
    dream.archivedAt = QStringLiteral("2024-05-02T08:00:00Z");
    DreamStore::saveDreams({dream}, root);
    const QByteArray text = Fixtures::readFile(DreamStore::dreamsPath(root));
    // A tag without a file id has no "source_file_id" key; keys come in code-point order.
    EXPECT_EQ(text.count("\"source_file_id\""), 1);
    // The closing quotes matter: without them "source" would also match inside "source_tags".
    // "version" belongs to the outer box and comes last because it sorts after "dreams", which
    // holds the records.
    const QList<QByteArray> order{"\"archived_at\"", "\"created_at\"", "\"dream_rule\"", "\"dream_style\"",
                                  "\"dream_title\"", "\"ending_style\"", "\"genre\"", "\"id\"",
                                  "\"inspiration_spark\"", "\"riddles\"", "\"source\"", "\"source_tags\"",
                                  "\"story_content\"", "\"tone\"", "\"trigger\"", "\"version\""};
    // Starting at -1 lets a key at any offset pass, while a key that is not found also gives -1
    // and so fails the comparison.
    qsizetype at = -1;
    for (const QByteArray& key : order) {
        const qsizetype next = text.indexOf(key);
        EXPECT_GT(next, at) << key.constData();
        at = next;
    }
    EXPECT_EQ(DreamStore::loadDreams(root), QList<DreamRecord>{dream});
}

TEST_F(DreamFilesTest, AFileThatDoesNotDecodeIsMovedAsideBeforeItIsReplaced)
{
    const QString root = workspace();
    // This parses as JSON but lacks settings such as quiet_end, which is enough for it to count as
    // not decoding.
    const QByteArray broken("{\"enabled\": true, \"tag_threshold\": 6}");
    ASSERT_TRUE(AtomicFile::write(DreamStore::configPath(root), broken));
    DreamStore::saveConfig(DreamConfig(), root);
    // The middle part of the backup's name varies, hence the wildcard.
    const QStringList kept = QDir(root + QStringLiteral("/.plivet"))
                                 .entryList({QStringLiteral("dream-config.json.*.bak")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + QStringLiteral("/.plivet/") + kept.first()), broken);
    EXPECT_EQ(DreamStore::loadConfig(root), DreamConfig());

    // A readable file is simply replaced.
    DreamConfig changed;
    changed.tagThreshold = 9;
    DreamStore::saveConfig(changed, root);
    // Still the one backup from the first save: the file being replaced now was written by
    // saveConfig and decodes, so no second copy is made.
    EXPECT_EQ(QDir(root + QStringLiteral("/.plivet")).entryList({QStringLiteral("*.bak")}, QDir::Files).size(), 1);
    EXPECT_EQ(DreamStore::loadConfig(root), changed);
}

TEST_F(DreamFilesTest, AFailedWriteIsSilentAndLeavesNoFile)
{
    const QString root = workspace();
    // A plain file with the folder's name makes it impossible to create the folder, so both saves
    // below must fail. An exception from either would fail the test, and the last check shows that
    // the blocking file was not replaced.
    ASSERT_TRUE(Fixtures::writeFile(root + QStringLiteral("/.plivet"), "a file where the folder belongs"));
    DreamStore::saveConfig(DreamConfig(), root);
    DreamStore::saveDreams({sampleDream()}, root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/.plivet")).isFile());
}

}  // namespace
