/*
 * Drives the dream engine from a request to weave through to what it holds in memory and stores in
 * the workspace. A weave may finish later than the call that starts it, so the helpers wait for
 * weaving() to turn false before anything is checked. Time comes from a clock that starts at noon
 * UTC and moves when a test advances it, which makes cool-downs, quiet hours and time stamps
 * exact. Templates supply the dreams except where a fake HTTP server plays the model. Tests that
 * write the engine's files themselves call reload() before they look at the result.
 */
#include "dreams/DreamEngine.h"
#include "dreams/DreamStore.h"
#include "dreams/DreamWeaver.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileDamage.h"
#include "l10n/L10n.h"

#include "DreamTesting.h"
#include "Fixtures.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

namespace {

using Response = FakeModelServer::Response;

QString u(const char* s) { return QString::fromUtf8(s); }

// `n` distinct worthy tag names.
QList<TagStat> words(int n)
{
    QStringList names;
    // The two letters count in base 26: 0 gives Wordaa and 27 gives Wordbb. Names stay distinct
    // and within a to z up to n = 676.
    for (int i = 0; i < n; ++i) names.append(u("Word") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26));
    return tagStats(names);
}

// Every file under a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Hidden entries are included because the engine's files lie in .plivet, whose leading dot
    // hides it on Unix; without the flag a change there would go unnoticed. Empty folders leave no
    // trace in the result.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), Fixtures::readFile(path));
    }
    return files;
}

// Adds an engine bound to an empty workspace to the shared fixture, and helpers that start a weave
// or a check and wait for its end.
class DreamEngineTest : public DreamTest {
protected:
    void SetUp() override
    {
        DreamTest::SetUp();
        root = workspace();
        engine = std::make_unique<DreamEngine>(context());
        engine->setRoot(root);
    }
    // Runs the event loop while it waits, and gives up after Qt's default of five seconds. A
    // timeout marks the test as failed but leaves just this helper. If nothing is being woven, it
    // returns at once.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !engine->weaving(); })); }
    void weaveManually(const QList<TagStat>& tags)
    {
        engine->weave(DreamTrigger::manual, tags, {});
        settle();
    }
    // An automatic check may start nothing, and the call does not tell; tests compare the number
    // of dreams instead.
    void check(const QList<TagStat>& tags)
    {
        engine->maybeAutoWeave(tags, {});
        settle();
    }
    // Reads the state file and not the engine, so a count that was never saved shows up as a
    // failure.
    qint64 recordedCount() const { return DreamStore::loadState(root).lastTagCount; }
    // Edits a copy and hands it back whole, so the settings a test does not touch keep their
    // values.
    void useConfig(const std::function<void(DreamConfig&)>& change)
    {
        DreamConfig c = engine->config();
        change(c);
        engine->setConfig(c);
    }

    QString root;
    std::unique_ptr<DreamEngine> engine;
};

TEST_F(DreamEngineTest, AReloadOfAnEmptyWorkspaceGivesDefaultsAndReportsNothing)
{
    engine->setLastMessage(u("kept"));
    engine->reload();
    EXPECT_TRUE(engine->dreams().isEmpty());
    EXPECT_EQ(engine->latest(), std::nullopt);
    EXPECT_EQ(engine->config(), DreamConfig());
    EXPECT_EQ(engine->lastMessage(), u("kept"));
    EXPECT_EQ(engine->lastError(), std::nullopt);
    // Reading alone must not even create the folder for the engine's files.
    EXPECT_FALSE(QFileInfo::exists(root + u("/.plivet")));
}

TEST_F(DreamEngineTest, WithTheEngineOfflineAManualWeaveStoresATemplateDream)
{
    QSignalSpy weaving(engine.get(), &DreamEngine::weavingChanged);
    weaveManually(tagStats({u("Tokyo"), u("Paris"), u("Kyoto"), u("cat")}));
    ASSERT_EQ(engine->dreams().size(), 1);
    const DreamRecord d = engine->dreams().first();
    EXPECT_EQ(d.source, DreamSourceKind::local);
    EXPECT_EQ(engine->latest(), d);
    EXPECT_EQ(engine->lastMessage(), u("Woven: ") + d.dreamTitle);
    // One signal as weaving starts and one as it ends.
    EXPECT_EQ(weaving.size(), 2);
    EXPECT_EQ(DreamStore::loadDreams(root), engine->dreams());
    // The count is that of all tags passed in: 4, including cat, which is no usable ingredient.
    EXPECT_EQ(DreamStore::loadState(root), (DreamStateFile{4, u("2024-05-01T12:00:00Z"), {}}));
    // Equal defaults alone would not prove that a weave stores the settings too, so the next line
    // looks for the file.
    EXPECT_EQ(DreamStore::loadConfig(root), DreamConfig());
    EXPECT_TRUE(QFileInfo::exists(DreamStore::configPath(root)));
}

TEST_F(DreamEngineTest, TooFewUsableTagsStopAManualWeaveWithAMessageAndAnAutomaticOneSilently)
{
    // Four tags, but cat and png do not count as ingredients. The two left are one short of the
    // three with which other tests weave.
    const QList<TagStat> two = tagStats({u("Tokyo"), u("Paris"), u("cat"), u("png")});
    weaveManually(two);
    EXPECT_EQ(engine->lastError(), L10n::t(u("dream.err.needTags"), AppLanguage::en));
    EXPECT_FALSE(engine->weaving());
    EXPECT_TRUE(engine->dreams().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + u("/.plivet")));

    useConfig([](DreamConfig& c) { c.tagThreshold = 3; });
    engine->maybeAutoWeave(two, {});  // growth 4 >= 3, but only two ingredients
    settle();
    // The error left by the manual attempt is gone as well.
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_TRUE(engine->dreams().isEmpty());
}

TEST_F(DreamEngineTest, WhileDisabledEachCheckRecordsTheCount)
{
    useConfig([](DreamConfig& c) { c.enabled = false; });
    check(words(10));
    EXPECT_EQ(recordedCount(), 10);
    check(words(30));
    EXPECT_EQ(recordedCount(), 30);
    EXPECT_TRUE(engine->dreams().isEmpty());
    // Had the disabled checks left the count at 0, the next one would see a growth of 32 and weave
    // at once.
    useConfig([](DreamConfig& c) { c.enabled = true; });
    check(words(32));  // +2 since the last check
    EXPECT_TRUE(engine->dreams().isEmpty());
    EXPECT_EQ(recordedCount(), 32);
}

TEST_F(DreamEngineTest, TheThresholdMeasuresGrowthSinceTheLastCheck)
{
    // A stored count of 10 and no dream time, so no cool-down is running. The growth of 16 - 10 =
    // 6 is enough for the default threshold.
    DreamStore::saveState(DreamStateFile{10, std::nullopt, {}}, root);
    engine->reload();
    check(words(16));
    ASSERT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(engine->dreams().first().trigger, DreamTrigger::tagThreshold);
    EXPECT_EQ(recordedCount(), 16);

    // With the dream read and six hours gone, neither an unread dream nor the cool-down can
    // explain why no dream follows.
    engine->popLatest();
    clock->advance(6 * 3600 * 1000);
    // From 16 to 22 the total growth is 6 again, but each check records its count and so sees a
    // growth of just 2.
    for (int n : {18, 20, 22}) check(words(n));
    EXPECT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(recordedCount(), 22);
}

TEST_F(DreamEngineTest, GrowthDuringTheCoolDownWaitsForItsEnd)
{
    weaveManually(words(3));  // starts the cool-down, records 3
    ASSERT_EQ(engine->dreams().size(), 1);
    engine->popLatest();
    // The growth of 12 - 3 = 9 is enough, but the cool-down holds the dream back. Recording 12 now
    // would lose it: the check after the cool-down would see a growth of 0.
    check(words(12));
    EXPECT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(recordedCount(), 3);  // left for the next check
    EXPECT_DOUBLE_EQ(engine->cooldownRemaining(clock->now()), 6 * 3600.0);

    clock->advance(6 * 3600 * 1000);
    check(words(12));
    ASSERT_EQ(engine->dreams().size(), 2);
    EXPECT_EQ(engine->dreams().first().trigger, DreamTrigger::tagThreshold);
}

TEST_F(DreamEngineTest, AThresholdDreamComesWhileOneIsUnreadAQuietOneDoesNot)
{
    // The clock stands at noon, inside this window.
    useConfig([](DreamConfig& c) {
        c.quietStart = u("11:00");
        c.quietEnd = u("13:00");
    });
    check(words(4));  // quiet, no unread dream, no cool-down: a quiet-hours dream
    ASSERT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(engine->dreams().first().trigger, DreamTrigger::quietHours);

    clock->advance(7 * 3600 * 1000);  // 19:00: out of the window, cool-down over
    // Stretches the window so that 19:00 is quiet again; now the unread dream is all that stands
    // in the way of a quiet-hours dream.
    useConfig([](DreamConfig& c) { c.quietEnd = u("20:00"); });
    check(words(5));  // an unread dream waits: nothing, and the count is recorded
    EXPECT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(recordedCount(), 5);
    // The growth of 11 - 5 = 6 reaches the threshold, and that trigger does not wait for the
    // unread dream.
    check(words(11));
    ASSERT_EQ(engine->dreams().size(), 2);
    EXPECT_EQ(engine->dreams().first().trigger, DreamTrigger::tagThreshold);
}

TEST_F(DreamEngineTest, ARejectedAutomaticRequestStillClearsTheTexts)
{
    useConfig([](DreamConfig& c) { c.enabled = false; });
    engine->setLastError(u("old error"));
    engine->setLastMessage(u("old message"));
    // No settle() is needed: the request is turned down before a weave starts, yet both texts are
    // cleared.
    engine->weave(DreamTrigger::tagThreshold, words(20), {});
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->lastMessage(), std::nullopt);
    EXPECT_FALSE(engine->weaving());
}

TEST_F(DreamEngineTest, QuietWindows)
{
    // The end is outside the window: 06:00 is no longer quiet. A start later than the end wraps
    // past midnight, and equal times cover the whole day. Malformed times still give a window
    // instead of an error; 25:70 is held to 23:59, and that minute itself is quiet, so the start
    // is inside.
    const struct {
        const char *start, *end, *time;
        bool quiet;
    } cases[] = {
        {"00:00", "00:00", "13:45", true}, {"22:00", "06:00", "23:30", true},  {"22:00", "06:00", "05:59", true},
        {"22:00", "06:00", "06:00", false}, {"22:00", "06:00", "21:59", false}, {"08:00", "09:30", "09:29", true},
        {"08:00", "09:30", "09:30", false}, {"nonsense", "01:00", "00:30", true}, {"+1:-5", "02:00", "01:00", true},
        {" 1:00", "02:00", "00:30", true},  {"25:70", "00:00", "23:59", true},
    };
    for (const auto& c : cases) {
        useConfig([&c](DreamConfig& config) {
            config.quietStart = u(c.start);
            config.quietEnd = u(c.end);
        });
        const QDateTime at(QDate(2024, 5, 1), QTime::fromString(u(c.time), u("HH:mm")), QTimeZone::utc());
        EXPECT_EQ(engine->inQuietHours(at), c.quiet) << c.start << "-" << c.end << " at " << c.time;
    }
    // The first two parts that are not empty count, so seconds are ignored and doubled colons
    // skipped. Values outside the range are held to its limits: -3 gives hour 0 and 99 gives
    // minute 59.
    EXPECT_EQ(DreamEngine::parseHm(u("07:30:59")), 7 * 60 + 30);
    EXPECT_EQ(DreamEngine::parseHm(u("::09::05")), 9 * 60 + 5);
    EXPECT_EQ(DreamEngine::parseHm(u("-3:99")), 59);
}

TEST_F(DreamEngineTest, StoredDreamTimesAndTheCoolDown)
{
    // It is 12:00 UTC and the cool-down lasts six hours, so a dream at 11:00 leaves five.
    // 13:00+02:00 is the same instant, and a time without a zone is read as UTC. A time ahead of
    // the clock is not cut off: 13:00 leaves seven hours. Text that does not parse, which includes
    // fractions of a second, means no cool-down.
    const struct {
        const char* stored;
        double remaining;
    } cases[] = {
        {"2024-05-01T11:00:00Z", 5 * 3600.0},      {"2024-05-01T13:00:00+02:00", 5 * 3600.0},
        {"2024-05-01 11:00:00", 5 * 3600.0},       {"2024-05-01T11:00:00", 5 * 3600.0},
        {"2024-05-01T13:00:00Z", 7 * 3600.0},      {"2024-04-01T00:00:00Z", 0},
        {"yesterday", 0},                          {"2024-05-01T11:00:00.5Z", 0},
    };
    for (const auto& c : cases) {
        DreamStore::saveState(DreamStateFile{0, u(c.stored), {}}, root);
        engine->reload();
        EXPECT_DOUBLE_EQ(engine->cooldownRemaining(clock->now()), c.remaining) << c.stored;
    }
    EXPECT_EQ(DreamEngine::parseLoose(u("2024-05-01 11:00:00")),
              QDateTime(QDate(2024, 5, 1), QTime(11, 0), QTimeZone::utc()));
}

TEST_F(DreamEngineTest, PoppingMarksReadAndMovesToTheNextUnreadDream)
{
    weaveManually(words(3));
    clock->advance(1000);
    weaveManually(words(4));
    ASSERT_EQ(engine->dreams().size(), 2);
    // The list runs from newest to oldest.
    const DreamRecord second = engine->dreams()[0];
    const DreamRecord first = engine->dreams()[1];
    EXPECT_EQ(engine->latest(), second);

    clock->advance(60 * 1000);
    engine->popLatest();
    EXPECT_EQ(engine->latest(), first);
    // Noon plus the 1 s and the 60 s advanced above.
    EXPECT_EQ(engine->dreams()[0].archivedAt, u("2024-05-01T12:01:01Z"));
    EXPECT_EQ(engine->lastMessage(), u("Bubble popped"));
    EXPECT_EQ(DreamStore::loadDreams(root), engine->dreams());

    engine->popLatest();
    EXPECT_EQ(engine->latest(), std::nullopt);
    // Nothing is unread any more. With the message cleared first, the two calls below would give
    // themselves away if they did anything.
    engine->setLastMessage(std::nullopt);
    engine->popLatest();
    engine->archiveLatest();
    EXPECT_EQ(engine->lastMessage(), std::nullopt);
}

TEST_F(DreamEngineTest, ArchivingWritesTheNextFreeNameThenPops)
{
    weaveManually(words(3));
    // A copy, because archiving pops the dream and latest() is then empty.
    const DreamRecord d = *engine->latest();
    const QString folder = root + u("/dreams");
    const QString taken = DreamWeaver::filename(d.dreamTitle, AppLanguage::en);
    ASSERT_TRUE(Fixtures::writeFile(folder + '/' + taken, "an older archive"));

    engine->archiveLatest();
    // Cuts off the three characters of .md and puts the number before the extension.
    const QString expected = taken.chopped(3) + u(" (1).md");
    EXPECT_EQ(engine->lastMessage(), u("Written to dreams/") + expected);
    EXPECT_EQ(QString::fromUtf8(Fixtures::readFile(folder + '/' + expected)),
              DreamWeaver::markdown(d, AppLanguage::en, AppLanguage::en));
    EXPECT_EQ(engine->latest(), std::nullopt);
    EXPECT_TRUE(engine->dreams().first().archivedAt);
}

TEST_F(DreamEngineTest, AFailedArchiveChangesNothing)
{
    weaveManually(words(3));
    const auto before = snapshot(root);
    // A plain file under the folder's name makes it impossible to create the folder. It is written
    // after the first snapshot, so it has to be taken out of the second one before the two are
    // compared.
    ASSERT_TRUE(Fixtures::writeFile(root + u("/dreams"), "a file where the folder belongs"));
    engine->archiveLatest();
    ASSERT_TRUE(engine->lastError());
    EXPECT_TRUE(engine->lastError()->contains(root + u("/dreams")));
    EXPECT_TRUE(engine->latest());
    auto after = snapshot(root);
    after.remove(u("dreams"));
    EXPECT_EQ(after, before);
}

TEST_F(DreamEngineTest, TwoManualWeavesStoreTwoDreamsTheLaterOneLatest)
{
    // The second request does not wait for the first to end, and neither may be lost; one settle()
    // covers both.
    engine->weave(DreamTrigger::manual, words(3), {});
    clock->advance(1000);
    engine->weave(DreamTrigger::manual, words(5), {});
    settle();
    ASSERT_EQ(engine->dreams().size(), 2);
    EXPECT_EQ(engine->latest(), engine->dreams().first());
    EXPECT_EQ(engine->dreams().first().createdAt, u("2024-05-01T12:00:01Z"));
}

TEST_F(DreamEngineTest, ADreamWithAStoredIdReplacesIt)
{
    weaveManually(words(3));
    const DreamRecord first = engine->dreams().first();
    // Marks the stored dream as read, so that the missing archive time at the end proves that the
    // new record took its place.
    engine->popLatest();
    // The same seed at the same instant draws the same id.
    engine = std::make_unique<DreamEngine>(context());
    engine->setRoot(root);
    engine->reload();
    weaveManually(words(3));
    ASSERT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(engine->dreams().first().id, first.id);
    EXPECT_EQ(engine->dreams().first().archivedAt, std::nullopt);
}

TEST_F(DreamEngineTest, TheSeventeenthDreamLivesInMemoryUntilTheNextReload)
{
    for (int i = 0; i < 17; ++i) {
        // Moves on by a second each time, far less than the cool-down, which does not hold back
        // manual weaves. Nor do the unread dreams that pile up.
        clock->advance(1000);
        weaveManually(words(3));
    }
    EXPECT_EQ(engine->dreams().size(), 17);
    EXPECT_EQ(DreamStore::loadDreams(root).size(), 16);
    engine->reload();
    EXPECT_EQ(engine->dreams().size(), 16);
}

TEST_F(DreamEngineTest, SavingTheSettingsClampsThemAndConfirms)
{
    useConfig([](DreamConfig& c) {
        c.tagThreshold = 1;
        c.bubbleIntervalHours = 1000;
        c.quietStart = u("23:00");
    });
    // Saving clamps the engine's own settings along with the stored ones: 1 rises to 3 and 1000
    // falls to 168.
    engine->saveConfig();
    EXPECT_EQ(engine->config().tagThreshold, 3);
    EXPECT_EQ(engine->config().bubbleIntervalHours, 168);
    EXPECT_EQ(DreamStore::loadConfig(root), engine->config());
    EXPECT_EQ(engine->lastMessage(), u("Dream settings saved"));
}

TEST_F(DreamEngineTest, ACorruptDreamsFileIsKeptAsideByteForByte)
{
    // Valid JSON, but its one dream has nothing except an id and cannot be read.
    const QByteArray corrupt("{\"version\": 1, \"dreams\": [{\"id\": \"dream_1\"}]}");
    ASSERT_TRUE(AtomicFile::write(DreamStore::dreamsPath(root), corrupt));
    engine->reload();
    EXPECT_TRUE(engine->dreams().isEmpty());
    // The copy is due when the weave saves its dream.
    weaveManually(words(3));
    const QStringList kept = QDir(root + u("/.plivet")).entryList({u("dreams.json.*.bak")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/.plivet/") + kept.first()), corrupt);
    EXPECT_EQ(DreamStore::loadDreams(root).size(), 1);
}

// One record with a field of the wrong type hides only itself: the others are listed, the user
// is told once, and the next write keeps the original file aside before it drops that record.
TEST_F(DreamEngineTest, ABadDreamAmongThreeLeavesTwoListedToldAndTheFileKeptAside)
{
    QJsonObject bad = jsonOf(sampleDream(u("dream_2")).toJson());
    // A number where the genre's text belongs.
    bad.insert(u("genre"), 5);
    const QByteArray original = bytesOf(QJsonObject{
        {u("version"), 1},
        {u("dreams"), QJsonArray{jsonOf(sampleDream(u("dream_1")).toJson()), bad, jsonOf(sampleDream(u("dream_3")).toJson())}}});
    ASSERT_TRUE(AtomicFile::write(DreamStore::dreamsPath(root), original));
    FileDamageReports::shared().take();

    engine->reload();
    QStringList ids;
    for (const DreamRecord& d : engine->dreams()) ids.append(d.id);
    EXPECT_EQ(ids, (QStringList{u("dream_1"), u("dream_3")}));
    const QList<FileDamage> reports = FileDamageReports::shared().take();
    ASSERT_EQ(reports.size(), 1);
    // Rendering the notice checks the key and the order of its arguments together.
    EXPECT_EQ(L10n::t(reports[0].noticeKey, reports[0].args, AppLanguage::en),
              u("1 of 3 dreams in ") + QDir::toNativeSeparators(DreamStore::dreamsPath(root)) +
                  u(" could not be read and are not shown; the others are. Before dreams are next saved, the file is kept "
                    "as a .bak copy in its folder."));
    engine->reload();
    EXPECT_TRUE(FileDamageReports::shared().take().isEmpty());  // the same damage is told once
    EXPECT_EQ(Fixtures::readFile(DreamStore::dreamsPath(root)), original);  // reading wrote nothing

    // Marking a dream as read changes the list, and that is enough to cause the write.
    engine->popLatest();
    const QStringList kept = QDir(root + u("/.plivet")).entryList({u("dreams.json.*.bak")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Fixtures::readFile(root + u("/.plivet/") + kept.first()), original);
    // These are dream_1 and dream_3; dream_2 is left in the .bak copy alone.
    EXPECT_EQ(DreamStore::loadDreams(root).size(), 2);
    EXPECT_TRUE(FileDamageReports::shared().take().isEmpty());
}

TEST_F(DreamEngineTest, AWeaveWhoseWorkspaceChangedWhileItWaitedIsDropped)
{
    FakeModelServer server;
    configure(server.url(u("/v1")), u("openai"));
    server.on("GET", "/v1/models", modelList({u("qwen3:8b")}));
    Response slow = nativeReply(u("TITLE: Late\nSTORY: Too late.\nSPARK: Gone."));
    // Leaves time to switch the workspace before the answer arrives.
    slow.delayMs = 600;
    server.on("POST", "/api/chat", slow);

    const QString other = workspace(u("B"));
    DreamStore::saveDreams({sampleDream()}, other);
    // Taken after the test's own writes, so a difference later on can come from the engine alone.
    const auto beforeA = snapshot(root);
    const auto beforeB = snapshot(other);

    engine->weave(DreamTrigger::manual, words(3), {});
    EXPECT_TRUE(engine->weaving());
    // The request is still waiting at this point. settle() then outlasts the late answer, which
    // must leave both workspaces, the list and both texts untouched.
    engine->setRoot(other);
    engine->reload();
    settle();
    // Shows that the request did go out, so the lack of a new dream is not due to a weave that
    // never started.
    EXPECT_EQ(server.requests(u("/api/chat")).size(), 1);
    EXPECT_EQ(snapshot(root), beforeA);
    EXPECT_EQ(snapshot(other), beforeB);
    EXPECT_EQ(engine->dreams(), QList<DreamRecord>{sampleDream()});
    EXPECT_EQ(engine->lastMessage(), std::nullopt);
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

TEST_F(DreamEngineTest, TheModelWritesTheDreamWhenItAnswers)
{
    FakeModelServer server;
    configure(server.url(u("/v1")), u("openai"));
    // The configured base is /v1, yet the chat goes to /api/chat outside it, so the server needs
    // both routes.
    server.on("GET", "/v1/models", modelList({u("qwen3:8b")}));
    // The reply is split by its labels; the title line becomes the dream's title, which the
    // message then quotes.
    server.on("POST", "/api/chat", nativeReply(u("TITLE: Salt\nSTORY: Worda met Wordb and Wordc.\nSPARK: Try.")));
    weaveManually(words(3));
    ASSERT_EQ(engine->dreams().size(), 1);
    EXPECT_EQ(engine->dreams().first().source, DreamSourceKind::llm);
    EXPECT_EQ(engine->lastMessage(), u("Woven: Salt"));
}

}  // namespace
