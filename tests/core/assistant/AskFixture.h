/*
 * Puts one question at a time through VaultAsker against a fake model server and lets a test read
 * back what that server was sent. Both engines' settings point at the same server, ask() waits for
 * the outcome, and the message helpers pick prompts out of the recorded requests by path and
 * position.
 */
#pragma once

#include "assistant/ChatTurn.h"
#include "assistant/SemanticRetriever.h"
#include "assistant/VaultAsker.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/AIServiceManager.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "tagging/PlivetLexicon.h"

#include "../engines/LocalEngine.h"
#include "MemoryFixture.h"

#include <QJsonArray>
#include <QJsonObject>

// The question road against the fake server: the cloud vendor at its cloud-looking address, the
// local server at loopback, a workspace on disk, and semantic scoring off so every request the
// server sees is a chat request.
class AskTest : public LocalEngineTest {
protected:
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        WorkplaceMemory::clearCaches();
        // This flag and the memory caches outlive a single test, so TearDown puts them back.
        SemanticRetriever::disabledForSession = true;
        configure(loopbackBase(server));
        AIServiceManager::shared().setEngineTypeRaw(QStringLiteral("cloud"));
        cloud = settingsFor(cloudBase(server));
    }
    void TearDown() override
    {
        SemanticRetriever::disabledForSession = false;
        WorkplaceMemory::clearCaches();
        LocalEngineTest::TearDown();
    }

    // Call this after SetUp, which selects the cloud engine.
    void useLocal() { AIServiceManager::shared().setEngineTypeRaw(QStringLiteral("local")); }

    AskResult ask(const QString& question, const QList<VaultFile>& focus = {}, const QList<ChatTurn>& history = {},
                  VaultAsker::TextSink onDelta = {}, CancelToken cancel = CancelToken::none())
    {
        // The lexicon is copied for each question, so a test can go on changing its own.
        auto settled = run(VaultAsker::ask(question, ws.files(), ws.root(), AppLanguage::en, cloud,
                                           std::make_shared<const PlivetLexicon>(lexicon), focus, history, false,
                                           std::move(onDelta), {}, std::move(cancel)));
        EXPECT_FALSE(settled.error) << "ask threw";
        // A throw is recorded as a failure, but the test goes on with an empty result.
        return settled.value.value_or(AskResult{});
    }

    // The messages of the n-th request to a path.
    QJsonArray messagesOf(const QString& path, int n = 0) const
    {
        // A request that was never made yields an empty list, and the two helpers below then
        // return an empty string.
        return server.requests(path).value(n).json().value(QStringLiteral("messages")).toArray();
    }
    QString lastUserMessage(const QString& path, int n = 0) const
    {
        const QJsonArray m = messagesOf(path, n);
        return m.isEmpty() ? QString() : m.last().toObject().value(QStringLiteral("content")).toString();
    }
    QString systemMessage(const QString& path, int n = 0) const
    {
        const QJsonArray m = messagesOf(path, n);
        return m.isEmpty() ? QString() : m.first().toObject().value(QStringLiteral("content")).toString();
    }

    FakeModelServer server;
    MemoryFixture ws{home.file(QStringLiteral("ws"))};
    PlivetLexicon lexicon;
    LLMSettings cloud;
};

inline const QString kCloudChat = QStringLiteral("/v1/chat/completions");
inline const QString kNativeChat = QStringLiteral("/api/chat");
