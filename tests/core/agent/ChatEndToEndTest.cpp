// The chat over the real question road: the local engine's stream from the fake server.
#include "../assistant/AskFixture.h"

#include "agent/ChatController.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

class ChatEndToEndTest : public AskTest {};

TEST_F(ChatEndToEndTest, AStopAfterTheFirstPieceKeepsItAndEndsTheQuestion)
{
    ws.document(1, "budget.txt", {"budget"}, "The budget is 1200 euros.");
    useLocal();
    // The four lines come 150 ms apart, which leaves room for the stop between the first piece and
    // the second.
    server.on("POST", kNativeChat,
              FakeModelServer::Response::lines(
                  {streamLine("The budget"), streamLine(" is"), streamLine(" 1200."), streamLine("", {}, true)}, 150));
    // The chat reads the shared settings: the cloud half points at the fake server too.
    LLMSettings settings = LLMSettingsStore::shared().settings();
    settings.baseURL = cloud.baseURL;
    settings.apiKey = cloud.apiKey;
    LLMSettingsStore::shared().setSettings(settings);
    VaultManager vault(ws.root());
    vault.setFiles(ws.files());
    LanguageStore language;
    // The real askVault stands where the other chat tests put a script, so the stop has to travel
    // down to the network stream.
    ChatController chat({vault, language, LLMSettingsStore::shared(), {}, AskRequests::askVault, nullptr, nullptr,
                         nullptr, {}});
    // Stops from inside the change signal, as soon as the first piece is the whole text. The test
    // of stopRequested keeps further history changes from asking again.
    QObject::connect(&chat, &ChatController::chatHistoryChanged, &chat, [&chat] {
        if (chat.asking() && !chat.stopRequested() && chat.chatHistory().last().content == "The budget")
            chat.stopAsking();
    });
    chat.sendChat(QStringLiteral("what about the budget"));
    ASSERT_TRUE(chat.asking());
    // Pieces arrive through the event loop, so the test has to turn it; the deadline keeps a lost
    // answer from hanging the run.
    QDeadlineTimer deadline(15000);
    while (chat.asking() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(chat.asking());
    ASSERT_EQ(chat.chatHistory().size(), 2);
    EXPECT_EQ(chat.chatHistory()[1].content, "The budget(Stopped manually)");
    EXPECT_EQ(chat.chatStage(), ChatStage::idle);
    EXPECT_TRUE(chat.pendingActions().isEmpty());
    // The stopped question was not sent a second time.
    EXPECT_EQ(server.requests(kNativeChat).size(), 1);
    QFile file(*chat.sessionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("The budget(Stopped manually)"), 1);
}

}  // namespace
