/*
 * Keeps the window's values behind setters that store a changed value first and signal it
 * afterwards, so a slot that reads back sees the new one. An equal value signals nothing. Setters
 * whose value feeds the cached file selections also drop those caches between the two steps. The
 * onboarding flag and the stored sidebar width go to Defaults as well, where the constructor reads
 * them. The chat is only observed: its asking state is passed on as the window's own, and
 * chatContext() gives it functions that read this state when called.
 */
#include "window/ContentViewState.h"

#include "canvas/CanvasDensityStore.h"
#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/TagGroupsStore.h"
#include "window/WindowChat.h"

#include <QMetaObject>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Returning on an equal value also ends loops in which a slot writes the same value back. It fits
// only fields that no cache is made from, as nothing runs between the store and the signal.
template <typename T, typename Signal>
void assign(ContentViewState* self, T& field, const T& value, Signal signal)
{
    if (field == value) return;
    field = value;
    Q_EMIT(self->*signal)(value);
}

}  // namespace

// A missing setting gives false or 280. Only the stored width takes the remembered number: with
// 320 saved, sidebarWidth() still starts at 280.
ContentViewState::ContentViewState(const Stores& stores, QObject* parent)
    : QObject(parent),
      m_vault(stores.vault),
      m_dreams(stores.dreams),
      m_menu(stores.menu),
      m_language(stores.language),
      m_llm(stores.llm),
      m_batch(stores.batch),
      m_theme(stores.theme),
      m_notices(stores.notices),
      m_onboardingDone(Defaults::shared().boolean(key(kOnboardingDoneKey)).value_or(false)),
      m_storedSidebarWidth(Defaults::shared().number(key(kSidebarWidthKey)).value_or(kDefaultSidebarWidth)),
      m_relaunch([] { LanguageStore::relaunchApp(); })
{
    // The timer is only set up here, not started; each start gives at most one timeout.
    m_onboardingTimer.setSingleShot(true);
    m_onboardingTimer.setInterval(m_timings.onboardingDelay);
    connect(&m_onboardingTimer, &QTimer::timeout, this, [this] {
        // The question comes first: a guide over it would hide it and take its keys.
        if (m_vault.awaitingAnswer()) {
            // The single-shot timer will not come back by itself, so the flag records that the
            // guide is still owed.
            m_onboardingAfterAnswer = true;
            return;
        }
        // Looked up when the timer ends, not when it starts, so onboarding finished during the
        // delay keeps the sheet closed.
        if (!m_onboardingDone) setShowOnboarding(true);
    });
    connectMenuRequests();
    connectStoreHooks();
}

ContentViewState::~ContentViewState() = default;

TagGroupsStore& ContentViewState::tagGroupsStore() { return TagGroupsStore::shared(); }
CanvasDensityStore& ContentViewState::density() { return CanvasDensityStore::shared(); }

void ContentViewState::setSelectedFileID(std::optional<qint64> value)
{
    assign(this, m_selectedFileID, value, &ContentViewState::selectedFileIDChanged);
}

// Not done through assign(): the cached comparison has to go before the signal, or a slot calling
// compareFiles() could still get the files of the old set.
void ContentViewState::setCompareIDs(const QSet<qint64>& value)
{
    if (m_compareIDs == value) return;
    m_compareIDs = value;
    dropCompareDerived();
    Q_EMIT compareIDsChanged(m_compareIDs);
}

void ContentViewState::setPendingTransition(const std::optional<PendingTransition>& value)
{
    // Ids compare in order, so the same member with ids 1, 2 and then 2, 1 counts as a change.
    assign(this, m_pendingTransition, value, &ContentViewState::pendingTransitionChanged);
}

void ContentViewState::setShowTransitionConfirm(bool value)
{
    assign(this, m_showTransitionConfirm, value, &ContentViewState::showTransitionConfirmChanged);
}

// The comparison minds order and spelling: "a", "b" followed by "b", "a" drops the caches and
// signals. The search text is not touched here; a caller that wants it to follow calls
// rewriteSearchDraft().
void ContentViewState::setSelectedTagNames(const QStringList& value)
{
    if (m_selectedTagNames == value) return;
    m_selectedTagNames = value;
    dropSelectionDerived();
    Q_EMIT selectedTagNamesChanged(m_selectedTagNames);
}

void ContentViewState::setActiveDateFilter(const std::optional<DateFilter>& value)
{
    if (m_activeDateFilter == value) return;
    m_activeDateFilter = value;
    // The date range decides which files are visible, so the cached selection goes before any slot
    // can read it.
    dropSelectionDerived();
    Q_EMIT activeDateFilterChanged(m_activeDateFilter);
}

// Only stores and signals the text; parsing it into tags and a date range is left to whoever
// reacts to the signal.
void ContentViewState::setSearchDraft(const QString& value)
{
    assign(this, m_searchDraft, value, &ContentViewState::searchDraftChanged);
}

void ContentViewState::setDetailTab(DetailTab value) { assign(this, m_detailTab, value, &ContentViewState::detailTabChanged); }

void ContentViewState::setShowLLMSettings(bool value)
{
    assign(this, m_showLLMSettings, value, &ContentViewState::showLLMSettingsChanged);
}

void ContentViewState::setShowBatchEXIF(bool value)
{
    assign(this, m_showBatchEXIF, value, &ContentViewState::showBatchEXIFChanged);
}

void ContentViewState::setShowSmartRules(bool value)
{
    assign(this, m_showSmartRules, value, &ContentViewState::showSmartRulesChanged);
}

void ContentViewState::setShowOnboarding(bool value)
{
    assign(this, m_showOnboarding, value, &ContentViewState::showOnboardingChanged);
}

void ContentViewState::setOnboardingDone(bool value)
{
    assign(this, m_onboardingDone, value, &ContentViewState::onboardingDoneChanged);
    // Saves the field, not `value`: if a slot of the signal above has set the flag again, the
    // newer setting is what stays stored.
    Defaults::shared().setBool(key(kOnboardingDoneKey), m_onboardingDone);
}

void ContentViewState::setTagDraft(const QString& value) { assign(this, m_tagDraft, value, &ContentViewState::tagDraftChanged); }

void ContentViewState::setSupplementingFileID(std::optional<qint64> value)
{
    assign(this, m_supplementingFileID, value, &ContentViewState::supplementingFileIDChanged);
}

void ContentViewState::setExif(const EXIFInfo& value) { assign(this, m_exif, value, &ContentViewState::exifChanged); }

void ContentViewState::setDropTargeted(bool value)
{
    assign(this, m_dropTargeted, value, &ContentViewState::dropTargetedChanged);
}

void ContentViewState::setDreamOpen(bool value) { assign(this, m_dreamOpen, value, &ContentViewState::dreamOpenChanged); }
void ContentViewState::setBursting(bool value) { assign(this, m_bursting, value, &ContentViewState::burstingChanged); }

// No title and an empty title are different values, so going from one to the other signals.
void ContentViewState::setBurstTitle(const std::optional<QString>& value)
{
    assign(this, m_burstTitle, value, &ContentViewState::burstTitleChanged);
}

void ContentViewState::setPendingPopID(const std::optional<QString>& value)
{
    assign(this, m_pendingPopID, value, &ContentViewState::pendingPopIDChanged);
}

void ContentViewState::setTagPendingDelete(const std::optional<TagStat>& value)
{
    assign(this, m_tagPendingDelete, value, &ContentViewState::tagPendingDeleteChanged);
}

void ContentViewState::setTagBatchMode(bool value)
{
    assign(this, m_tagBatchMode, value, &ContentViewState::tagBatchModeChanged);
}

void ContentViewState::setTagBatchSelection(const QSet<QString>& value)
{
    // Sets compare without order, so choosing the same entries in another order signals nothing.
    assign(this, m_tagBatchSelection, value, &ContentViewState::tagBatchSelectionChanged);
}

void ContentViewState::setTagBatchFilter(const QString& value)
{
    assign(this, m_tagBatchFilter, value, &ContentViewState::tagBatchFilterChanged);
}

void ContentViewState::setTagBatchConfirm(bool value)
{
    assign(this, m_tagBatchConfirm, value, &ContentViewState::tagBatchConfirmChanged);
}

void ContentViewState::setExportingSummary(bool value)
{
    assign(this, m_exportingSummary, value, &ContentViewState::exportingSummaryChanged);
}

void ContentViewState::setLastExport(const std::optional<SummaryExportResult>& value)
{
    assign(this, m_lastExport, value, &ContentViewState::lastExportChanged);
}

void ContentViewState::setExportError(const std::optional<QString>& value)
{
    assign(this, m_exportError, value, &ContentViewState::exportErrorChanged);
}

void ContentViewState::setStoredSidebarWidth(double value)
{
    assign(this, m_storedSidebarWidth, value, &ContentViewState::storedSidebarWidthChanged);
    // Runs for an equal value too: setting 280 while nothing is stored signals nothing but still
    // writes 280.
    Defaults::shared().setDouble(key(kSidebarWidthKey), m_storedSidebarWidth);
}

// The width in use now; unlike the stored width it is not written to the settings.
void ContentViewState::setSidebarWidth(double value)
{
    assign(this, m_sidebarWidth, value, &ContentViewState::sidebarWidthChanged);
}

void ContentViewState::setColumnVisibility(ColumnVisibility value)
{
    assign(this, m_columnVisibility, value, &ContentViewState::columnVisibilityChanged);
}

void ContentViewState::setChat(WindowChat* chat)
{
    if (m_chat == chat) return;
    // Taken before the switch, so that askingChanged goes out only when the answer differs:
    // replacing one idle chat with another is silent, while removing a busy one signals false.
    const bool wasAsking = asking();
    // Without this the previous chat, if still alive, would go on reporting its asking state as
    // this window's. Before the first chat the handle is empty and the call does nothing.
    disconnect(m_chatAsking);
    m_chat = chat;
    if (chat) m_chatAsking = connect(chat, &WindowChat::askingChanged, this, &ContentViewState::askingChanged);
    if (asking() != wasAsking) Q_EMIT askingChanged(asking());
}

void ContentViewState::sendChat(const QString& text)
{
    if (m_chat) m_chat->sendChat(text);
}

WindowChat* ContentViewState::chat() const { return m_chat; }

// The guarded pointer turns null when the chat is destroyed, so the answer is then false.
bool ContentViewState::asking() const { return m_chat && m_chat->asking(); }

ChatContext ContentViewState::chatContext()
{
    // The functions may outlive the window's state; the guarded pointer lets them notice and
    // answer with empty lists.
    const QPointer<ContentViewState> self(this);
    ChatContext context;
    context.selectedTagNames = [self] { return self ? self->selectedTagNames() : QStringList(); };
    // The list is returned by value, so the chat's copy stays as it was when the cached selection
    // is dropped later.
    context.visibleFiles = [self] { return self ? self->visibleFiles() : QList<VaultFile>(); };
    context.compareFiles = [self] { return self ? self->compareFiles() : QList<VaultFile>(); };
    context.focusFilesForAsk = [self] { return self ? self->focusFilesForAsk() : QList<VaultFile>(); };
    context.clearCompare = [self] {
        // Goes through the setter, so the cached comparison is dropped and the widgets are told.
        if (self) self->setCompareIDs({});
    };
    return context;
}

void ContentViewState::setTimings(const Timings& timings)
{
    m_timings = timings;
    // A timer already running starts its wait over with the new interval.
    m_onboardingTimer.setInterval(m_timings.onboardingDelay);
}

// Work queued from the main thread runs in the order it was queued. Calls still waiting when this
// object is destroyed are discarded, so `work` may use `this`.
void ContentViewState::queue(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}
