/*
 * Exercises the supplement of a record's tags: the file is analysed locally, a chat model is asked
 * when there is text, and both results are merged into the record, its note, the catalog and the
 * lexicon. The fixture points the shared model settings at a loopback server, where a test scripts
 * the reply before it starts the supplement. The call returns at once and reports through a
 * callback, so results may be read only after the event loop has been spun until that callback
 * ran. Expected lists are built from the same local analysis, so they do not depend on what it
 * finds.
 */
#include "TagStore.h"

#include "../engines/Await.h"
#include "Fixtures.h"
#include "assistant/VaultAsker.h"
#include "engines/LLMSettingsStore.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultScanner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>

namespace {

using Response = FakeModelServer::Response;

// A classification reply naming the given display tags.
Response terms(const QStringList& displayTags)
{
    // The tags travel as compact JSON text inside the chat message, so the receiver has to parse
    // the content a second time. "Timetable" gets the id "tag.topic.timetable".
    QJsonArray tags;
    for (const QString& t : displayTags)
        tags.append(QJsonObject{{"canonical_id", "tag.topic." + t.toLower()},
                                {"display_tag", t},
                                {"multilingual_aliases", QJsonObject{{"en", t}}},
                                {"description", t}});
    return chatReply(QString::fromUtf8(QJsonDocument(QJsonObject{{"tags", tags}}).toJson(QJsonDocument::Compact)));
}

class VaultSupplementTest : public TagStoreTest {
protected:
    void SetUp() override
    {
        TagStoreTest::SetUp();
        // The settings store is shared by the whole process. It is reset before and after each
        // test, or the loopback address of a server that is gone would reach the next one.
        LLMSettingsStore::resetShared();
        LLMSettingsStore::shared().setSettings(settingsFor(loopbackBase(server)));
    }
    void TearDown() override
    {
        LLMSettingsStore::resetShared();
        TagStoreTest::TearDown();
    }

    // Starts the supplement of the record with this id and waits for its completion.
    void supplement(qint64 id)
    {
        bool done = false;
        vm->supplementAutoTagsAsync(file(id), [&] { done = true; });
        EXPECT_FALSE(done);  // it returns at once
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    VaultFile harbour(qint64 id, const QStringList& tags, const QString& body = {})
    {
        // The text gives the analysis something to read, which is what leads to a model request.
        // Tests that compare merged lists assert first that both tags and text were found.
        return stored(id, QStringLiteral("3fa9c0d1_harbour.txt"), tags, body, kHarbourText);
    }

    FakeModelServer server;
};

TEST_F(VaultSupplementTest, AnImageWithoutTagsGetsAnEmptyKeywordList)
{
    VaultFile photo = stored(1, "p.jpg", {});
    // The record comes first because it supplies the path to which the JPEG is written.
    ASSERT_TRUE(Fixtures::makeJpeg(photo.physicalURL, 40, 30));
    open({photo});
    // The empty list expected below holds only if the analysis finds nothing, so the test stops
    // here with a clear message before a misleading mismatch.
    ASSERT_FALSE(analysisFindsTags(photo.physicalURL)) << "the analysis recognises something in a blank picture";
    supplement(1);
    EXPECT_TRUE(file(1).tags.isEmpty());
    // One entry in the outer list means one keyword write, even though it carried no tag.
    EXPECT_EQ(keywordsOf(file(1)), QList<QStringList>{QStringList{}});
    EXPECT_EQ(ws.catalog().files.size(), 1);
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_EQ(server.requestCount(), 0);  // no text, no model call
}

TEST_F(VaultSupplementTest, AWrittenSummaryStaysInTheNote)
{
    const QString text = QString::fromUtf8("Holiday at the sea.\n\n## AI 摘要\n\nTwo people on a beach.");
    VaultFile photo = stored(1, "p.jpg", {"sea"}, text);
    ASSERT_TRUE(Fixtures::makeJpeg(photo.physicalURL, 40, 30));
    open({photo});
    supplement(1);
    // Comparing the whole body catches a lost summary section as well as a changed blank line.
    EXPECT_EQ(body(file(1)), text);
    EXPECT_EQ(noteTags(file(1)), file(1).tags);
    EXPECT_TRUE(file(1).tags.startsWith("sea"));
}

TEST_F(VaultSupplementTest, ARecordRemovedMeanwhileWritesNothing)
{
    VaultManager& store = open({harbour(1, {"harbour"})});
    const QString notePath = ws.path(file(1).markdownPath);
    // The note is deleted by hand, so its return would prove a write.
    QFile::remove(notePath);
    bool done = false;
    store.supplementAutoTagsAsync(file(1), [&] { done = true; });
    // The record vanishes before the event loop turns again, so the finished supplement finds no
    // record with id 1. The callback still has to come, or the wait below fails.
    store.setFiles({});
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(QFile::exists(notePath));
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
    EXPECT_TRUE(services->keywordWrites.isEmpty());
}

TEST_F(VaultSupplementTest, LocalTagsFollowTheExistingOnesThenTheModelsNewOnes)
{
    VaultManager& store = open({harbour(1, {"Trip"})});
    const AutoTagger::Analysis analysis = AutoTagger::analyze(file(1).physicalURL);
    ASSERT_FALSE(analysis.tags.isEmpty() || analysis.extractedText.isEmpty()) << "the analysis found no tag or no text in the document";
    const QStringList local = AutoTagger::uniqued(analysis.tags);
    // The model repeats a present tag in another case and adds one.
    server.on("POST", "/v1/chat/completions", terms({"trip", "Timetable"}));
    supplement(1);

    // The present tag leads, the local ones follow and "Timetable" ends the list. The model's
    // "trip" folds onto "Trip" and adds nothing.
    const QStringList expected = AutoTagger::uniqued(QStringList{"Trip"} + local + QStringList{"Timetable"});
    EXPECT_EQ(file(1).tags, expected);
    EXPECT_EQ(file(1).tagLanguages, VaultScanner::tagLanguages(expected, analysis.languageCode));
    EXPECT_EQ(noteTags(file(1)), expected);
    EXPECT_EQ(ws.catalog().files.value(0).tags, expected);
    EXPECT_TRUE(store.lexicon().resolve("Timetable").has_value());

    // What the model was asked: the file, its text and the merged local tags.
    ASSERT_EQ(server.requestCount(), 1);
    const QJsonArray messages = server.requests().first().json().value("messages").toArray();
    EXPECT_EQ(messages[0].toObject().value("content").toString(), VaultAsker::classifierPrompt());
    const QString user = messages[1].toObject().value("content").toString();
    // The line break at the end of both checks pins the whole line, so further tags after the
    // local ones would fail.
    EXPECT_TRUE(user.contains("filename: 3fa9c0d1_harbour.txt\n"));
    EXPECT_TRUE(user.contains("local_tags: " + AutoTagger::uniqued(QStringList{"Trip"} + local).join(", ") + "\n"));

    // Again: the list does not grow.
    supplement(1);
    EXPECT_EQ(file(1).tags, expected);
}

TEST_F(VaultSupplementTest, AModelFailureStillAppliesTheLocalTags)
{
    open({harbour(1, {"Trip"}, "My notes on the ferry.")});
    const AutoTagger::Analysis analysis = AutoTagger::analyze(file(1).physicalURL);
    ASSERT_FALSE(analysis.tags.isEmpty() || analysis.extractedText.isEmpty()) << "the analysis found no tag or no text in the document";
    server.on("POST", "/v1/chat/completions", Response::text("down", 500));
    supplement(1);
    EXPECT_EQ(file(1).tags, AutoTagger::uniqued(QStringList{"Trip"} + analysis.tags));
    EXPECT_EQ(body(file(1)), "My notes on the ferry.");
    // Only a lower bound is checked, so a client that tries again after the 500 passes too.
    EXPECT_GE(server.requestCount(), 1);
}

TEST_F(VaultSupplementTest, AnEditMadeWhileTheModelIsAskedSurvives)
{
    VaultManager& store = open({harbour(1, {"Trip"})});
    const AutoTagger::Analysis analysis = AutoTagger::analyze(file(1).physicalURL);
    ASSERT_FALSE(analysis.tags.isEmpty() || analysis.extractedText.isEmpty()) << "the analysis found no tag or no text in the document";
    QSemaphore answer;
    server.on("POST", "/v1/chat/completions", FakeModelServer::Handler([&](const FakeModelServer::Request&) {
                  // Holds the answer back until the test has made its edit. The wait is bounded,
                  // so a test that fails before the release does not block the handler for ever.
                  answer.tryAcquire(1, kPatienceMs);
                  return terms({"Timetable"});
              }));
    bool done = false;
    store.supplementAutoTagsAsync(file(1), [&] { done = true; });
    // The request carries the merged local tags, so its arrival shows that the analysis is over
    // and that "Trip" was still the record's tag when the question was put.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 1; }));

    // While the model thinks, the user replaces "Trip" by "Holiday".
    store.updateTags(file(1), {"Holiday"});
    answer.release();
    ASSERT_TRUE(spinUntil([&] { return done; }));

    const QStringList tags = file(1).tags;
    EXPECT_EQ(tags.value(0), "Holiday");
    EXPECT_FALSE(tags.contains("Trip"));
    EXPECT_TRUE(tags.contains("Timetable"));
    // The merge starts from the record's tags at completion, not from the copy passed in at the
    // start: "Holiday", then the local tags, then "Timetable".
    EXPECT_EQ(tags, AutoTagger::uniqued(QStringList{"Holiday"} + analysis.tags + QStringList{"Timetable"}));
}

}  // namespace
