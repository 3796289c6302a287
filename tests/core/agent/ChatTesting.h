#pragma once

// A chat controller over a real workspace store, real session files and settings in a temporary
// home, asking through a scripted question road: each question plays its steps (pieces of answer
// or thinking, and waits the test releases) and then returns its result.
#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "agent/AgentExecutor.h"
#include "agent/ChatController.h"
#include "agent/FileLauncher.h"
#include "assistant/ChatStore.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace ChatTesting {

struct Step {
    enum Kind { delta, think, wait } kind;
    QString text;
};
inline Step piece(const QString& text) { return {Step::delta, text}; }
inline Step thought(const QString& text) { return {Step::think, text}; }
inline Step hold() { return {Step::wait, {}}; }

// One question the road received.
struct Call {
    AskRequest request;
    CancelToken token;
    QList<Step> steps;
    AskResult result;
    int released = 0;  // waits passed so far may be this many
    bool done = false;
};

struct ScriptedRoad {
    // The script of the next question; the default streams "Hel", waits, and answers "Hello".
    QList<Step> nextSteps{piece(QStringLiteral("Hel")), hold()};
    AskResult nextResult = [] {
        AskResult r;
        r.answer = QStringLiteral("Hello");
        return r;
    }();
    // When set, a question ends its waits early once stopped (as the real road does) but still
    // returns its whole result, so the chat alone must drop it.
    bool endsOnStop = true;
    QList<std::shared_ptr<Call>> calls;
};

inline QCoro::Task<AskResult> play(std::shared_ptr<ScriptedRoad> road, std::shared_ptr<Call> call)
{
    int waits = 0;
    for (const Step& step : call->steps) {
        if (step.kind == Step::wait) {
            ++waits;
            while (call->released < waits && !(road->endsOnStop && call->token.isCancelled())) {
                QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(2));
                co_await tick;
            }
            continue;
        }
        const AskRequest::TextSink& sink = step.kind == Step::delta ? call->request.onDelta : call->request.onThink;
        if (!sink) continue;
        QCoro::Task<void> applied = sink(step.text);
        co_await applied;
    }
    call->done = true;
    co_return call->result;
}

inline AskFunction scripted(std::shared_ptr<ScriptedRoad> road)
{
    return [road](AskRequest request, CancelToken token) {
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        call->token = std::move(token);
        call->steps = road->nextSteps;
        call->result = road->nextResult;
        road->calls.append(call);
        return play(road, call);
    };
}

// Runs the event loop until `done` holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The file launcher of a desktop that opens everything and records what it opened.
struct RecordingLauncher : FileLauncher {
    QStringList opened;
    bool open(const QString& path) override
    {
        opened.append(path);
        return true;
    }
    QCoro::Task<> reveal(QString path) override
    {
        opened.append(QStringLiteral("reveal ") + path);
        co_return;
    }
};

}  // namespace ChatTesting

class ChatTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        LLMSettingsStore::resetShared();
        AIServiceManager::shared().setEngineTypeRaw(QStringLiteral("cloud"));
        QDir().mkpath(root());
        vault = std::make_unique<VaultManager>(root());
        language = std::make_unique<LanguageStore>();
        executor = std::make_unique<AgentExecutor>(AgentExecutor::Parts{&launcher, nullptr, nullptr, nullptr, {}});
    }
    void TearDown() override
    {
        chat.reset();
        LLMSettingsStore::resetShared();
    }

    ChatController& makeChat()
    {
        ChatContext context;
        context.selectedTagNames = [this] { return selectedTags; };
        context.visibleFiles = [this] { return visible; };
        context.compareFiles = [this] { return compared; };
        context.focusFilesForAsk = [this] { return compared; };
        context.clearCompare = [this] { compared.clear(); };
        chat = std::make_unique<ChatController>(ChatController::Parts{
            *vault, *language, LLMSettingsStore::shared(), context, ChatTesting::scripted(road), executor.get(),
            nullptr, nullptr, {}});
        return *chat;
    }

    QString root() const { return home.file(QStringLiteral("Workspace")); }
    // A session file in "research" as the store writes it, with `turns` turns, last changed at
    // `modified`.
    QString storedSession(const QString& name, const QString& title, int turns, const QDateTime& modified) const
    {
        const QString file = root() + "/research/" + name + ".md";
        // Without a title and turns the file is empty: a title line is read back even when blank.
        QByteArray text = title.isEmpty() && turns == 0 ? QByteArray()
                                                        : "# " + title.toUtf8() + "\n\n> 2024-03-01 14:00:00\n";
        for (int i = 0; i < turns; ++i) {
            const ChatTurn t = ChatTurn::make(i % 2 ? ChatRole::assistant : ChatRole::user,
                                              QStringLiteral("turn %1").arg(i), AppLanguage::en,
                                              QDateTime(QDate(2024, 3, 1), QTime(14, i)));
            text += ChatStore::render(t, AppLanguage::en).toUtf8();
        }
        EXPECT_TRUE(Fixtures::writeFile(file, text));
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(modified, QFileDevice::FileModificationTime);
        return file;
    }
    QString storedSession(const QString& name, const QString& title, int turns, int minutesAgo) const
    {
        return storedSession(name, title, turns, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The last question's road call, once it has been made.
    ChatTesting::Call& lastCall() { return *road->calls.last(); }
    void release(ChatTesting::Call& call) { ++call.released; }

    std::shared_ptr<ChatTesting::ScriptedRoad> road = std::make_shared<ChatTesting::ScriptedRoad>();
    std::unique_ptr<VaultManager> vault;
    std::unique_ptr<LanguageStore> language;
    ChatTesting::RecordingLauncher launcher;
    std::unique_ptr<AgentExecutor> executor;
    QStringList selectedTags;
    QList<VaultFile> visible;
    QList<VaultFile> compared;
    std::unique_ptr<ChatController> chat;
};
