/*
 * Checks the AI summaries a store adds to its notes: the request that is sent, the section written
 * into the note, and the backfill that works through files without one. A FakeModelServer plays
 * the model, so the cases can count and read what was sent. Where a request goes depends on the
 * shared settings and the shared engine type; the fixture points the settings at its server and
 * resets them afterwards, while cases set the engine themselves. backfillAISummaries() returns how
 * many summaries it wrote and leaves a notice about the outcome.
 */
#include "TagStore.h"

#include "../engines/Await.h"
#include "Fixtures.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Text.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using Response = FakeModelServer::Response;

// Reads from the source tree by a path fixed at compile time, so the working directory does not
// matter. A missing file fails the expectation and yields an empty string, and the test goes on.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/store/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The same text is part of summary-request-harbour.txt, so a change here needs the same change
// there.
const QString kExcerpt = QStringLiteral("Ferries leave the harbour every hour.\nThe harbour office opens at eight.");

class VaultSummariesTest : public TagStoreTest {
protected:
    void SetUp() override
    {
        TagStoreTest::SetUp();
        // The reset comes first, so nothing an earlier test left in the shared store survives
        // beside the settings made here.
        LLMSettingsStore::resetShared();
        LLMSettingsStore::shared().setSettings(settingsFor(loopbackBase(server)));
    }
    void TearDown() override
    {
        // The server ends with this fixture; without the reset, the next user of the shared
        // settings would still find its address.
        LLMSettingsStore::resetShared();
        TagStoreTest::TearDown();
    }

    // The user messages the server received, in order.
    QStringList userMessages() const
    {
        // The user message is the second of the two in a request, after the system prompt. A
        // request without one would add an empty string, so the positions still match the
        // requests.
        QStringList out;
        for (const FakeModelServer::Request& r : server.requests("/v1/chat/completions"))
            out.append(r.json().value("messages").toArray().at(1).toObject().value("content").toString());
        return out;
    }

    // A note written as given.
    VaultFile withNote(qint64 id, const QString& text)
    {
        // stored() writes an ordinary note first; the write over it leaves exactly the given text,
        // with no front matter unless the text brings its own.
        VaultFile f = stored(id, QStringLiteral("n%1.txt").arg(id), {"x"});
        ws.write(f.markdownPath, text.toUtf8());
        return f;
    }

    // GoogleTest builds the fixture anew for each test, so the request counts start from zero.
    FakeModelServer server;
};

TEST_F(VaultSummariesTest, ThePromptIsSentAsWritten)
{
    const QString system = VaultManager::summarySystemPrompt("unknown");
    EXPECT_EQ(system, fixture("summary-system-unknown.txt"));
    // Thirteen lines without a closing line break; with one, split() would return a fourteenth,
    // empty part.
    EXPECT_EQ(system.split('\n').size(), 13);
    EXPECT_FALSE(system.endsWith('\n'));
    EXPECT_TRUE(VaultManager::summarySystemPrompt("fr").contains(QString::fromUtf8("（正文语种：fr）。")));
    EXPECT_EQ(VaultManager::summaryUserMessage("unknown", "3fa9c0d1_harbour.txt", {"harbour", "ferry"}, kExcerpt),
              fixture("summary-request-harbour.txt"));

    // The blanks and the line break around the reply must be gone from the returned summary.
    server.on("POST", "/v1/chat/completions", chatReply("  The harbour's ferry timetable.\n"));
    const auto reply = run(VaultManager::requestAISummary("unknown", "3fa9c0d1_harbour.txt", {"harbour", "ferry"}, kExcerpt,
                                                          LLMSettingsStore::shared().settings()));
    ASSERT_TRUE(reply.value);
    EXPECT_EQ(*reply.value, "The harbour's ferry timetable.");
    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("max_tokens"), QJsonValue(800));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role"), QJsonValue("system"));
    EXPECT_EQ(messages[0].toObject().value("content").toString(), fixture("summary-system-unknown.txt"));
    EXPECT_EQ(messages[1].toObject().value("role"), QJsonValue("user"));
    EXPECT_EQ(messages[1].toObject().value("content").toString(), fixture("summary-request-harbour.txt"));
}

TEST_F(VaultSummariesTest, TheExcerptIsCutAt4000Characters)
{
    QString excerpt;
    // A flag is one character to a reader but four UTF-16 units, and 港 is one unit. The first 4000
    // characters are thus 2000 flags and 2000 signs, 10000 units in all; a cut at 4000 units would
    // keep only 1600 characters.
    for (int i = 0; i < 5000; ++i) excerpt += (i % 2) ? QStringLiteral("港") : QStringLiteral("🇯🇵");
    const QString user = VaultManager::summaryUserMessage("unknown", "a.txt", {}, excerpt);
    EXPECT_TRUE(user.startsWith(QStringLiteral("file_language: unknown\nfilename: a.txt\ntags: \nexcerpt:\n")));
    // "excerpt:\n" is nine units long, so this takes what follows that heading.
    EXPECT_EQ(user.mid(user.indexOf("excerpt:\n") + 9), Text::graphemePrefix(excerpt, 4000));
}

TEST_F(VaultSummariesTest, TheSectionIsAppendedOrReplacedNeverDuplicated)
{
    // The exact end expected of every note: a blank line, the heading, another blank line, the
    // summary and one line break.
    const QString section = QString::fromUtf8("\n\n## AI 摘要\n\nNew summary.\n");
    struct Case {
        QString note;
        QString expected;
    };
    // In order: a note without a section gets one, an old section is replaced, and of two sections
    // everything from the first heading on goes. A heading inside a sentence is ordinary text and
    // stays, and blanks around the note are trimmed before the section is added.
    const Case cases[] = {
        {"---\nsource_file_id: 1\n---\n\n# n1\n\nBody text.", "---\nsource_file_id: 1\n---\n\n# n1\n\nBody text." + section},
        {"Body.\n\n## AI 摘要\n\nOld summary.\n", "Body." + section},
        {"Body.\n## AI 摘要\nfirst\n\n## AI 摘要\nsecond\n", "Body." + section},
        {"Mentions ## AI 摘要 inline.\n", "Mentions ## AI 摘要 inline." + section},
        {"  \n  Padded.  \n\n\n", "Padded." + section},
    };
    for (const Case& c : cases) {
        // The store has no records at all: writeAISummary() works from the VaultFile it is handed,
        // not from the catalogue.
        VaultManager& store = open({});
        const VaultFile f = withNote(1, c.note);
        EXPECT_TRUE(store.writeAISummary(f, "New summary."));
        EXPECT_EQ(note(f), c.expected) << c.note.toStdString();
        // Writing again replaces the section: still one.
        EXPECT_TRUE(store.writeAISummary(f, "New summary."));
        EXPECT_EQ(note(f), c.expected);
    }
}

TEST_F(VaultSummariesTest, AMissingOrEmptyNoteGetsNoSummary)
{
    VaultManager& store = open({});
    const VaultFile missing = stored(1, "a.txt", {"x"});
    // Removed after stored() wrote it, so a note found later could only come from
    // writeAISummary(), which must not create one.
    QFile::remove(ws.path(missing.markdownPath));
    EXPECT_FALSE(store.writeAISummary(missing, "S."));
    EXPECT_FALSE(QFile::exists(ws.path(missing.markdownPath)));
    // A note that exists but is empty is treated like a missing one: it gets no section and the
    // call returns false.
    const VaultFile empty = withNote(2, QString());
    EXPECT_FALSE(store.writeAISummary(empty, "S."));
    EXPECT_TRUE(note(empty).isEmpty());
}

TEST_F(VaultSummariesTest, WithoutCloudSettingsTheBackfillSendsNothing)
{
    const VaultFile f = stored(1, "3fa9c0d1_harbour.txt", {"harbour"}, QString(), kHarbourText);
    AIServiceManager::shared().setEngineTypeRaw("cloud");
    // Each of the two settings leaves one value empty, and either gap alone must stop the backfill
    // before it sends a request.
    for (const LLMSettings& settings : {settingsFor(cloudBase(server), ""), settingsFor(loopbackBase(server), "sk", "")}) {
        LLMSettingsStore::shared().setSettings(settings);
        VaultManager& store = open({f});
        EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(20)), 0);
        // The notice says that no model API is configured and points to the settings.
        EXPECT_EQ(store.lastNotice(), QString::fromUtf8("未配置模型 API，无法生成 AI 摘要。请先在设置里配置。"));
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(note(f).contains(QString::fromUtf8("## AI 摘要")));
}

TEST_F(VaultSummariesTest, NotesThatHaveASummaryOrNoNoteAreNotSent)
{
    const VaultFile summarised = withNote(1, QString::fromUtf8("Body.\n\n## AI 摘要\n\nDone.\n"));
    // Here the heading stands only inside a sentence, and the note is passed over all the same,
    // although writeAISummary() does not take such a mention for a section.
    const VaultFile mentioned = withNote(2, QString::fromUtf8("A note about the heading ## AI 摘要 itself."));
    VaultFile noNote = stored(3, "3fa9c0d1_harbour.txt", {"harbour"}, QString(), kHarbourText);
    QFile::remove(ws.path(noNote.markdownPath));
    VaultFile photo = stored(4, "p.jpg", {"sea"});
    ASSERT_TRUE(Fixtures::makeJpeg(photo.physicalURL, 40, 30));  // a picture without text
    // A reply is ready, so a file sent by mistake would show in the result as well as in the
    // request count.
    server.on("POST", "/v1/chat/completions", chatReply("Summary."));
    VaultManager& store = open({summarised, mentioned, noNote, photo});
    EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(20)), 0);
    // The notice says that all files have a summary; it also comes when files were passed over
    // because they have no note or no text.
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("所有文件都已有 AI 摘要。"));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(ws.path(noNote.markdownPath)));
}

// Help promises that the local engine sends nothing out: under it the backfill asks the local
// engine, whatever cloud settings are there.
TEST_F(VaultSummariesTest, UnderTheLocalEngineTheBackfillSendsNothingToTheCloud)
{
    const VaultFile f = stored(1, "3fa9c0d1_harbour.txt", {"harbour"}, QString(), kHarbourText);
    ASSERT_TRUE(analysisFindsText(f.physicalURL)) << "the analysis read no text out of the document";
    // A second server plays the cloud here, while the fixture's own server takes the part of the
    // local engine. Each request can then be traced to the side it went to.
    FakeModelServer cloud;
    cloud.on("POST", "/v1/chat/completions", chatReply("From the cloud."));
    LLMSettings settings = settingsFor(cloudBase(cloud));
    settings.localBaseURL = loopbackBase(server);
    settings.localChatRuntime = QStringLiteral("openai");
    settings.localChatModel = QStringLiteral("qwen3:8b");
    LLMSettingsStore::shared().setSettings(settings);
    server.on("POST", "/api/chat",
              Response::json(QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", " Ferries, locally. "}}},
                                         {"done", true}}));
    AIServiceManager::shared().setEngineTypeRaw("local");

    VaultManager& store = open({f});
    EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(20)), 1);
    // The engine type is shared and TearDown() resets only the settings, so it is set back here,
    // before an ASSERT below could leave the test early.
    AIServiceManager::shared().setEngineTypeRaw("cloud");
    EXPECT_EQ(cloud.requestCount(), 0);
    ASSERT_EQ(server.requests("/api/chat").size(), 1);
    const QJsonArray messages = server.requests("/api/chat").first().json().value("messages").toArray();
    EXPECT_EQ(messages.at(0).toObject().value("content").toString(), VaultManager::summarySystemPrompt("unknown"));
    EXPECT_TRUE(messages.at(1).toObject().value("content").toString().startsWith("file_language: unknown\nfilename: "));
    EXPECT_TRUE(note(f).endsWith(QString::fromUtf8("\n\n## AI 摘要\n\nFerries, locally.\n")));
}

class VaultBackfillTest : public VaultSummariesTest {
protected:
    // Seven text files whose notes lack a summary.
    QList<VaultFile> seven()
    {
        QList<VaultFile> files;
        // Both places marked %1 take the id, so the names run from 3fa9c0d1_harbour1.txt to
        // 3fa9c0d7_harbour7.txt while the content is the same.
        for (qint64 id = 1; id <= 7; ++id)
            files.append(stored(id, QStringLiteral("3fa9c0d%1_harbour%1.txt").arg(id), {"harbour"}, QString(), kHarbourText));
        return files;
    }
    // "Summary of <file name>." for every request, read from its user message.
    static Response summaryFor(const FakeModelServer::Request& request)
    {
        // The second line of the user message holds the name: "filename: 3fa9c0d3_harbour3.txt"
        // gives "Summary of 3fa9c0d3_harbour3.txt."
        const QString user = request.json().value("messages").toArray().at(1).toObject().value("content").toString();
        const QString name = user.section('\n', 1, 1).mid(QStringLiteral("filename: ").size());
        // This matches file 1 alone because the ids end at 7; with ten files, harbour10 would fail
        // too.
        if (name.contains("harbour1")) return Response::text("down", 500);
        if (name.contains("harbour2")) return chatReply("   \n");
        return chatReply("Summary of " + name + ".");
    }
};

TEST_F(VaultBackfillTest, EveryMissingSummaryIsRequestedInTurn)
{
    const QList<VaultFile> files = seven();
    ASSERT_TRUE(analysisFindsText(files[0].physicalURL)) << "the analysis read no text out of the document";
    server.on("POST", "/v1/chat/completions", chatReply("  Ferries and the harbour office.  "));
    AIServiceManager::shared().setEngineTypeRaw("cloud");
    VaultManager& store = open(files);
    EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(20)), 7);
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("已为 7 个文件生成 AI 摘要，现在可以问内容类问题了。"));
    const QStringList users = userMessages();
    ASSERT_EQ(users.size(), 7);
    for (qsizetype i = 0; i < 7; ++i) {
        // Request i must belong to file i, so the files are worked through in the order of the
        // records.
        EXPECT_TRUE(users[i].startsWith("file_language: unknown\nfilename: " + files[i].filename + "\ntags: harbour\nexcerpt:\n"))
            << users[i].toStdString();
        EXPECT_TRUE(note(files[i]).endsWith(QString::fromUtf8("\n\n## AI 摘要\n\nFerries and the harbour office.\n")));
    }
    // Run again: nothing is left to do.
    EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(20)), 0);
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("所有文件都已有 AI 摘要。"));
    EXPECT_EQ(server.requestCount(), 7);
}

TEST_F(VaultBackfillTest, TheLimitCountsWrittenSummariesAndFailuresArePassedOver)
{
    const QList<VaultFile> files = seven();
    ASSERT_TRUE(analysisFindsText(files[0].physicalURL)) << "the analysis read no text out of the document";
    server.on("POST", "/v1/chat/completions", FakeModelServer::Handler(summaryFor));
    VaultManager& store = open(files);
    // File 1 fails and file 2 gets a blank reply, and neither counts towards the limit. Files 3, 4
    // and 5 use up the three, so file 6, at index 5, gets no section.
    EXPECT_EQ(QCoro::waitFor(store.backfillAISummaries(3)), 3);
    EXPECT_FALSE(note(files[0]).contains(QString::fromUtf8("## AI 摘要")));  // the model failed
    EXPECT_FALSE(note(files[1]).contains(QString::fromUtf8("## AI 摘要")));  // a blank reply
    for (qsizetype i = 2; i < 5; ++i)
        EXPECT_TRUE(note(files[i]).endsWith("Summary of " + files[i].filename + ".\n")) << i;
    EXPECT_FALSE(note(files[5]).contains(QString::fromUtf8("## AI 摘要")));
    // The notice gives the number written, three, and does not mention the two files that failed.
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("已为 3 个文件生成 AI 摘要，现在可以问内容类问题了。"));
}

}  // namespace
