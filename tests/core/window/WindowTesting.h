#pragma once

// A main window's state over a real workspace store and batch importer in a temporary home,
// with a dream engine and a chat that record what the window asks of them.
#include "../vault/VaultWorkspace.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "vault/VaultPaths.h"
#include "window/ContentViewState.h"
#include "window/WindowChat.h"
#include "window/WindowDreams.h"
#include "window/WindowNoticeCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Every call as a line: "setRoot <root>", "reload", "auto <files>", "weave <tags> <files>", "pop".
class RecordingDreams : public WindowDreams {
public:
    std::optional<Latest> latest() const override { return unread.isEmpty() ? std::nullopt : std::optional(unread.first()); }
    void popLatest() override
    {
        calls.append(QStringLiteral("pop"));
        if (!unread.isEmpty()) unread.removeFirst();
    }
    void weaveManually(const QList<TagStat>& tags, const QList<VaultFile>& files) override
    {
        calls.append(QStringLiteral("weave %1 %2").arg(tags.size()).arg(files.size()));
    }
    void maybeAutoWeave(const QList<TagStat>&, const QList<VaultFile>& files) override
    {
        calls.append(QStringLiteral("auto %1").arg(files.size()));
    }
    void setRoot(const QString& root) override { calls.append(QStringLiteral("setRoot ") + root); }
    void reload() override { calls.append(QStringLiteral("reload")); }

    QList<Latest> unread;  // the first is the latest
    QStringList calls;
};

class RecordingChat : public WindowChat {
public:
    void sendChat(const QString& text) override { sent.append(text); }
    bool asking() const override { return m_asking; }
    void setAsking(bool value)
    {
        m_asking = value;
        Q_EMIT askingChanged(value);
    }
    QStringList sent;

private:
    bool m_asking = false;
};

// Runs the event loop for a while, so that queued work and due timers run.
inline void settle(int ms = 0)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired());
}

class WindowTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TagGroupsStore::shared().setGroups({});
        SmartRulesStore::shared().setRules({});
        LLMSettingsStore::resetShared();
        // No onboarding sheet of its own in the middle of a test; the onboarding tests say otherwise.
        Defaults::shared().setBool(QString::fromLatin1(ContentViewState::kOnboardingDoneKey), true);
        vault = std::make_unique<VaultManager>(root());
        menu = std::make_unique<MenuState>();
        language = std::make_unique<LanguageStore>();
        batch = std::make_unique<BatchImportViewModel>();
    }
    void TearDown() override
    {
        state.reset();
        LLMSettingsStore::resetShared();
    }

    // On screen unless told otherwise, with the showing's own work done.
    ContentViewState& makeState(bool shown = true)
    {
        state = std::make_unique<ContentViewState>(ContentViewState::Stores{
            *vault, dreams, *menu, *language, LLMSettingsStore::shared(), *batch, ThemeStore::shared(), notices});
        state->setChat(&chat);
        if (shown) {
            state->windowShown();
            settle();
            dreams.calls.clear();
        }
        return *state;
    }

    QString root() const { return home.file(QStringLiteral("Workspace")); }
    // A file outside the workspace, as the user drops it.
    QString dropped(const QString& name, const QByteArray& bytes) const
    {
        const QString path = home.file(QStringLiteral("drop/") + name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes)) << name.toStdString();
        return path;
    }

    // A record filed under "vault/<month>/" (no file on disk unless the test writes one).
    static VaultFile record(qint64 id, const QStringList& tags, const QString& month = QStringLiteral("2024/05"))
    {
        VaultFile f;
        f.id = id;
        f.filename = QStringLiteral("0000000%1_f%1.txt").arg(id % 10);
        f.filePath = QStringLiteral("vault/") + month + u'/' + f.filename;
        f.tags = tags;
        return f;
    }
    static QList<qint64> ids(const QList<VaultFile>& files)
    {
        QList<qint64> out;
        for (const VaultFile& f : files) out.append(f.id);
        return out;
    }

    std::unique_ptr<VaultManager> vault;
    std::unique_ptr<MenuState> menu;
    std::unique_ptr<LanguageStore> language;
    std::unique_ptr<BatchImportViewModel> batch;
    RecordingDreams dreams;
    RecordingChat chat;
    WindowNoticeCenter notices;
    std::unique_ptr<ContentViewState> state;
};
