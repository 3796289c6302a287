// The tag-summary export from the window state, against the loopback model server: its
// failures, the overview by the engine the user chose, and free names.
#include "WindowTesting.h"

#include "engines/AIServiceManager.h"
#include "l10n/L10n.h"

#include "../engines/Await.h"
#include "../engines/LocalEngine.h"
#include "ModelAddresses.h"

#include <QDir>

namespace {

// Decodes UTF-8, which matters here because one of the model's replies contains text outside
// ASCII.
QString u(const char* s) { return QString::fromUtf8(s); }

const QString kCloudChat = QStringLiteral("/v1/chat/completions");

// The engine type and the model settings live in shared objects that outlast a test. The engine is
// therefore set to cloud before and after each test, or the local one could carry over to the
// next.
class SummaryExportTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        AIServiceManager::shared().setEngineTypeRaw(u("cloud"));
        vault->setFiles({record(1, {u("cat")}), record(2, {u("cat"), u("dog")})});
        makeState();
        state->setSelectedTagNames({u("cat")});
    }
    void TearDown() override
    {
        AIServiceManager::shared().setEngineTypeRaw(u("cloud"));
        WindowTest::TearDown();
    }
    // The cloud half pointed at `cloud`, the local half at `local`.
    void configure(const FakeModelServer& cloud, const FakeModelServer* local = nullptr)
    {
        // The local fields are filled in just for a test that passes a second server; the others
        // run with the cloud half alone.
        LLMSettings s = settingsFor(cloudBase(cloud));
        if (local) {
            s.localBaseURL = loopbackBase(*local);
            s.localChatRuntime = u("openai");
            s.localChatModel = u("qwen3:8b");
        }
        LLMSettingsStore::shared().setSettings(s);
    }
    // The export goes on after exportTagSummary() returns, and its result is read once
    // exportingSummary() is false. A failed ASSERT leaves this helper but not the test, so the
    // tests check lastExport() before they dereference it.
    void exportNow()
    {
        state->exportTagSummary();
        ASSERT_TRUE(spinUntil([&] { return !state->exportingSummary(); }));
    }
    // Gives an empty text when there was no export, so a contains() check fails instead of reading
    // an empty optional.
    QString written() const
    {
        return state->lastExport() ? QString::fromUtf8(Fixtures::readFile(state->lastExport()->url)) : QString();
    }
    QStringList summaries() const { return QDir(root() + u("/summaries")).entryList(QDir::Files, QDir::Name); }

    FakeModelServer cloud;
};

// configure() is not called here. The export still succeeds with both cat files and sets no error:
// a missing model costs the overview, not the summary.
TEST_F(SummaryExportTest, WithoutAModelTheInventoryIsWrittenAlone)
{
    exportNow();
    ASSERT_TRUE(state->lastExport());
    EXPECT_FALSE(state->lastExport()->usedModel);
    EXPECT_EQ(state->lastExport()->fileCount, 2);
    EXPECT_TRUE(state->lastExport()->relativePath.startsWith(u("summaries/cat_"))) << state->lastExport()->relativePath.toStdString();
    EXPECT_TRUE(state->lastExport()->url.endsWith(state->lastExport()->relativePath));
    EXPECT_EQ(state->exportError(), std::nullopt);
    EXPECT_EQ(cloud.requestCount(), 0);
}

// A model that fails does not make the export fail. The second file is still written, with
// usedModel false and a notice inside it in place of the overview.
TEST_F(SummaryExportTest, TheModelsOverviewOrItsFailureNotice)
{
    configure(cloud);
    cloud.on("POST", kCloudChat, chatReply(u("## 综述\nCats everywhere.")));
    exportNow();
    ASSERT_TRUE(state->lastExport());
    EXPECT_TRUE(state->lastExport()->usedModel);
    EXPECT_TRUE(written().contains(u("Cats everywhere.")));
    EXPECT_EQ(cloud.requests(kCloudChat).size(), 1);

    // Two exports in one minute: the second takes the next free name.
    cloud.reset();
    cloud.on("POST", kCloudChat, FakeModelServer::Response::json(QJsonObject{{u("error"), u("the vendor is down")}}, 400));
    exportNow();
    ASSERT_TRUE(state->lastExport());
    EXPECT_FALSE(state->lastExport()->usedModel);
    // The message is built with an empty reason and cut at its colon, so the check looks for the
    // fixed words and does not depend on the reason the server gave.
    const QString notice = L10n::t(u("export.modelFailed"), {QString()}, AppLanguage::en);
    EXPECT_TRUE(written().contains(notice.left(notice.indexOf(QLatin1Char(':'))))) << written().left(600).toStdString();
    EXPECT_EQ(summaries().size(), 2) << summaries().join(u' ').toStdString();
}

// The cloud server is configured as well, so its count of 0 comes from the chosen engine and not
// from a missing address.
TEST_F(SummaryExportTest, UnderTheLocalEngineNothingGoesToTheCloud)
{
    FakeModelServer local;
    configure(cloud, &local);
    AIServiceManager::shared().setEngineTypeRaw(u("local"));
    // Both chat paths are answered, so the test does not depend on which one the local engine
    // calls. For the same reason the count below is at least 1 and not an exact number.
    local.on("POST", u("/v1/chat/completions"), chatReply(u("A local overview.")));
    local.on("POST", u("/api/chat"), nativeReply(u("A local overview.")));
    exportNow();
    ASSERT_TRUE(state->lastExport());
    EXPECT_TRUE(state->lastExport()->usedModel);
    EXPECT_TRUE(written().contains(u("A local overview.")));
    EXPECT_GE(local.requestCount(), 1);
    EXPECT_EQ(cloud.requestCount(), 0);

    // A local engine that fails leaves the inventory alone; still nothing for the cloud.
    local.reset();
    local.setFallback(FakeModelServer::Response::text("down", 500));
    exportNow();
    ASSERT_TRUE(state->lastExport());
    EXPECT_FALSE(state->lastExport()->usedModel);
    EXPECT_FALSE(written().contains(u("Model summary failed")));
    EXPECT_EQ(cloud.requestCount(), 0);
}

TEST_F(SummaryExportTest, AFailureKeepsTheLastSummaryAndTellsWhy)
{
    exportNow();
    // A copy from before the failures, to compare with after each of them.
    const std::optional<SummaryExportResult> first = state->lastExport();
    ASSERT_TRUE(first);

    const struct {
        QStringList tags;
        const char* key;
    } cases[] = {{{u("  "), u("\n")}, "export.needTags"}, {{u("bird")}, "export.needFiles"}};
    // Blank names count as no tags at all, while bird is a proper name that no file carries, so
    // the two rows stop for different reasons and give different messages.
    for (const auto& c : cases) {
        state->setSelectedTagNames(c.tags);
        exportNow();
        EXPECT_EQ(state->exportError(), L10n::t(QString::fromLatin1(c.key), AppLanguage::en)) << c.key;
        EXPECT_EQ(state->lastExport(), first);
    }
    // The next start clears the failure.
    state->setSelectedTagNames({u("cat")});
    // exportNow() would wait for the end. The old error has to be gone as soon as the new export
    // has started, so it is checked before the wait.
    state->exportTagSummary();
    EXPECT_EQ(state->exportError(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !state->exportingSummary(); }));
    // One file comes from the first export and one from this last one, so the two failed attempts
    // wrote nothing.
    EXPECT_EQ(summaries().size(), 2);
}

}  // namespace
