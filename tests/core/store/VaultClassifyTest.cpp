/*
 * Runs whole imports against a fake model server and checks what classification and summary leave
 * in a file's tags, its note, the lexicon and the store's last error. A test chooses its engine
 * settings and registers the server's replies before it ingests, because the requests go out
 * during the ingest. The assertions directly after an ingest rely on it returning once that work
 * has ended. Expected local tags are taken from the same analysis of the dropped file, so the
 * tests do not fix its exact output. The settings live in shared stores, while the fake server
 * belongs to one test.
 */
#include "IngestStore.h"

#include "../engines/Await.h"
#include "../engines/LocalEngine.h"
#include "assistant/VaultAsker.h"
#include "engines/LocalEngineOfflineError.h"
#include "extract/AutoTaggerAnalysis.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace {

using Request = FakeModelServer::Request;
using Response = FakeModelServer::Response;

const QString kSummaryHeading = QString::fromUtf8("## AI 摘要");

// The classifier's reply with these display tags; a canonical id per tag.
QString termsReply(const QList<QPair<QString, QString>>& terms)
{
    QJsonArray tags;
    // Display text goes in untouched, so a test can send blanks or stray spaces and see what the
    // store makes of them.
    for (const auto& [id, display] : terms)
        tags.append(QJsonObject{{"canonical_id", id},
                                {"display_tag", display},
                                {"multilingual_aliases", QJsonObject{{"en", display}}},
                                {"description", "d"}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"tags", tags}}).toJson(QJsonDocument::Compact));
}

// The prompt is read by position: message 0 is the system text, message 1 the user text. A missing
// part reads as an empty string, so a request of another shape counts as a classification and does
// not crash the helper.
QString systemOf(const Request& r) { return r.json().value("messages").toArray().at(0).toObject().value("content").toString(); }
QString userOf(const Request& r) { return r.json().value("messages").toArray().at(1).toObject().value("content").toString(); }
// Both kinds of request reach the same path, and only the opening of the system prompt tells them
// apart. If that prompt is reworded, this text must follow, or summary requests get the
// classifier's reply and are counted as classifications.
bool isSummaryRequest(const Request& r) { return systemOf(r).startsWith(QString::fromUtf8("你是本地知识库 Vault 的文件摘要员")); }

class VaultClassifyTest : public IngestTest {
protected:
    void SetUp() override
    {
        IngestTest::SetUp();
        // Set after the base fixture's own set-up, so this server's address is the one in force
        // when the test body starts.
        LLMSettingsStore::shared().setSettings(settingsFor(loopbackBase(server)));
    }

    // The cloud answers: the classifier's terms, and the summary text.
    void answerCloud(const QString& terms, const QString& summary)
    {
        // One handler serves both calls. It captures the two replies by value because it runs
        // later, during the ingest, when the references passed in may be gone.
        server.on("POST", "/v1/chat/completions", [terms, summary](const Request& r) {
            return chatReply(isSummaryRequest(r) ? summary : terms);
        });
    }
    QList<Request> cloudRequests(bool summaries) const
    {
        QList<Request> out;
        for (const Request& r : server.requests("/v1/chat/completions"))
            if (isSummaryRequest(r) == summaries) out.append(r);
        return out;
    }
    // Only the engine type and the local fields change. The cloud address from the set-up stays
    // valid, so a call that wrongly took the cloud road would still arrive at the server and be
    // seen.
    void useLocalEngine(const QString& base)
    {
        AIServiceManager::shared().setEngineTypeRaw("local");
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.localBaseURL = base;
        s.localChatRuntime = "openai";
        s.localChatModel = "qwen3:8b";
        LLMSettingsStore::shared().setSettings(s);
    }

    FakeModelServer server;
};

TEST_F(VaultClassifyTest, TheCloudAddsTagsTeachesTheLexiconAndWritesASummary)
{
    VaultManager& store = openStore();
    const QString source = dropped("harbour.txt", kHarbourText);
    const AutoTagger::Analysis analysis = AutoTagger::analyze(source);
    const QStringList local = AutoTagger::uniqued(analysis.tags);
    // The third suggestion below tests a duplicate only if the analysis really found this word, so
    // the test stops here if it did not.
    ASSERT_TRUE(local.contains("harbour", Qt::CaseInsensitive)) << local.join(", ").toStdString();
    // Of three suggestions one survives: " Ferry Line \n" is trimmed and added, the blank one is
    // dropped, and "HARBOUR" matches the local "harbour" when letter case is ignored.
    answerCloud(termsReply({{"tag.topic.ferry_line", " Ferry Line \n"}, {"tag.topic.blank", "  "}, {"tag.topic.port", "HARBOUR"}}),
                "  The harbour's ferry timetable.  ");

    ingest({source});

    const std::optional<VaultFile> f = storedAs("harbour.txt");
    ASSERT_TRUE(f);
    // The file's own tags first; a suggestion it already has in other letters is not added again.
    EXPECT_EQ(f->tags, local + QStringList{"Ferry Line"});
    EXPECT_EQ(noteTags(*f), f->tags);
    EXPECT_TRUE(store.lexicon().terms().contains("tag.topic.ferry_line"));
    EXPECT_TRUE(QString::fromUtf8(ws.read(".plivet/lexicon.json")).contains("tag.topic.ferry_line"));
    EXPECT_TRUE(note(*f).endsWith("\n\n" + kSummaryHeading + "\n\nThe harbour's ferry timetable.\n"));

    // What was asked: the classification with the ingest's tags, then the summary.
    const QList<Request> asked = server.requests("/v1/chat/completions");
    // Stops on any other count, since the lines below index both requests.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_FALSE(isSummaryRequest(asked[0]));
    EXPECT_EQ(systemOf(asked[0]), VaultAsker::classifierPrompt());
    EXPECT_EQ(userOf(asked[0]), VaultAsker::classifierUserMessage(f->filename, analysis.extractedText, local, analysis.languageCode,
                                                                  LanguageStore::shared().language()));
    EXPECT_TRUE(isSummaryRequest(asked[1]));
    const QString language = analysis.languageCode.value_or("unknown");
    EXPECT_EQ(systemOf(asked[1]), VaultManager::summarySystemPrompt(language));
    // The summary is asked with the local tags alone, although "Ferry Line" has been added to the
    // file by the end of the import.
    EXPECT_EQ(userOf(asked[1]), VaultManager::summaryUserMessage(language, f->filename, local, analysis.extractedText));
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{f->id});
}

TEST_F(VaultClassifyTest, AFailedClassificationAndABlankSummaryLeaveTheFileAsItWas)
{
    VaultManager& store = openStore();
    // The two calls fail differently: the classification gets a 500, while the summary succeeds
    // with a text that is empty once trimmed, so no heading may be written for it.
    server.on("POST", "/v1/chat/completions", [](const Request& r) {
        return isSummaryRequest(r) ? chatReply(" \n ") : Response::json(QJsonObject{{"error", "overloaded"}}, 500);
    });
    const QString source = dropped("harbour.txt", kHarbourText);
    const QStringList local = AutoTagger::uniqued(AutoTagger::analyze(source).tags);

    ingest({source});

    const std::optional<VaultFile> f = storedAs("harbour.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tags, local);
    EXPECT_FALSE(note(*f).contains(kSummaryHeading));
    // The summary was asked all the same; a failure other than an offline engine is not reported.
    EXPECT_FALSE(cloudRequests(true).isEmpty());
    EXPECT_EQ(store.lastError(), std::nullopt);
}

TEST_F(VaultClassifyTest, WithoutCloudSettingsTheQueueIsDroppedAndNothingIsWritten)
{
    LLMSettingsStore::shared().setSettings(settingsFor(cloudBase(server), ""));
    VaultManager& store = openStore();
    // Replies are ready all the same, so the count of zero below shows that nothing was asked, not
    // that asking failed.
    answerCloud(termsReply({{"tag.topic.ferry_line", "Ferry Line"}}), "A summary.");
    const QString first = dropped("first.txt", kHarbourText);
    const QStringList local = AutoTagger::uniqued(AutoTagger::analyze(first).tags);

    ingest({first});
    EXPECT_EQ(server.requestCount(), 0);
    const VaultFile untouched = *storedAs("first.txt");
    EXPECT_EQ(untouched.tags, local);
    EXPECT_FALSE(note(untouched).contains(kSummaryHeading));
    EXPECT_FALSE(store.lexicon().terms().contains("tag.topic.ferry_line"));

    // Configured afterwards, only the next import is classified: the first one is not asked again.
    LLMSettingsStore::shared().setSettings(settingsFor(cloudBase(server)));
    ingest({dropped("second.txt", "Second notes about ferries and the island.")});
    const QList<Request> classified = cloudRequests(false);
    // A first file still waiting in the queue would make this two.
    ASSERT_EQ(classified.size(), 1);
    EXPECT_TRUE(userOf(classified[0]).contains("_second.txt"));
    EXPECT_EQ(storedAs("first.txt")->tags, local);
    EXPECT_FALSE(note(*storedAs("first.txt")).contains(kSummaryHeading));
    EXPECT_TRUE(note(*storedAs("second.txt")).contains(kSummaryHeading));
}

TEST_F(VaultClassifyTest, AnyEngineValueButLocalTakesTheCloudRoad)
{
    answerCloud(termsReply({{"tag.topic.ferry_line", "Ferry Line"}}), "A summary.");
    int n = 0;
    // The comparison with "local" is exact: a capital letter or a trailing space is enough to miss
    // it.
    for (const QString value : {"Local", "local ", "anything"}) {
        // Starts the request count afresh for each value, so the two expected below are this
        // round's classification and summary. The replies have to be registered again afterwards.
        server.reset();
        answerCloud(termsReply({{"tag.topic.ferry_line", "Ferry Line"}}), "A summary.");
        AIServiceManager::shared().setEngineTypeRaw(value);
        openStore();
        const QString name = QStringLiteral("n%1.txt").arg(++n);
        ingest({dropped(name, "Notes number " + QByteArray::number(n) + " about ferries.")});
        EXPECT_EQ(server.requests("/v1/chat/completions").size(), 2) << value.toStdString();
        EXPECT_TRUE(storedAs(name)->tags.contains("Ferry Line")) << value.toStdString();
    }
}

TEST_F(VaultClassifyTest, TheLocalEngineAddsTagsAndWritesNoSummary)
{
    useLocalEngine(server.url("/v1"));
    // The configured base ends in /v1, yet the chat call is expected at /api/chat on the same
    // host. The checks below also make sure that nothing went to the /v1 chat path.
    server.on("POST", "/api/chat", nativeReply(termsReply({{"tag.topic.ferry_line", "Ferry Line"}, {"tag.topic.blank", " "}})));
    VaultManager& store = openStore();
    const QString source = dropped("harbour.txt", kHarbourText);
    const QStringList local = AutoTagger::uniqued(AutoTagger::analyze(source).tags);

    ingest({source});

    const std::optional<VaultFile> f = storedAs("harbour.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tags, local + QStringList{"Ferry Line"});
    EXPECT_TRUE(store.lexicon().resolve("Ferry Line"));
    EXPECT_FALSE(note(*f).contains(kSummaryHeading));
    EXPECT_EQ(server.requests("/api/chat").size(), 1);
    EXPECT_TRUE(server.requests("/v1/chat/completions").isEmpty());
    EXPECT_EQ(store.lastError(), std::nullopt);
}

TEST_F(VaultClassifyTest, AnOfflineLocalEngineIsReportedAndTheLexiconAndTagTreeAreStillWritten)
{
    useLocalEngine(closedBase());
    VaultManager& store = openStore();
    ingest({dropped("a.txt", kHarbourText), dropped("b.txt", "Notes about the island ferry.")});
    // The files are stored and listed as imported even though the engine could not be reached;
    // only the error tells of it.
    EXPECT_EQ(store.lastError(), LocalEngineOfflineError("qwen3:8b").localizedDescription(AppLanguage::en));
    EXPECT_EQ(store.lastImportedIDs(), (QList<qint64>{1, 2}));

    // Written after the last file whatever the calls gave: take them away while the engine is asked.
    useLocalEngine(server.url("/v1"));
    const QString lexicon = ws.path(".plivet/lexicon.json");
    const QString tree = ws.path(".plivet/plivet.json");
    // Deleting both files inside the handler proves the order: if they exist after the ingest,
    // they were written after the engine was asked. The dropped connection then makes the call
    // fail.
    server.on("*", "/api/chat", [&](const Request&) {
        QFile::remove(lexicon);
        QFile::remove(tree);
        Response gone;
        gone.dropConnection = true;
        return gone;
    });
    // The other chat path fails in the same way, so no attempt there can turn the outcome into a
    // success.
    server.on("*", "/v1/chat/completions", [](const Request&) {
        Response gone;
        gone.dropConnection = true;
        return gone;
    });
    ingest({dropped("c.txt", "Notes about the lighthouse keeper.")});
    EXPECT_FALSE(server.requests("/api/chat").isEmpty());
    ASSERT_TRUE(store.lastError());
    // Compares only the beginning, as the message may go on after the offline text.
    EXPECT_TRUE(store.lastError()->startsWith(LocalEngineOfflineError("qwen3:8b").localizedDescription(AppLanguage::en)))
        << store.lastError()->toStdString();
    EXPECT_TRUE(QFile::exists(lexicon));
    EXPECT_TRUE(QFile::exists(tree));
    EXPECT_TRUE(store.smartRulesPending());
}

TEST_F(VaultClassifyTest, AFileWhoseIdChangedMeanwhileIsFoundByItsName)
{
    struct Case {
        QString prefix;
        bool found;
    };
    int n = 0;
    // A prefix of eight hex digits and an underscore is looked past in either letter case. Seven
    // digits, or a "g" among the eight, make it part of the name, so the file is not found and
    // gets no tag.
    for (const Case& c : {Case{"abcdef12_", true}, Case{"ABCDEF12_", true}, Case{"abcdef1_", false}, Case{"abcdefg2_", false}}) {
        // The last round's handler holds a plain pointer to the store that the next line destroys,
        // so it is cleared first.
        server.reset();
        vm = std::make_unique<VaultManager>(home.file(QStringLiteral("ws%1").arg(++n)), services);
        VaultManager* store = vm.get();
        const QString prefix = c.prefix;
        server.on("POST", "/v1/chat/completions", [store, prefix](const Request& r) {
            if (isSummaryRequest(r)) return chatReply("A summary.");
            // While the model is asked, the record gets another id and another stored name.
            QMetaObject::invokeMethod(
                store,
                [store, prefix] {
                    QList<VaultFile> files = store->files();
                    files[0].id = 99;
                    files[0].filename = prefix + files[0].filename;
                    store->setFiles(files);
                },
                Qt::BlockingQueuedConnection);
            return chatReply(termsReply({{"tag.topic.ferry_line", "Ferry Line"}}));
        });
        ingest({dropped(QStringLiteral("f%1.txt").arg(n), "Ferry notes, copy " + QByteArray::number(n))});
        ASSERT_EQ(store->files().size(), 1);
        // Confirms that the swap took place, without which the tag check would say nothing about
        // the search by name.
        EXPECT_EQ(store->files().first().id, 99);
        EXPECT_EQ(store->files().first().tags.contains("Ferry Line"), c.found) << c.prefix.toStdString();
    }
}

}  // namespace
