/*
 * Runs the chat: a typed line becomes a turn, and then either action cards that wait for consent
 * or a question whose answer streams into an empty placeholder turn. sendChat hands the question
 * to askQuestion, runAsk waits for it, applyPiece adds the streamed text, and complete puts the
 * final turn in place and archives it. A question or an allowed action remembers the conversation
 * it began in, which decides at its end between the shown history and the old session file. After
 * a question ends, updateAsking works out the asking flag from the list of running ones.
 */
#include "agent/ChatController.h"

#include "agent/AgentActionParser.h"
#include "agent/AgentExecutor.h"
#include "assistant/ChatStore.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "extract/DocumentExtractor.h"
#include "foundation/Defaults.h"
#include "foundation/Text.h"
#include "foundation/WorkspaceGate.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/PlivetLexicon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace {

// A finished task for the sinks to return: the piece is already applied by then, so the awaiting
// side has nothing left to wait for.
QCoro::Task<void> applied() { co_return; }

QString posixTime(const QDateTime& at, const QString& format)
{
    // The C locale keeps the digits the same whatever the system's locale is.
    return QLocale::c().toString(at.toLocalTime(), format);
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    // Besides ASCII, the full-width forms of the digits and of the letters A to F count, in both
    // cases.
    const auto in = [u](char16_t from, char16_t to) { return u >= from && u <= to; };
    return in(u'0', u'9') || in(u'a', u'f') || in(u'A', u'F') || in(u'\uFF10', u'\uFF19') || in(u'\uFF41', u'\uFF46')
        || in(u'\uFF21', u'\uFF26');
}

// The desktop's trash. The toolkit cannot set up the trash folder when the user's data folder
// does not exist yet, and then moves the file into the working directory instead, so that folder
// is made first.
void moveToTrash(const QStringList& files)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    for (const QString& file : files) QFile::moveToTrash(file);
}

}  // namespace

ChatController::ChatController(Parts parts, QObject* parent)
    : WindowChat(parent)
    , m_parts(std::move(parts))
{
    // A caller can pass an empty function in Parts; filling it in here lets runAsk call it without
    // a check.
    if (!m_parts.ask) m_parts.ask = AskRequests::askVault;
    if (!m_parts.trash) m_parts.trash = moveToTrash;
    // A comparison that exists before the controller does gets its scope text at once.
    refreshScope();
}

ChatController::~ChatController()
{
    // Questions still on their way end quietly: their completions find no controller.
    for (const std::shared_ptr<Ask>& ask : std::as_const(m_running)) ask->token.cancel();
}

AppLanguage ChatController::language() const { return m_parts.language.language(); }

bool ChatController::engineIsLocal() const
{
    return AIServiceManager::shared().engineTypeRaw() == QLatin1String("local");
}

QString ChatController::root() const { return m_parts.vault.physicalRoot(); }

bool ChatController::mayWriteWorkspace() const { return WorkspaceGate::shared().mayWrite(root()); }

Defaults& ChatController::defaults() const { return m_parts.defaults ? *m_parts.defaults : Defaults::shared(); }

// --- State ----------------------------------------------------------------------------------------

void ChatController::setHistory(QList<ChatTurn> history)
{
    // Signals on every call, without comparing the old and the new list.
    m_history = std::move(history);
    Q_EMIT chatHistoryChanged();
}

void ChatController::setChatInput(const QString& text)
{
    // A view that writes back the text it was just told stops here, so the signal cannot go round
    // in a loop.
    if (m_input == text) return;
    m_input = text;
    Q_EMIT chatInputChanged(text);
}

void ChatController::setAsking(bool value)
{
    if (m_asking == value) return;
    m_asking = value;
    Q_EMIT askingChanged(value);
}

void ChatController::setStage(ChatStage stage)
{
    if (m_stage == stage) return;
    m_stage = stage;
    Q_EMIT chatStageChanged(stage);
}

void ChatController::setStopRequested(bool value)
{
    if (m_stopRequested == value) return;
    m_stopRequested = value;
    Q_EMIT stopRequestedChanged(value);
}

void ChatController::setDeepMode(bool deep)
{
    if (m_deepMode == deep) return;
    m_deepMode = deep;
    Q_EMIT deepModeChanged(deep);
}

void ChatController::setPendingActions(QList<AgentAction> actions)
{
    if (m_pendingActions == actions) return;
    m_pendingActions = std::move(actions);
    Q_EMIT pendingActionsChanged();
}

void ChatController::setSessionFile(std::optional<QString> file)
{
    if (m_sessionFile == file) return;
    m_sessionFile = std::move(file);
    Q_EMIT sessionFileChanged();
}

// Turns are looked up by id because an index kept across a wait could point at another turn once
// the history changes; -1 means the turn is not in the shown history.
qsizetype ChatController::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        if (m_history[i].id == id) return i;
    }
    return -1;
}

// --- Sending ----------------------------------------------------------------------------------------

void ChatController::sendChat(const QString& text)
{
    const QString line = Text::trimmedWhitespaceAndNewlines(text);
    if (line.isEmpty()) return;

    const ChatTurn user = ChatTurn::make(ChatRole::user, line, language(), QDateTime::currentDateTime());
    m_history.append(user);
    Q_EMIT chatHistoryChanged();
    archive(user);

    // Read once and kept with the question, so the reply is parsed under the same rule as the line
    // even when the engine is switched in between.
    const bool allowJSON = !engineIsLocal();
    QList<AgentAction> actions = AgentActionParser::parse(line, allowJSON);
    if (!actions.isEmpty()) {
        for (AgentAction& action : actions) {
            // The command line itself is already in the history at this point, so a body taken
            // from the transcript includes it.
            if (action.kind == AgentActionKind::createDocument && action.body.isEmpty()) action.body = documentBody();
        }
        // New cards go behind those still waiting, and no question is sent.
        setPendingActions(m_pendingActions + actions);
        return;
    }

    // Must come before askQuestion: a question that finishes without waiting clears the flag
    // inside that call, and setting it afterwards would leave the chat asking for good.
    setAsking(true);
    setStopRequested(false);
    const bool deep = m_deepMode;
    setStage(ChatStage::searching);
    // The line travels separately as the question, so it is left out here: with five turns
    // including the new one, the first four are passed. Taken before the placeholder is appended,
    // or that would count as the last turn.
    const QList<ChatTurn> history = m_history.first(m_history.size() - 1);
    const ChatTurn placeholder =
        ChatTurn::make(ChatRole::assistant, QString(), language(), QDateTime::currentDateTime(), currentEngineLabel());
    m_history.append(placeholder);
    Q_EMIT chatHistoryChanged();
    askQuestion(line, history, deep, placeholder, allowJSON);
}

// Prefers the session file's text. A missing file, one that cannot be opened or decoded, or one
// holding only blanks falls back to the transcript of the turns in memory.
QString ChatController::documentBody() const
{
    if (m_sessionFile) {
        QFile file(*m_sessionFile);
        if (file.open(QIODevice::ReadOnly)) {
            const std::optional<QString> text = DocumentExtractor::decodeUtf8(file.readAll());
            const QString trimmed = text ? Text::trimmedWhitespaceAndNewlines(*text) : QString();
            if (!trimmed.isEmpty()) return trimmed;
        }
    }
    return conversationTranscript();
}

void ChatController::askQuestion(const QString& question, QList<ChatTurn> history, bool deep,
                                 const ChatTurn& placeholder, bool allowJSON)
{
    // Shared by the running list, both sinks and the coroutine, so it lives until the last of them
    // lets go.
    auto ask = std::make_shared<Ask>();
    ask->placeholder = placeholder;
    ask->allowJSON = allowJSON;
    // Taken after sendChat has archived the user's turn, so a session file started by that very
    // turn is already part of the origin.
    ask->origin = here();
    m_running.append(ask);

    AskRequest request;
    request.question = question;
    const QStringList tags = m_parts.context.selectedTagNames ? m_parts.context.selectedTagNames() : QStringList();
    // Selected tags narrow the question to the visible files; without tags the whole vault is
    // used. With tags but no visibleFiles callback the list stays empty and does not widen to the
    // vault.
    if (!tags.isEmpty() && m_parts.context.visibleFiles) request.files = m_parts.context.visibleFiles();
    else if (tags.isEmpty()) request.files = m_parts.vault.files();
    request.workspaceRoot = root();
    request.language = language();
    request.settings = m_parts.llm.settings();
    // The question gets a lexicon object of its own, which stays as it is while the vault's
    // changes.
    request.lexicon = std::make_shared<const PlivetLexicon>(m_parts.vault.lexicon());
    if (m_parts.context.focusFilesForAsk) request.focusFiles = m_parts.context.focusFilesForAsk();
    request.history = std::move(history);
    request.deep = deep;

    // Each piece is applied on the main thread before the sink's task completes.
    const QPointer<ChatController> self(this);
    const auto sink = [self, ask](bool thinking) {
        return [self, ask, thinking](QString piece) {
            const auto apply = [self, ask, thinking, piece] {
                // Tested when the piece is applied, not when it arrives, because the controller
                // can go away in between.
                if (self) self->applyPiece(*ask, piece, thinking);
            };
            // A blocking call queued to the thread it is made from would deadlock, so the main
            // thread applies the piece directly. Another thread waits here until the piece is in,
            // which keeps its pieces in order.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) apply();
            else QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::BlockingQueuedConnection);
            return applied();
        };
    };
    request.onDelta = sink(false);
    request.onThink = sink(true);
    runAsk(ask, std::move(request));
}

// Takes its arguments by value because the coroutine outlives the call in askQuestion, which does
// not wait for the returned task.
QCoro::Task<void> ChatController::runAsk(std::shared_ptr<Ask> ask, AskRequest request)
{
    const QPointer<ChatController> self(this);
    // Stays a default result when the road throws, and complete() then ends the question with
    // that.
    AskResult result;
    try {
        QCoro::Task<AskResult> road = m_parts.ask(std::move(request), ask->token);
        result = co_await road;
    } catch (...) {
        // The road promises not to throw; should it, the question still ends.
    }
    // The controller may have been destroyed during the wait; from here on no member may be
    // touched unless it still exists.
    if (!self) co_return;
    complete(*ask, result);
    // The question has to leave the list before updateAsking looks at it, or it would still count
    // as running.
    m_running.removeOne(ask);
    updateAsking();
}

void ChatController::updateAsking()
{
    const bool asking = std::any_of(m_running.cbegin(), m_running.cend(),
                                    [this](const std::shared_ptr<Ask>& ask) { return isShown(ask->origin); });
    setAsking(asking);
    // With two questions running in the shown conversation, the first to finish leaves the stage
    // alone; the last one sets it to idle.
    if (!asking) setStage(ChatStage::idle);
}

void ChatController::applyPiece(Ask& ask, const QString& piece, bool thinking)
{
    // Pieces that still arrive after Stop are dropped, so the text ends where the user stopped it.
    if (ask.stopped) return;
    (thinking ? ask.placeholder.thinking : ask.placeholder.content) += piece;
    // The question's own copy has taken the piece by now. -1 covers both another conversation on
    // screen and a shown history that no longer holds the placeholder; in either case there is no
    // visible turn to update.
    const qsizetype at = isShown(ask.origin) ? indexOf(ask.placeholder.id) : -1;
    if (at < 0) return;
    if (thinking) {
        setStage(ChatStage::thinking);
        m_history[at].thinking += piece;
    } else {
        setStage(ChatStage::answering);
        m_history[at].content += piece;
    }
    Q_EMIT chatHistoryChanged();
}

void ChatController::complete(const Ask& ask, const AskResult& result)
{
    // The conversation of another session (or a new chat) is shown: the turn goes only into the
    // file of the one that asked.
    const bool shown = isShown(ask.origin);
    const qsizetype at = shown ? indexOf(ask.placeholder.id) : -1;
    // A stopped question ignores the result: the turn keeps what had streamed, followed by the
    // localized stop notice, and no cards are made from it.
    if (ask.stopped) {
        ChatTurn stopped = at >= 0 ? m_history[at] : ask.placeholder;
        stopped.content += L10n::t(QStringLiteral("ai.stopped"), language());
        if (!shown) {
            archiveElsewhere(stopped, ask.origin);
            return;
        }
        // The conversation can be on screen without its placeholder; the turn is then added at the
        // end so that it is not lost.
        if (at >= 0) m_history[at] = stopped;
        else m_history.append(stopped);
        Q_EMIT chatHistoryChanged();
        archive(stopped);
        return;
    }
    // Both parse and strip read the raw answer: the commands become cards, and the turn shows the
    // text that strip returns.
    const QList<AgentAction> actions = AgentActionParser::parse(result.answer, ask.allowJSON);
    ChatTurn answer = ChatTurn::make(ChatRole::assistant, AgentActionParser::strip(result.answer), result.language,
                                     QDateTime::currentDateTime(), currentEngineLabel());
    answer.citations = result.citations;
    answer.unverified = result.unverified;
    answer.corpusHasHoles = result.corpusHasHoles;
    // The final answer replaces the streamed content, while the thinking is carried over from what
    // streamed.
    answer.thinking = at >= 0 ? m_history[at].thinking : ask.placeholder.thinking;
    if (!shown) {
        // Its cards would wait in a conversation that did not propose them.
        archiveElsewhere(answer, ask.origin);
        return;
    }
    if (at >= 0) m_history[at] = answer;
    else m_history.append(answer);
    Q_EMIT chatHistoryChanged();
    archive(answer);
    if (!actions.isEmpty()) setPendingActions(m_pendingActions + actions);
}

// Only marks and cancels. The asking flag stays set until each road returns and complete() has
// written the stopped turn.
void ChatController::stopAsking()
{
    if (!m_asking) return;
    setStopRequested(true);
    for (const std::shared_ptr<Ask>& ask : std::as_const(m_running)) {
        if (!isShown(ask->origin)) continue;
        // Set before the cancel, so that whatever the cancel sets off already finds the question
        // stopped.
        ask->stopped = true;
        ask->token.cancel();
    }
}

// --- Actions ----------------------------------------------------------------------------------------

void ChatController::runAction(const AgentAction& action)
{
    // Only a card still waiting is an answer of the user's: a stale one (denied, allowed before,
    // or of a conversation left) runs nothing.
    // A copy: the caller's action may be one of the cards that go now.
    const AgentAction allowed = action;
    QList<AgentAction> rest = m_pendingActions;
    if (rest.removeIf([&allowed](const AgentAction& a) { return a.id == allowed.id; }) == 0) return;
    // The card goes before the run starts, so a second click on it finds nothing and the action
    // does not run twice.
    setPendingActions(std::move(rest));
    auto origin = std::make_shared<Origin>(here());
    // Two actions of one conversation have equal origins; removal compares the pointers, so each
    // run takes out its own entry.
    m_runningActions.append(origin);
    runAllowed(allowed, std::move(origin));
}

QCoro::Task<void> ChatController::runAllowed(AgentAction action, std::shared_ptr<Origin> origin)
{
    // Without an executor the card is gone but nothing runs and no turn is added.
    if (!m_parts.executor) {
        m_runningActions.removeOne(origin);
        co_return;
    }
    const QPointer<ChatController> self(this);
    AgentExecutor::setWorkingDirectory(root());
    QCoro::Task<QString> run = m_parts.executor->run(action);
    const QString report = co_await run;
    if (!self) co_return;
    m_runningActions.removeOne(origin);
    // Read after the run, so the report is headed in the language in use when it appears.
    const AppLanguage lang = language();
    const QString content = L10n::t(QStringLiteral("agent.executed"), lang) + action.executedSummary(lang)
        + QStringLiteral("\n\n") + report;
    const ChatTurn turn =
        ChatTurn::make(ChatRole::assistant, content, lang, QDateTime::currentDateTime(), currentEngineLabel());
    if (!isShown(*origin)) {
        archiveElsewhere(turn, *origin);
        co_return;
    }
    m_history.append(turn);
    Q_EMIT chatHistoryChanged();
    archive(turn);
}

// Matches by id. An action without a waiting card leaves the list equal, and setPendingActions
// then sends no signal.
void ChatController::denyAction(const AgentAction& action)
{
    QList<AgentAction> rest = m_pendingActions;
    rest.removeIf([&action](const AgentAction& a) { return a.id == action.id; });
    setPendingActions(std::move(rest));
}

// --- Archive, transcript, labels, scope -------------------------------------------------------------

void ChatController::archive(const ChatTurn& turn)
{
    // The conversation goes on; it is just not kept in a folder the user has not agreed to.
    if (!mayWriteWorkspace()) return;
    const AppLanguage lang = language();
    // A session starts with the first turn that may be kept, and later turns find its file here.
    // It must be set before the append below, which reads it unchecked.
    if (!m_sessionFile)
        setSessionFile(ChatStore::startSession(root(), L10n::t(QStringLiteral("research.sessionTitle"), lang)));
    ChatStore::append(turn, *m_sessionFile, lang);
}

// When the origin has no session file the turn is dropped, since no session is started from here.
void ChatController::archiveElsewhere(const ChatTurn& turn, const Origin& origin)
{
    // A session deleted meanwhile stays deleted.
    if (origin.sessionFile && QFileInfo::exists(*origin.sessionFile))
        ChatStore::append(turn, *origin.sessionFile, language());
}

// Builds Markdown from the turns in memory, so it also works when nothing could be archived. A
// heading reads like "## 14:05:09 · role · engine", with a time but no date.
QString ChatController::conversationTranscript() const
{
    const AppLanguage lang = language();
    const QString format = QStringLiteral("HH:mm:ss");
    const QString dot = QStringLiteral(" \u00B7 ");
    QStringList lines{QStringLiteral("# ") + L10n::t(QStringLiteral("research.sessionTitle"), lang), QString(),
                      QStringLiteral("> ") + posixTime(QDateTime::currentDateTime(), format), QString()};
    const QString user = L10n::t(QStringLiteral("research.roleUser"), lang);
    const QString assistant = L10n::t(QStringLiteral("research.roleAssistant"), lang);
    for (const ChatTurn& turn : m_history) {
        QString heading = QStringLiteral("## ") + posixTime(turn.at, format) + dot
            + (turn.role == ChatRole::user ? user : assistant);
        // The engine part is left out for turns that carry no label.
        if (turn.engine && !turn.engine->isEmpty()) heading += dot + *turn.engine;
        lines << heading << QString() << turn.content << QString();
        if (!turn.citations.isEmpty()) {
            lines << L10n::t(QStringLiteral("research.citations"), lang);
            for (const AskCitation& citation : turn.citations) lines << QStringLiteral("- `") + citation.path + u'`';
            lines << QString();
        }
    }
    return lines.join(u'\n');
}

QString ChatController::currentEngineLabel() const
{
    const LLMSettings settings = m_parts.llm.settings();
    if (engineIsLocal()) return QStringLiteral("local ") + settings.localChatModel;
    return settings.model.isEmpty() ? QStringLiteral("cloud") : settings.model;
}

QString ChatController::displayName(const QString& filename)
{
    // "notes/0a1b2c3d_report.pdf" becomes "report.pdf". Only the first underscore counts, and it
    // must be at index 8: "2024_plan.md" has it at 4 and stays whole, and "holidays_list.md" has
    // it at 8 but fails the digit check.
    const QString name = filename.section(u'/', -1);
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore != 8) return name;
    for (qsizetype i = 0; i < underscore; ++i) {
        if (!isHexDigit(name[i])) return name;
    }
    // A name that is nothing but the prefix, such as "0a1b2c3d_", comes out empty.
    return name.mid(underscore + 1);
}

void ChatController::refreshScope()
{
    const QList<VaultFile> compared = m_parts.context.compareFiles ? m_parts.context.compareFiles() : QList<VaultFile>();
    std::optional<QString> text;
    // One compared file is no comparison, so the text stays unset and the scope line goes away.
    if (compared.size() >= 2) {
        QStringList names;
        for (const VaultFile& file : compared) names.append(displayName(file.filename));
        // The names are put in the current language's sentence here; after a language switch the
        // text changes only when this runs again.
        text = L10n::t(QStringLiteral("compare.scope"),
                       {QString::number(compared.size()), names.join(QStringLiteral(" \u00B7 "))}, language());
    }
    if (text == m_scopeText) return;
    m_scopeText = std::move(text);
    Q_EMIT scopeTextChanged();
}

void ChatController::clearScope()
{
    if (m_parts.context.clearCompare) m_parts.context.clearCompare();
    // Reads the comparison back instead of assuming it is empty, so without a clearCompare
    // callback the text stays true to what is still compared.
    refreshScope();
}
