/*
 * Checks the summary of a selection from the request it sends to what it returns or throws. Notes
 * are written to a workspace and loaded, summarizeSelection runs against a fake chat server, and
 * the assertions read the logged requests back by index, 0 being the first call of a test. The
 * expected context is packed again with WorkplaceMemory::pack, so the tests pin the budget and
 * arguments used and not the packed wording.
 */
#include "AskFixture.h"

namespace {

using Response = FakeModelServer::Response;
using SelectionSummaryTest = AskTest;

// The context of a summary request: between "Context:\n" and the task line.
QString contextOf(const QString& user)
{
    // The marker is 11 characters long: two line breaks, the eight of "Context:" and one more
    // break. The end is searched from the back, so a note that contains the task marker itself
    // does not cut the context short.
    const qsizetype start = user.indexOf("\n\nContext:\n") + 11;
    return user.mid(start, user.lastIndexOf("\n\nTask: ") - start);
}

TEST_F(SelectionSummaryTest, PromptScopeAndLanguage)
{
    // The ids 1 to 5 and 10 to 16 do not overlap; together they give the 12 files and 5 photos of
    // the prompt.
    for (int i = 0; i < 5; ++i) ws.picture(i + 1, QStringLiteral("p%1.jpg").arg(i), {"trip"}, "A picture.", "", "", "");
    for (int i = 0; i < 7; ++i) ws.document(i + 10, QStringLiteral("d%1.txt").arg(i), {"trip"}, "A document.");
    const QList<WorkplaceMemory::Entry> notes = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    server.on("POST", kCloudChat, chatReply("## 综述\nText"));

    // No file carries "2024", yet all 12 count: the tags are quoted in the prompt and do not
    // filter the files.
    const auto r = run(VaultAsker::summarizeSelection({"trip", "2024"}, ws.files(), notes, AppLanguage::en, cloud,
                                                      std::make_shared<const PlivetLexicon>(lexicon)));
    EXPECT_EQ(r.value, "## 综述\nText");
    const QJsonObject body = server.requests(kCloudChat).first().json();
    EXPECT_EQ(body.value("max_tokens"), QJsonValue(1600));
    EXPECT_EQ(systemMessage(kCloudChat), VaultAsker::summarySystemPrompt(AppLanguage::en));
    EXPECT_TRUE(systemMessage(kCloudChat).endsWith("\n\n【语言】用 en 书写。"));
    EXPECT_EQ(systemMessage(kCloudChat).split('\n').size(), 12);
    const QString user = lastUserMessage(kCloudChat);
    EXPECT_TRUE(user.startsWith("Selected tags: trip, 2024\nCurrent scope: 12 files, 5 photos among them.\n"
                                "Read 12 workplace notes and selected the 12 most relevant.\n\nContext:\n"))
        << user.left(300).toStdString();
    EXPECT_TRUE(user.endsWith("\n\nTask: 归纳这些文件，写成上面要求的 Markdown。"));
    // With a lexicon passed in, the context has to be packed with the same one; the later tests
    // pass nullptr on both sides.
    EXPECT_EQ(contextOf(user), WorkplaceMemory::pack(notes, 14000, std::nullopt, {}, &lexicon));

    // Without tags the label stays, with nothing after its space. The statistics line follows the
    // language given, while the instructions still open in Chinese and only their last line names
    // the language.
    run(VaultAsker::summarizeSelection({}, ws.files(), notes, AppLanguage::ko, cloud, nullptr));
    EXPECT_TRUE(lastUserMessage(kCloudChat, 1).startsWith("Selected tags: \n" + L10n::t("ask.stats", {"12", "5"}, AppLanguage::ko)));
    EXPECT_TRUE(systemMessage(kCloudChat, 1).endsWith("【语言】用 ko 书写。"));
    EXPECT_TRUE(systemMessage(kCloudChat, 1).startsWith("你是 Plivet 本地 Vault 的调度器"));
}

TEST_F(SelectionSummaryTest, ShrinksThreeTimesOnTooLargeThenThrows)
{
    for (int i = 0; i < 6; ++i) {
        QStringList paragraphs;
        // Six notes of 20 * 400 letters hold 48,000 characters, well over the first budget of
        // 14,000, so every one of the three budgets really cuts.
        for (int p = 0; p < 20; ++p) paragraphs.append(QString(400, QChar(u'a' + i)));
        ws.document(i + 1, QStringLiteral("d%1.txt").arg(i), {}, paragraphs.join("\n\n"));
    }
    const QList<WorkplaceMemory::Entry> notes = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    server.on("POST", kCloudChat, Response::text("payload too large", 413));
    const auto r = run(VaultAsker::summarizeSelection({"t"}, ws.files(), notes, AppLanguage::en, cloud, nullptr));
    const auto error = asLLMError(r.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LLMError::Kind::http);
    EXPECT_EQ(error->status(), 413);
    // The third refusal ends the retries and is the error the caller gets.
    ASSERT_EQ(server.requests(kCloudChat).size(), 3);
    const int budgets[] = {14000, 5000, 2500};
    for (int i = 0; i < 3; ++i) {
        const QString context = contextOf(lastUserMessage(kCloudChat, i));
        // Each attempt packs the full notes again at a smaller budget; it does not trim the
        // context sent before.
        EXPECT_EQ(context, WorkplaceMemory::pack(notes, budgets[i], std::nullopt, {}, nullptr)) << i;
        EXPECT_LE(Text::graphemeCount(context), budgets[i]);
    }
}

TEST_F(SelectionSummaryTest, AMissingModelIsCorrectedOnceAtTheFullContext)
{
    ws.document(1, "d.txt", {}, "A document.");
    const QList<WorkplaceMemory::Entry> notes = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    // The caller's settings name a model the server does not list, so the first call gets 404 and
    // the one listed model is the only replacement.
    cloud.model = "gone-model";
    server.on("GET", "/v1/models", modelList({"gpt-4o-mini"}));
    server.on("POST", kCloudChat, [](const FakeModelServer::Request& r) {
        return r.json().value("model") == QJsonValue("gone-model")
                   ? Response::json(QJsonObject{{"error", QJsonObject{{"code", "model_not_found"}}}}, 404)
                   : chatReply("Summary.");
    });
    // Read before the first call, since a successful correction changes the stored model.
    const QString before = LLMSettingsStore::shared().settings().model;
    const auto r = run(VaultAsker::summarizeSelection({"t"}, ws.files(), notes, AppLanguage::en, cloud, nullptr));
    EXPECT_EQ(r.value, "Summary.");
    ASSERT_EQ(server.requests(kCloudChat).size(), 2);
    // A missing model says nothing about size, so the second call repeats the same context instead
    // of shrinking it.
    EXPECT_EQ(lastUserMessage(kCloudChat, 1), lastUserMessage(kCloudChat, 0));
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, "gpt-4o-mini");

    // A corrected call that fails is thrown and nothing is saved.
    LLMSettingsStore::resetShared();
    server.reset();
    server.on("GET", "/v1/models", modelList({"gpt-4o-mini"}));
    server.on("POST", kCloudChat, [](const FakeModelServer::Request& r) {
        return r.json().value("model") == QJsonValue("gone-model")
                   ? Response::json(QJsonObject{{"error", QJsonObject{{"code", "model_not_found"}}}}, 404)
                   : Response::text("down", 500);
    });
    const auto failed = run(VaultAsker::summarizeSelection({"t"}, ws.files(), notes, AppLanguage::en, cloud, nullptr));
    ASSERT_TRUE(asLLMError(failed.error));
    // The error is that of the corrected call, 500, and not the 404 that led to it.
    EXPECT_EQ(asLLMError(failed.error)->kind(), LLMError::Kind::serverError);
    EXPECT_EQ(server.requests(kCloudChat).size(), 2);
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, before);
}

}  // namespace
