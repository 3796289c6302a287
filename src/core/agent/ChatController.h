#pragma once

#include "agent/AgentAction.h"
#include "agent/AskRequest.h"
#include "agent/ChatStage.h"
#include "assistant/ChatSessionSummary.h"
#include "assistant/ChatTurn.h"
#include "window/ChatContext.h"
#include "window/WindowChat.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AgentExecutor;
class Defaults;
class FolderOpener;
class LanguageStore;
class LLMSettingsStore;
class QDateTime;
class VaultManager;

// The AI tab's conversation and its stored sessions, without widgets: the turns, the composer's
// text, the running questions and their stage, the action cards waiting for consent, the session
// file the chat is archived into, and the session list with its pins, batch selection, rename
// and toast. Every turn is archived as it is made. Main thread only.
//
// Each question carries its own stop flag and finds its placeholder turn by id. Questions, action
// cards and the reports of allowed actions belong to the conversation they were made in: a new
// chat or a loaded session takes the cards away, and a question or an action still running then
// finishes into its own session file, never into the chat now shown (loading that session again
// brings it back into view). The chat is asking while a question of the conversation shown runs.
class ChatController : public WindowChat {
    Q_OBJECT
    Q_PROPERTY(QList<ChatTurn> chatHistory READ chatHistory NOTIFY chatHistoryChanged)
    Q_PROPERTY(QString chatInput READ chatInput WRITE setChatInput NOTIFY chatInputChanged)
    Q_PROPERTY(ChatStage chatStage READ chatStage NOTIFY chatStageChanged)
    Q_PROPERTY(bool stopRequested READ stopRequested NOTIFY stopRequestedChanged)
    Q_PROPERTY(bool deepMode READ deepMode WRITE setDeepMode NOTIFY deepModeChanged)
    Q_PROPERTY(QList<AgentAction> pendingActions READ pendingActions NOTIFY pendingActionsChanged)
    Q_PROPERTY(std::optional<QString> sessionFile READ sessionFile NOTIFY sessionFileChanged)
    Q_PROPERTY(std::optional<QString> scopeText READ scopeText NOTIFY scopeTextChanged)
    Q_PROPERTY(QList<ChatSessionSummary> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(bool showSessionList READ showSessionList WRITE setShowSessionList NOTIFY showSessionListChanged)
    Q_PROPERTY(bool batchMode READ batchMode WRITE setBatchMode NOTIFY batchModeChanged)
    Q_PROPERTY(QSet<QString> selectedSessions READ selectedSessions WRITE setSelectedSessions NOTIFY selectedSessionsChanged)
    Q_PROPERTY(std::optional<QString> renameTarget READ renameTarget NOTIFY renameTargetChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
    Q_PROPERTY(std::optional<QString> sessionToast READ sessionToast NOTIFY sessionToastChanged)
    Q_PROPERTY(QSet<QString> pinnedSessions READ pinnedSessions NOTIFY pinnedSessionsChanged)

public:
    static constexpr const char* kPinnedKey = "chat.pinnedSessionPaths";
    static constexpr int kToastMilliseconds = 2000;

    // What the chat works with; every reference must outlive the controller.
    struct Parts {
        VaultManager& vault;
        LanguageStore& language;
        LLMSettingsStore& llm;
        ChatContext context;
        AskFunction ask = AskRequests::askVault;
        // Runs allowed actions; its working directory is set to the workspace before each run.
        AgentExecutor* executor = nullptr;
        // Opens the session folder from a row's menu.
        FolderOpener* folders = nullptr;
        // Where the pins are kept; Defaults::shared() when none.
        Defaults* defaults = nullptr;
        // Moves files to the desktop's trash, without waiting for the outcome; QFile::moveToTrash
        // on each when none.
        std::function<void(const QStringList&)> trash;
    };

    explicit ChatController(Parts parts, QObject* parent = nullptr);
    ~ChatController() override;

    // The interface language, read afresh at every use.
    AppLanguage language() const;

    // --- The chat ---------------------------------------------------------------------------------
    const QList<ChatTurn>& chatHistory() const { return m_history; }
    const QString& chatInput() const { return m_input; }
    void setChatInput(const QString& text);
    bool asking() const override { return m_asking; }
    ChatStage chatStage() const { return m_stage; }
    // Stop was pressed for the current or the last question; cleared when the next one starts.
    bool stopRequested() const { return m_stopRequested; }
    bool deepMode() const { return m_deepMode; }
    void setDeepMode(bool deep);
    const QList<AgentAction>& pendingActions() const { return m_pendingActions; }
    const std::optional<QString>& sessionFile() const { return m_sessionFile; }
    // "compare.scope" over the compared files when there are two or more.
    const std::optional<QString>& scopeText() const { return m_scopeText; }

    // The line as a user turn, then either its typed agent commands as cards or a question.
    void sendChat(const QString& text) override;
    // Stops every question of this conversation running now; each still completes.
    void stopAsking();
    // Runs the action when its card is still waiting; an action without a card runs nothing.
    void runAction(const AgentAction& action);
    void denyAction(const AgentAction& action);
    // Empties the comparison (the scope bar's clear button).
    void clearScope();
    // Appends the turn to the chat's session file, starting one when the chat has none.
    void archive(const ChatTurn& turn);
    QString conversationTranscript() const;
    // "local <model>" for the local engine; the cloud model, else "cloud".
    QString currentEngineLabel() const;
    // Reads the compared files again; the window calls it when the comparison or what is visible
    // changes.
    void refreshScope();

    // --- Sessions ---------------------------------------------------------------------------------
    const QList<ChatSessionSummary>& sessions() const { return m_sessions; }
    bool showSessionList() const { return m_showSessionList; }
    void setShowSessionList(bool show);
    bool batchMode() const { return m_batchMode; }
    void setBatchMode(bool on);
    const QSet<QString>& selectedSessions() const { return m_selectedSessions; }
    void setSelectedSessions(const QSet<QString>& files);
    const std::optional<QString>& renameTarget() const { return m_renameTarget; }
    const QString& renameText() const { return m_renameText; }
    void setRenameText(const QString& text);
    const std::optional<QString>& sessionToast() const { return m_sessionToast; }
    const QSet<QString>& pinnedSessions() const { return m_pinnedSessions; }

    void newSession();
    // "sessions.new" without a session file, else the file's name without its extension.
    QString currentSessionTitle() const;
    void refreshSessions();
    void loadSession(const QString& file);
    void togglePin(const QString& file);
    void beginRename(const QString& file);
    void confirmRename();
    void cancelRename();
    void saveSessionToWorkspace(const QString& file);
    void deleteSession(const QString& file);
    void deleteSelectedSessions();
    void toggleSelect(const QString& file);
    void showToast(const QString& text);
    // The history button: opens the list (refreshed) or closes it and ends batch mode.
    void toggleSessionList();
    // The batch bar's first button: selects every row, or none when all are selected.
    void toggleSelectAll();
    // The row menu's "Open folder": the workspace's "research" folder.
    void openSessionFolder();
    // "MM-dd HH:mm" in the local time zone.
    static QString shortStamp(const QDateTime& date);
    // The file name shown for a stored file: its last path component, without a leading
    // "<8 hex digits>_" (full-width digits count).
    static QString displayName(const QString& filename);

Q_SIGNALS:
    void chatHistoryChanged();
    void chatInputChanged(const QString& text);
    void chatStageChanged(ChatStage stage);
    void stopRequestedChanged(bool value);
    void deepModeChanged(bool deep);
    void pendingActionsChanged();
    void sessionFileChanged();
    void scopeTextChanged();
    void sessionsChanged();
    void showSessionListChanged(bool show);
    void batchModeChanged(bool on);
    void selectedSessionsChanged();
    void renameTargetChanged();
    void renameTextChanged(const QString& text);
    void sessionToastChanged();
    void pinnedSessionsChanged();

private:
    // The conversation a question or an allowed action was started in, and its session file.
    struct Origin {
        quint64 conversation = 0;
        std::optional<QString> sessionFile;
    };
    // One question on its way; shared with its streaming sinks and its completion. Its own copy
    // of the placeholder keeps what streamed, also once the conversation is no longer shown.
    struct Ask {
        ChatTurn placeholder;
        bool allowJSON = true;
        bool stopped = false;
        CancelToken token;
        Origin origin;
    };

    bool engineIsLocal() const;
    QString root() const;
    // Whether the chat may write into the workspace (sessions, renames, removals, copies): not in a
    // folder the workspace gate keeps closed.
    bool mayWriteWorkspace() const;
    Defaults& defaults() const;
    void setHistory(QList<ChatTurn> history);
    void setAsking(bool value);
    void setStage(ChatStage stage);
    void setStopRequested(bool value);
    void setPendingActions(QList<AgentAction> actions);
    void setSessionFile(std::optional<QString> file);
    void setRenameTarget(std::optional<QString> file);
    void setSessionToast(std::optional<QString> text);
    void setPinned(QSet<QString> pins);
    void storePins();
    void clearChatIf(const QStringList& files);
    qsizetype indexOf(const QUuid& id) const;
    Origin here() const { return {m_conversation, m_sessionFile}; }
    bool isShown(const Origin& origin) const { return origin.conversation == m_conversation; }
    // Another conversation is shown from now on: the cards go, questions still running stay
    // with the one they were asked in.
    void leaveConversation();
    // Asking while a question of the shown conversation runs.
    void updateAsking();
    // A turn of a conversation no longer shown goes into its session file, while that exists.
    void archiveElsewhere(const ChatTurn& turn, const Origin& origin);

    void askQuestion(const QString& question, QList<ChatTurn> history, bool deep, const ChatTurn& placeholder,
                     bool allowJSON);
    QCoro::Task<void> runAsk(std::shared_ptr<Ask> ask, AskRequest request);
    QCoro::Task<void> runAllowed(AgentAction action, std::shared_ptr<Origin> origin);
    void applyPiece(Ask& ask, const QString& piece, bool thinking);
    void complete(const Ask& ask, const AskResult& result);
    QString documentBody() const;

    Parts m_parts;

    QList<ChatTurn> m_history;
    QString m_input;
    bool m_asking = false;
    ChatStage m_stage = ChatStage::idle;
    bool m_stopRequested = false;
    bool m_deepMode = false;
    QList<AgentAction> m_pendingActions;
    std::optional<QString> m_sessionFile;
    std::optional<QString> m_scopeText;
    QList<std::shared_ptr<Ask>> m_running;
    // Allowed actions still running.
    QList<std::shared_ptr<Origin>> m_runningActions;
    // Counts the conversations shown so far; the current one is the last.
    quint64 m_conversation = 0;

    QList<ChatSessionSummary> m_sessions;
    bool m_showSessionList = false;
    bool m_batchMode = false;
    QSet<QString> m_selectedSessions;
    std::optional<QString> m_renameTarget;
    QString m_renameText;
    std::optional<QString> m_sessionToast;
    QSet<QString> m_pinnedSessions;
};
