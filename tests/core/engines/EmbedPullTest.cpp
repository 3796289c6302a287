/*
 * Checks the download of the recommended embedding model, from its small rules up to whole pulls
 * through LocalEngineModel. The first tests cover the derived address, the parsing of progress
 * lines and the installed check. The fixture tests save a base address and a model name, let the
 * fake server stream lines, and then read the model's state and the stored defaults. A pull shows
 * its progress while it runs, clears it at the end, and leaves either an error or a refreshed
 * model list.
 */
#include "engines/EmbedPull.h"

#include "engines/LocalEngineModel.h"
#include "engines/LocalOnlyViolation.h"
#include "foundation/Defaults.h"
#include "l10n/L10n.h"

#include "LocalEngine.h"
#include "QtPrinters.h"

#include <QNetworkProxy>
#include <QTest>

#include <memory>

namespace {

using Response = FakeModelServer::Response;

// One progress line without a line break, so it can be given to readLine directly or be streamed
// by the server.
QByteArray progress(qint64 completed, qint64 total)
{
    return QByteArray("{\"status\":\"pulling abc\",\"digest\":\"sha256:abc\",\"total\":") + QByteArray::number(total) +
           ",\"completed\":" + QByteArray::number(completed) + "}";
}

TEST(EmbedPull, TheNativeAddressDropsOneTrailingV1)
{
    // Spaces and slashes at the end go first, then one "/v1" at most: "/v1/v1" keeps its first
    // part. "/xv1" stays whole because the slash belongs to the suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:11434/v1", "http://127.0.0.1:11434/api/pull"},
        {"http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434/api/pull"},
        {" http://127.0.0.1:11434/v1// \n", "http://127.0.0.1:11434/api/pull"},
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434/api/pull"},
        {"http://host/v1/v1", "http://host/v1/api/pull"},
        {"http://host/v1/api", "http://host/v1/api/api/pull"},
        {"http://host/xv1", "http://host/xv1/api/pull"},
    };
    for (const auto& [base, expected] : cases) EXPECT_EQ(EmbedPull::address(base), expected) << base;
}

TEST(EmbedPull, ProgressLines)
{
    using Line = EmbedPull::Line;
    // Keeps two results apart: a Line with nothing in it was valid JSON without news, while
    // nullopt means the text was no JSON object.
    const auto line = [](std::optional<QString> error, std::optional<double> p, bool success) {
        return std::optional<Line>(Line{std::move(error), p, success});
    };
    // The fraction is completed / total: 50 / 200 gives 0.25, and 300 / 200 is capped at 1.0. A
    // total of 0 or one given as text gives no progress. "success" must match in case, and an
    // error must be a string. The invalid UTF-8 byte makes the last line unreadable.
    const std::pair<QByteArray, std::optional<Line>> cases[] = {
        {"{\"status\":\"pulling manifest\"}", line(std::nullopt, std::nullopt, false)},
        {progress(50, 200), line(std::nullopt, 0.25, false)},
        {progress(300, 200), line(std::nullopt, 1.0, false)},
        {progress(10, 0), line(std::nullopt, std::nullopt, false)},
        {"{\"total\":\"200\",\"completed\":50}", line(std::nullopt, std::nullopt, false)},
        {"{\"total\":200,\"completed\":200,\"status\":\"success\"}", line(std::nullopt, 1.0, true)},
        {"{\"status\":\"Success\"}", line(std::nullopt, std::nullopt, false)},
        {"{\"error\":\"pull model manifest: file does not exist\"}",
         line("pull model manifest: file does not exist", std::nullopt, false)},
        {"{\"error\":42}", line(std::nullopt, std::nullopt, false)},
        {"[1,2]", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {"{\"status\":\"\xff\"}", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(EmbedPull::readLine(text), expected) << text.toStdString();
}

TEST(EmbedPull, InstalledMeansACaseSensitivePrefix)
{
    EXPECT_TRUE(EmbedPull::isInstalled({"qwen3", "bge-m3:latest"}));
    EXPECT_FALSE(EmbedPull::isInstalled({}));
    // The name has to start the id, so a namespace in front of it does not count.
    EXPECT_FALSE(EmbedPull::isInstalled({"BGE-M3:latest", "library/bge-m3"}));
}

class EmbedPullTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        model = LocalEngineModel::create(AppLanguage::en);
        // The stored name starts as a different model, so a test can see whether a pull replaced
        // it.
        useEmbedModel("nomic-embed-text");
        setBase(server.url("/v1"));
        server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b"}));
    }
    void TearDown() override
    {
        // The application proxy is global to the process. TearDown also runs after a failed
        // assertion, so the proxy cannot reach the next test.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        LocalEngineTest::TearDown();
    }

    static void setBase(const QString& base)
    {
        // Loads, changes one field and saves, so that the other settings stay as they are.
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.localBaseURL = base;
        LLMSettingsStore::shared().save(s);
    }
    static void useEmbedModel(const QString& name)
    {
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.localEmbedModel = name;
        LLMSettingsStore::shared().save(s);
    }
    // Reads the defaults directly, past the settings store. The marker tells a missing key from a
    // stored empty string.
    static QString storedEmbedModel() { return Defaults::shared().string("plivet.local.embedModel").value_or("<absent>"); }

    // Runs a pull and records every progress the state showed.
    QList<double> pull()
    {
        QList<double> seen;
        // The signal also fires for other state changes, so a value equal to the last one is
        // skipped. The lambda refers to a local list and must be disconnected before pull()
        // returns.
        QObject::connect(model.get(), &LocalEngineModel::changed, model.get(), [this, &seen] {
            const auto p = model->state().embedPullProgress;
            if (p && (seen.isEmpty() || seen.last() != *p)) seen.append(*p);
        });
        QCoro::waitFor(model->pullRecommendedEmbed());
        QObject::disconnect(model.get(), &LocalEngineModel::changed, model.get(), nullptr);
        return seen;
    }

    FakeModelServer server;
    std::shared_ptr<LocalEngineModel> model;
};

TEST_F(EmbedPullTest, PullsFollowsTheProgressAndSavesTheModel)
{
    // The error line after success must not be read; otherwise the pull would end with an error.
    server.on("POST", "/api/pull",
              Response::lines({"{\"status\":\"pulling manifest\"}", progress(0, 1000), progress(500, 1000),
                               progress(1000, 1000), progress(20, 40), "{\"status\":\"verifying sha256 digest\"}",
                               "{\"status\":\"success\"}", "{\"error\":\"never read\"}"},
                              10));
    const QList<double> seen = pull();

    const QList<FakeModelServer::Request> posts = server.requests("/api/pull");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, "{\"model\":\"bge-m3\"}");
    EXPECT_EQ(posts[0].header("content-type"), "application/json");
    EXPECT_FALSE(posts[0].headers.contains("authorization"));

    // Each layer starts the bar again; nothing is summed.
    EXPECT_EQ(seen, (QList<double>{0.0, 0.5, 1.0, 0.5}));
    EXPECT_FALSE(model->state().embedPullProgress);
    EXPECT_FALSE(model->state().embedPullError);
    EXPECT_EQ(storedEmbedModel(), "bge-m3:latest");
    EXPECT_EQ(model->state().localModels, (QStringList{"bge-m3:latest", "qwen2.5:7b"}));
    EXPECT_EQ(model->recommendRow(), LocalEngineModel::RecommendRow::installed);
}

TEST_F(EmbedPullTest, HowAPullEnds)
{
    // Just over the limit of 1 MiB for one line. The success line that follows it in its case must
    // not rescue the pull.
    QByteArray tooLong = "{\"status\":\"" + QByteArray(1024 * 1024 + 10, 'x') + "\"}";
    Response dropped;
    dropped.dropConnection = true;
    struct Case {
        const char* what;
        QString embedModel;
        Response reply;
        std::optional<QString> error;  // "*": any text
        QString saved;
        bool listRefreshed;
    };
    // On success, a stored name that already means this model is kept with its tag. A stream that
    // ends without success sets no error and still refreshes the list, but leaves the stored name
    // alone. Each failure keeps the name and skips the refresh.
    const Case cases[] = {
        {"success keeps the default name", "bge-m3", Response::lines({"{\"status\":\"success\"}"}), std::nullopt,
         "bge-m3", true},
        {"success keeps another tag", "bge-m3:567m", Response::lines({"{\"status\":\"success\"}"}), std::nullopt,
         "bge-m3:567m", true},
        {"a stream without success is no failure", "nomic-embed-text", Response::lines({progress(1, 2)}), std::nullopt,
         "nomic-embed-text", true},
        {"an error line", "nomic-embed-text",
         Response::lines({progress(1, 2), "{\"error\":\"no space left on device\"}", "{\"status\":\"success\"}"}),
         "no space left on device", "nomic-embed-text", false},
        {"an error status", "nomic-embed-text", Response::text("nope", 404), "HTTP 404", "nomic-embed-text", false},
        {"a line past 1 MiB", "nomic-embed-text", Response::lines({tooLong, "{\"status\":\"success\"}"}),
         L10n::t("llm.err.badReply", AppLanguage::en), "nomic-embed-text", false},
        {"a broken connection", "nomic-embed-text", dropped, "*", "nomic-embed-text", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reset();
        server.on("GET", "/v1/models", modelList({"qwen2.5:7b"}));
        server.on("POST", "/api/pull", c.reply);
        useEmbedModel(c.embedModel);
        // A new model for each case, so that localModelsProbed and the error do not carry over
        // from the case before.
        model = LocalEngineModel::create(AppLanguage::en);
        QCoro::waitFor(model->pullRecommendedEmbed());
        EXPECT_FALSE(model->state().embedPullProgress);
        if (c.error && *c.error == "*") {
            ASSERT_TRUE(model->state().embedPullError);
            EXPECT_FALSE(model->state().embedPullError->isEmpty());
        } else {
            EXPECT_EQ(model->state().embedPullError, c.error);
        }
        EXPECT_EQ(storedEmbedModel(), c.saved);
        EXPECT_EQ(model->state().localModelsProbed, c.listRefreshed);
        EXPECT_EQ(server.requests("/v1/models").size(), c.listRefreshed ? 1 : 0);
    }

    // A new pull clears the last error before it starts.
    server.reset();
    server.on("POST", "/api/pull", Response::lines({"{\"status\":\"success\"}"}));
    // Uses the model of the last case, whose broken connection left an error in its state.
    QCoro::waitFor(model->pullRecommendedEmbed());
    EXPECT_FALSE(model->state().embedPullError);
}

TEST_F(EmbedPullTest, AnAddressThatIsNoURLSendsNothing)
{
    setBase(" localhost:11434/v1/ ");
    QCoro::waitFor(model->pullRecommendedEmbed());
    // The text shows the derived address, after trimming and the change of suffix, and not what
    // the user typed.
    EXPECT_EQ(model->state().embedPullError, "bad URL: localhost:11434/api/pull");
    EXPECT_FALSE(model->state().embedPullProgress);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(EmbedPullTest, OnlyLocalAddressesAreAskedEvenThroughAProxy)
{
    // The fake server stands for a proxy that would carry the request anywhere.
    server.on("POST", "http://10.1.2.3:11434/api/pull", Response::lines({"{\"status\":\"success\"}"}));
    // An HTTP proxy receives the full URL as the request target, which is why the route above is
    // registered with host and port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", server.port()));

    setBase("http://203.0.113.7:11434/v1");
    QCoro::waitFor(model->pullRecommendedEmbed());
    EXPECT_EQ(model->state().embedPullError,
              LocalOnlyViolation::remoteHost("203.0.113.7").localizedDescription(AppLanguage::en));
    // The host is checked before anything is sent, so not even the proxy sees the request.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(storedEmbedModel(), "nomic-embed-text");

    // An address in the private 10.x range counts as local and is let through, here by way of the
    // proxy.
    setBase("http://10.1.2.3:11434/v1");
    QCoro::waitFor(model->pullRecommendedEmbed());
    ASSERT_EQ(server.requests("http://10.1.2.3:11434/api/pull").size(), 1);
    EXPECT_FALSE(model->state().embedPullError);
    EXPECT_EQ(storedEmbedModel(), "bge-m3:latest");
}

TEST_F(EmbedPullTest, AStartedPullKeepsTheModelAliveAndSaves)
{
    // The pause between the lines keeps the pull running while the test drops its pointer.
    server.on("POST", "/api/pull", Response::lines({progress(1, 4), progress(2, 4), "{\"status\":\"success\"}"}, 100));
    model->startPull();
    // A weak pointer watches the model without keeping it alive, so after the reset only the
    // running pull can hold it.
    std::weak_ptr<LocalEngineModel> alive = model;
    model.reset();
    EXPECT_FALSE(alive.expired());
    // Waiting runs the event loop, which the pull needs to finish. The model is then released,
    // with the new name already saved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.expired(); }, 5000));
    EXPECT_EQ(storedEmbedModel(), "bge-m3:latest");
}

}  // namespace
