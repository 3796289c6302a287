#pragma once

#include "export/SummaryExportResult.h"
#include "extract/EXIFInfo.h"
#include "vault/DateFilter.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"
#include "vault/VaultTreeNode.h"
#include "window/ChatContext.h"
#include "window/DetailTab.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BatchImportViewModel;
class QMimeData;
class ReadableStandIns;
class CanvasDensityStore;
class LanguageStore;
class LLMSettingsStore;
class MenuState;
class TagGroupsStore;
class ThemeStore;
struct TagGroup;
class VaultManager;
class WindowChat;
class WindowDreams;
class WindowNoticeCenter;

// Everything the main window remembers while it is open: the tag and file selection, the search
// text and date range, the detail tab, sheets, tag editing, drops, the dream burst, tag deletion,
// export progress and the column layout; the selections derived from them; the window's actions;
// and the handlers that answer the menu's requests and the stores' changes. The widgets read and
// write it; it holds no widget. Main thread only.
//
// The search text is the one source of the tag selection and the date range: every change of
// `searchDraft` is parsed again (queued, once per change, in order), and actions that change the
// tag selection write it back into the text.
class ContentViewState : public QObject {
    Q_OBJECT

public:
    // The stores the scene hands the window, in the scene's order, and the notice center.
    struct Stores {
        VaultManager& vault;
        WindowDreams& dreams;
        MenuState& menu;
        LanguageStore& language;
        LLMSettingsStore& llm;
        BatchImportViewModel& batch;
        ThemeStore& theme;
        WindowNoticeCenter& notices;
    };

    // Which columns of the window's split are shown; anything but `all` hides the sidebar.
    enum class ColumnVisibility { all, detailOnly };
    Q_ENUM(ColumnVisibility)

    // A tag-group member change waiting for confirmation.
    struct PendingTransition {
        QString member;
        QList<qint64> ids;
        bool operator==(const PendingTransition&) const = default;
    };

    // The window's delays; tests shorten them.
    struct Timings {
        std::chrono::milliseconds onboardingDelay{600};
        std::chrono::milliseconds popDelay{1580};
        double relaunchNoticeSeconds = 15;
    };

private:
    Q_PROPERTY(std::optional<qint64> selectedFileID READ selectedFileID WRITE setSelectedFileID NOTIFY selectedFileIDChanged)
    Q_PROPERTY(QSet<qint64> compareIDs READ compareIDs WRITE setCompareIDs NOTIFY compareIDsChanged)
    Q_PROPERTY(std::optional<ContentViewState::PendingTransition> pendingTransition READ pendingTransition WRITE setPendingTransition NOTIFY pendingTransitionChanged)
    Q_PROPERTY(bool showTransitionConfirm READ showTransitionConfirm WRITE setShowTransitionConfirm NOTIFY showTransitionConfirmChanged)
    Q_PROPERTY(QStringList selectedTagNames READ selectedTagNames WRITE setSelectedTagNames NOTIFY selectedTagNamesChanged)
    Q_PROPERTY(std::optional<DateFilter> activeDateFilter READ activeDateFilter WRITE setActiveDateFilter NOTIFY activeDateFilterChanged)
    Q_PROPERTY(QString searchDraft READ searchDraft WRITE setSearchDraft NOTIFY searchDraftChanged)
    Q_PROPERTY(DetailTab detailTab READ detailTab WRITE setDetailTab NOTIFY detailTabChanged)
    Q_PROPERTY(bool showLLMSettings READ showLLMSettings WRITE setShowLLMSettings NOTIFY showLLMSettingsChanged)
    Q_PROPERTY(bool showBatchEXIF READ showBatchEXIF WRITE setShowBatchEXIF NOTIFY showBatchEXIFChanged)
    Q_PROPERTY(bool showSmartRules READ showSmartRules WRITE setShowSmartRules NOTIFY showSmartRulesChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool onboardingDone READ onboardingDone WRITE setOnboardingDone NOTIFY onboardingDoneChanged)
    Q_PROPERTY(QString tagDraft READ tagDraft WRITE setTagDraft NOTIFY tagDraftChanged)
    Q_PROPERTY(std::optional<qint64> supplementingFileID READ supplementingFileID WRITE setSupplementingFileID NOTIFY supplementingFileIDChanged)
    Q_PROPERTY(EXIFInfo exif READ exif WRITE setExif NOTIFY exifChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(bool dreamOpen READ dreamOpen WRITE setDreamOpen NOTIFY dreamOpenChanged)
    Q_PROPERTY(bool bursting READ bursting WRITE setBursting NOTIFY burstingChanged)
    Q_PROPERTY(std::optional<QString> burstTitle READ burstTitle WRITE setBurstTitle NOTIFY burstTitleChanged)
    Q_PROPERTY(std::optional<QString> pendingPopID READ pendingPopID WRITE setPendingPopID NOTIFY pendingPopIDChanged)
    Q_PROPERTY(std::optional<TagStat> tagPendingDelete READ tagPendingDelete WRITE setTagPendingDelete NOTIFY tagPendingDeleteChanged)
    Q_PROPERTY(bool tagBatchMode READ tagBatchMode WRITE setTagBatchMode NOTIFY tagBatchModeChanged)
    Q_PROPERTY(QSet<QString> tagBatchSelection READ tagBatchSelection WRITE setTagBatchSelection NOTIFY tagBatchSelectionChanged)
    Q_PROPERTY(QString tagBatchFilter READ tagBatchFilter WRITE setTagBatchFilter NOTIFY tagBatchFilterChanged)
    Q_PROPERTY(bool tagBatchConfirm READ tagBatchConfirm WRITE setTagBatchConfirm NOTIFY tagBatchConfirmChanged)
    Q_PROPERTY(bool exportingSummary READ exportingSummary WRITE setExportingSummary NOTIFY exportingSummaryChanged)
    Q_PROPERTY(std::optional<SummaryExportResult> lastExport READ lastExport WRITE setLastExport NOTIFY lastExportChanged)
    Q_PROPERTY(std::optional<QString> exportError READ exportError WRITE setExportError NOTIFY exportErrorChanged)
    Q_PROPERTY(double storedSidebarWidth READ storedSidebarWidth WRITE setStoredSidebarWidth NOTIFY storedSidebarWidthChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(ContentViewState::ColumnVisibility columnVisibility READ columnVisibility WRITE setColumnVisibility NOTIFY columnVisibilityChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)

public:
    static constexpr const char* kOnboardingDoneKey = "plivet.onboardingDone";
    static constexpr const char* kSidebarWidthKey = "plivet.sidebarWidth";
    static constexpr double kDefaultSidebarWidth = 280;

    // Initial values throughout; the two remembered values are read from the settings. The
    // request handlers and the store hooks are connected here.
    explicit ContentViewState(const Stores& stores, QObject* parent = nullptr);
    ~ContentViewState() override;

    // --- Stores ----------------------------------------------------------------------------
    VaultManager& vault() const { return m_vault; }
    WindowDreams& dreams() const { return m_dreams; }
    MenuState& menu() const { return m_menu; }
    LanguageStore& language() const { return m_language; }
    LLMSettingsStore& llm() const { return m_llm; }
    BatchImportViewModel& batch() const { return m_batch; }
    ThemeStore& theme() const { return m_theme; }
    WindowNoticeCenter& notices() const { return m_notices; }
    static TagGroupsStore& tagGroupsStore();
    static CanvasDensityStore& density();

    // --- Selection and search --------------------------------------------------------------
    // Catalog ids, never positions; either may name a file the filter hides.
    std::optional<qint64> selectedFileID() const { return m_selectedFileID; }
    void setSelectedFileID(std::optional<qint64> value);
    const QSet<qint64>& compareIDs() const { return m_compareIDs; }
    void setCompareIDs(const QSet<qint64>& value);
    const std::optional<PendingTransition>& pendingTransition() const { return m_pendingTransition; }
    void setPendingTransition(const std::optional<PendingTransition>& value);
    bool showTransitionConfirm() const { return m_showTransitionConfirm; }
    void setShowTransitionConfirm(bool value);
    // In the order they were selected; matched against tags without regard to case.
    const QStringList& selectedTagNames() const { return m_selectedTagNames; }
    void setSelectedTagNames(const QStringList& value);
    const std::optional<DateFilter>& activeDateFilter() const { return m_activeDateFilter; }
    void setActiveDateFilter(const std::optional<DateFilter>& value);
    const QString& searchDraft() const { return m_searchDraft; }
    void setSearchDraft(const QString& value);

    // --- Detail column, sheets and first run -------------------------------------------------
    DetailTab detailTab() const { return m_detailTab; }
    void setDetailTab(DetailTab value);
    bool showLLMSettings() const { return m_showLLMSettings; }
    void setShowLLMSettings(bool value);
    bool showBatchEXIF() const { return m_showBatchEXIF; }
    void setShowBatchEXIF(bool value);
    bool showSmartRules() const { return m_showSmartRules; }
    void setShowSmartRules(bool value);
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool value);
    // Remembered under "plivet.onboardingDone", written on every assignment.
    bool onboardingDone() const { return m_onboardingDone; }
    void setOnboardingDone(bool value);

    // --- Tag editing and metadata -------------------------------------------------------------
    const QString& tagDraft() const { return m_tagDraft; }
    void setTagDraft(const QString& value);
    std::optional<qint64> supplementingFileID() const { return m_supplementingFileID; }
    void setSupplementingFileID(std::optional<qint64> value);
    const EXIFInfo& exif() const { return m_exif; }
    void setExif(const EXIFInfo& value);

    // --- Drops and dreams -----------------------------------------------------------------------
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool value);
    bool dreamOpen() const { return m_dreamOpen; }
    void setDreamOpen(bool value);
    bool bursting() const { return m_bursting; }
    void setBursting(bool value);
    const std::optional<QString>& burstTitle() const { return m_burstTitle; }
    void setBurstTitle(const std::optional<QString>& value);
    const std::optional<QString>& pendingPopID() const { return m_pendingPopID; }
    void setPendingPopID(const std::optional<QString>& value);

    // --- Tag deletion and batch mode ------------------------------------------------------------
    const std::optional<TagStat>& tagPendingDelete() const { return m_tagPendingDelete; }
    void setTagPendingDelete(const std::optional<TagStat>& value);
    bool tagBatchMode() const { return m_tagBatchMode; }
    void setTagBatchMode(bool value);
    const QSet<QString>& tagBatchSelection() const { return m_tagBatchSelection; }
    void setTagBatchSelection(const QSet<QString>& value);
    const QString& tagBatchFilter() const { return m_tagBatchFilter; }
    void setTagBatchFilter(const QString& value);
    bool tagBatchConfirm() const { return m_tagBatchConfirm; }
    void setTagBatchConfirm(bool value);

    // --- Export ------------------------------------------------------------------------------------
    bool exportingSummary() const { return m_exportingSummary; }
    void setExportingSummary(bool value);
    const std::optional<SummaryExportResult>& lastExport() const { return m_lastExport; }
    void setLastExport(const std::optional<SummaryExportResult>& value);
    const std::optional<QString>& exportError() const { return m_exportError; }
    void setExportError(const std::optional<QString>& value);

    // --- Layout --------------------------------------------------------------------------------------
    // Remembered under "plivet.sidebarWidth" (280 when absent), written on every assignment.
    double storedSidebarWidth() const { return m_storedSidebarWidth; }
    void setStoredSidebarWidth(double value);
    double sidebarWidth() const { return m_sidebarWidth; }
    void setSidebarWidth(double value);
    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    void setColumnVisibility(ColumnVisibility value);

    // --- Derived selections (ContentViewStateDerived.cpp) ---------------------------------------
    // Kept until one of their inputs changes (files, selected tags, date range, compare set), so
    // every read gives what computing afresh would; a returned reference holds until then.
    // Files carrying every selected tag, inside the date range (start included, end excluded),
    // highest id first.
    const QList<VaultFile>& visibleFiles() const;
    // The selected file among the visible ones, else among all files.
    std::optional<VaultFile> selectedFile() const;
    // The visible files marked for comparison, in visible order.
    const QList<VaultFile>& compareFiles() const;
    // The compared files, else the selected file alone, else none.
    QList<VaultFile> focusFilesForAsk() const;
    // The file's position among the compared files.
    std::optional<int> compareRank(const VaultFile& file) const;
    // The statistics of the selected tags, in the statistics' order, each once.
    const QList<TagStat>& selectedTags() const;

    // The click rule of every file row, tile and tree leaf, by the click's own modifiers: Control
    // toggles the file in the comparison and selects it; Shift adds the visible range from the
    // selection to it; a plain click empties the comparison and toggles the selection.
    void selectFile(const VaultFile& file, Qt::KeyboardModifiers modifiers);

    // --- Actions (ContentViewStateActions.cpp) ---------------------------------------------------
    // The relaunch notice after a change of interface language, once per raised flag.
    void flushMenuSyncNotice();
    // The stored files that were read only in part or not at all, each on its line of the
    // store's notice, in the interface language.
    void showFileDamage();
    // A dream on request; any running burst is abandoned; the reader opens on a latest dream.
    void makeDream();
    // Clears tags, date range and search text and selects the imported file.
    void applyImportedFile(qint64 id);
    // Reads the selected image's metadata; anything else shows the empty record.
    void reloadEXIF();
    // Takes dropped items: zip archives and plain folders to the batch import, files and
    // document packages to the ingest; the same item twice (also through a link) once, missing
    // paths skipped. True when anything was taken. Archives and folders dropped while a batch
    // runs wait and follow when it ends.
    bool ingestDropped(const QStringList& urls);
    // The same for a drop's own data: its local paths are read as bytes, so that an item whose
    // name is not UTF-8 is taken through a stand-in (ReadableStandIns) kept until its import
    // ends; one that cannot be given one is named in the store's notice. The drop target hands
    // its data here.
    bool ingestDroppedData(const QMimeData& data);
    // The search text parsed into the date range and the selected tags.
    void applySearchDraft(const QString& text);
    // After the user confirmed: the tag leaves every file and the selection.
    void confirmDeleteTag(const TagStat& tag);
    // A tag name chosen in the dream reader joins the selection unless it is there in any case.
    void addSelectedTag(const QString& name);
    // Closes the reader and bursts the latest dream's bubble; the dream is popped when the burst
    // ends, unless the burst was abandoned meanwhile.
    void startPopBurst();
    // Drops a selected file that is no longer visible; the comparison is never pruned.
    void pruneFileSelection();
    // The search text made of its free words followed by the selected tags.
    void rewriteSearchDraft();
    // The onboarding sheet's finish: remembered as done, then closed.
    void finishOnboarding();

    // --- Sidebar: search field, tag list and batch mode (ContentViewStateSidebar.cpp) ----------
    // The tags the list shows, in the statistics' order: all of them, or in batch mode those whose
    // name or an alias contains the filter (blanks around it trimmed, case ignored).
    QList<TagStat> batchVisibleTags() const;
    static QList<TagStat> filteredTags(const QList<TagStat>& tags, const QString& filter);
    // Return in the search field: in batch mode every listed tag is chosen (earlier choices stay);
    // otherwise handleSearchSubmit().
    void submitSearch();
    // The search text applied again: its date range, then the known tags it names; the text
    // itself is not rewritten.
    void handleSearchSubmit();
    // The field's clear button: shown in batch mode while the filter holds text, otherwise while
    // tags are selected or the text is not empty (a date range alone does not count).
    bool canClearSearch() const;
    // Batch mode: the filter empties. Otherwise tags, date range and text empty.
    void clearSearch();
    // The date chip's button: the range goes, the text keeps its date words.
    void clearDateFilter();
    // A tag row's click: a selected tag leaves with every selected name that names it, any other
    // tag's name joins; the search text follows.
    void selectTag(const TagStat& tag);
    // Batch mode starts and ends with nothing chosen and an empty filter.
    void enterTagBatchMode();
    void leaveTagBatchMode();
    // Select All: every listed tag is chosen.
    void chooseAllListedTags();
    void toggleBatchTag(const TagStat& tag);
    // After the user confirmed: the chosen tags leave every file, the selection and the search
    // text, and batch mode ends. Chosen ids that name no current tag are passed over; when none
    // is left nothing happens and batch mode stays.
    void deleteBatchTags();

    // --- Canvas column and related strip (ContentViewStateCanvas.cpp) ---------------------------
    // The tag filter goes: no tag selected, and the search text keeps only its free words (its
    // date phrase and known tag names leave it), which the reaction to the text then applies.
    void clearSelectedTags();
    // A prepared question of the canvas guide: no tag selected, the question as search text, the
    // AI tab, and the question sent.
    void askGuideQuestion(const QString& question);
    // The related strip's title over the visible files.
    QString fileSectionTitle() const;
    // What the "Move to" menu acts on: the compared ids (hidden ones too), else every visible id.
    QList<qint64> transitionTargetIDs() const;
    // The "Move to" menu's items in order: (title, member) for every tag of the enabled groups of
    // more than one tag; an empty member is titled with its group's name.
    QList<std::pair<QString, QString>> transitionMenuItems() const;
    // A menu pick: the member and the current targets wait; the confirmation shows when there
    // are targets.
    void pickTransition(const QString& member);
    // The confirmation's action: the waiting member goes onto the waiting files.
    void performTransition();
    // The store's tree, narrowed to the visible files while tags are selected (years and months
    // left empty go); exactly three levels are looked at.
    QList<VaultTreeNode::Ptr> filteredTree() const;
    // A stored name without the leading eight hexadecimal digits and underscore it was filed
    // under; any other name whole.
    static QString displayName(const QString& filename);

    // --- Detail column: tag editor, import drop zone, export (ContentViewStateDetail.cpp) -------
    // The groups the tag editor lists for the file, in stored order: enabled, of two tags or
    // more, with a member the file holds.
    QList<TagGroup> relevantTagGroups(const VaultFile& file) const;
    // The tag editor's edits. Each writes the file's whole new list, reads the metadata again and
    // selects the file. Removing takes every entry spelled exactly `tag`; a pick puts the member
    // last; clearing takes every member of the group.
    void removeTag(const VaultFile& file, const QString& tag);
    void pickGroupMember(const VaultFile& file, const QString& member);
    void clearGroupMembers(const VaultFile& file, const TagGroup& group);
    // The typed tag joins unless the file holds one of the same folded key (the list is written
    // all the same); the field empties on every attempt, and a blank text writes nothing.
    void addTag(const VaultFile& file);
    // The Add button: the typed text holds more than blanks and tabs.
    bool canAddTag() const;
    // Smart Retag: one supplement at a time, whichever file; the metadata is read again when it
    // ends. The selection stays.
    void supplementTags(const VaultFile& file);
    // A drop on the import card: every item to the batch import when one of them is an archive
    // or a plain folder; else the existing files and document packages to the ingest. With
    // nothing usable (missing items included) the drop hint becomes the store's failure text and
    // the drop is refused.
    bool dropOnImportZone(const QStringList& paths);
    // The same for a drop's own data, its names read as bytes as ingestDroppedData does.
    bool dropDataOnImportZone(const QMimeData& data);
    // The export card's hint line.
    QString exportHint() const;
    // A tag summary of the selected tags' visible files from inputs taken now; its outcome lands
    // in `lastExport` or `exportError` when it ends. Nothing while one runs.
    void exportTagSummary();
    // What a citation export covers: the compared files when there are two or more, else the
    // visible ones.
    QList<VaultFile> citationFiles() const;

    // --- Window lifecycle (ContentViewStateHooks.cpp) ---------------------------------------------
    // Each time the window comes on screen: the sidebar takes its stored width, a pending relaunch
    // notice and the damaged files met so far are shown, the onboarding timer starts, and the
    // dream engine follows the workspace. While the store's question whether the folder may be
    // organised waits for its answer, the guide waits too: it is shown once the answer is given,
    // after the same delay. From then on, until windowHidden(), the state follows the store's
    // imports, workspace and file list, damaged files as they are met, and parses every change of
    // the search text.
    void windowShown();
    // The window went away: a waiting onboarding sheet is not shown.
    void windowHidden();
    bool isShown() const { return m_shown; }

    // --- Chat ----------------------------------------------------------------------------------------
    // Registers the chat (no ownership); null, or the chat's destruction, leaves the window idle.
    void setChat(WindowChat* chat);
    WindowChat* chat() const;
    // Sends a prepared question through the chat; nothing without one.
    void sendChat(const QString& text);
    bool asking() const;
    // What the chat reads of this window; valid while the state lives (empty answers after).
    ChatContext chatContext();

    // Tests shorten the delays; the relaunch the notice's button calls can be replaced.
    void setTimings(const Timings& timings);
    void setRelaunch(std::function<void()> relaunch) { m_relaunch = std::move(relaunch); }

Q_SIGNALS:
    void selectedFileIDChanged(std::optional<qint64> value);
    void compareIDsChanged(const QSet<qint64>& value);
    void pendingTransitionChanged(const std::optional<ContentViewState::PendingTransition>& value);
    void showTransitionConfirmChanged(bool value);
    void selectedTagNamesChanged(const QStringList& value);
    void activeDateFilterChanged(const std::optional<DateFilter>& value);
    void searchDraftChanged(const QString& value);
    void detailTabChanged(DetailTab value);
    void showLLMSettingsChanged(bool value);
    void showBatchEXIFChanged(bool value);
    void showSmartRulesChanged(bool value);
    void showOnboardingChanged(bool value);
    void onboardingDoneChanged(bool value);
    void tagDraftChanged(const QString& value);
    void supplementingFileIDChanged(std::optional<qint64> value);
    void exifChanged(const EXIFInfo& value);
    void dropTargetedChanged(bool value);
    void dreamOpenChanged(bool value);
    void burstingChanged(bool value);
    void burstTitleChanged(const std::optional<QString>& value);
    void pendingPopIDChanged(const std::optional<QString>& value);
    void tagPendingDeleteChanged(const std::optional<TagStat>& value);
    void tagBatchModeChanged(bool value);
    void tagBatchSelectionChanged(const QSet<QString>& value);
    void tagBatchFilterChanged(const QString& value);
    void tagBatchConfirmChanged(bool value);
    void exportingSummaryChanged(bool value);
    void lastExportChanged(const std::optional<SummaryExportResult>& value);
    void exportErrorChanged(const std::optional<QString>& value);
    void storedSidebarWidthChanged(double value);
    void sidebarWidthChanged(double value);
    void columnVisibilityChanged(ContentViewState::ColumnVisibility value);
    void askingChanged(bool asking);

private:
    // The derived selections, computed on first read after a change of their inputs.
    struct Derived {
        QList<VaultFile> files;                      // the store's list they were made from
        // Each folded tag key -> the positions in `files` of the files carrying it, ascending.
        std::optional<QHash<QString, QList<qsizetype>>> carriers;
        std::optional<QList<VaultFile>> visible;
        QHash<qint64, qsizetype> visiblePosition;    // id -> first position in `visible`
        std::optional<QList<VaultFile>> compare;
        QHash<qint64, int> rank;                     // id -> first position in `compare`
        std::optional<QList<TagStat>> selectedTags;
    };
    // Drops whatever the store's present file list no longer matches.
    Derived& derived() const;
    void dropSelectionDerived() const;
    void dropCompareDerived() const;

    void connectMenuRequests();
    void connectStoreHooks();
    void handlePendingQuery(const std::optional<QString>& query);
    // The free words of the search text (without the given known tags) and the selected tags.
    void rewriteSearchDraft(const QList<TagStat>& knownTags);
    // Hands archives and folders that waited for a running batch to the batch import.
    void handOverWaitingSources();
    bool takeDropped(const QStringList& urls, const std::shared_ptr<ReadableStandIns>& standIns);
    bool takeOnImportZone(const QStringList& paths, const std::shared_ptr<ReadableStandIns>& standIns);
    // Names the dropped items that could be given no readable stand-in.
    void reportUnreadable(const ReadableStandIns& standIns);
    void writeTags(const VaultFile& file, const QStringList& tags);
    // Runs `work` from the event loop, behind the change being delivered now.
    void queue(std::function<void()> work);

    VaultManager& m_vault;
    WindowDreams& m_dreams;
    MenuState& m_menu;
    LanguageStore& m_language;
    LLMSettingsStore& m_llm;
    BatchImportViewModel& m_batch;
    ThemeStore& m_theme;
    WindowNoticeCenter& m_notices;

    std::optional<qint64> m_selectedFileID;
    QSet<qint64> m_compareIDs;
    std::optional<PendingTransition> m_pendingTransition;
    bool m_showTransitionConfirm = false;
    QStringList m_selectedTagNames;
    std::optional<DateFilter> m_activeDateFilter;
    QString m_searchDraft;

    DetailTab m_detailTab = DetailTab::files;
    bool m_showLLMSettings = false;
    bool m_showBatchEXIF = false;
    bool m_showSmartRules = false;
    bool m_showOnboarding = false;
    bool m_onboardingDone = false;

    QString m_tagDraft;
    std::optional<qint64> m_supplementingFileID;
    EXIFInfo m_exif;

    bool m_dropTargeted = false;
    bool m_dreamOpen = false;
    bool m_bursting = false;
    std::optional<QString> m_burstTitle;
    std::optional<QString> m_pendingPopID;

    std::optional<TagStat> m_tagPendingDelete;
    bool m_tagBatchMode = false;
    QSet<QString> m_tagBatchSelection;
    QString m_tagBatchFilter;
    bool m_tagBatchConfirm = false;

    bool m_exportingSummary = false;
    std::optional<SummaryExportResult> m_lastExport;
    std::optional<QString> m_exportError;

    double m_storedSidebarWidth = kDefaultSidebarWidth;
    double m_sidebarWidth = kDefaultSidebarWidth;
    ColumnVisibility m_columnVisibility = ColumnVisibility::all;

    mutable Derived m_derived;

    bool m_shown = false;
    Timings m_timings;
    QTimer m_onboardingTimer;
    // The onboarding timer ran out while the store's question waited for its answer.
    bool m_onboardingAfterAnswer = false;
    // Counts bursts, so a burst's delayed step ends only its own burst.
    quint64 m_burstSerial = 0;
    // Archives and folders dropped while a batch import ran, and the stand-ins they may name.
    QStringList m_waitingSources;
    QList<std::shared_ptr<const ReadableStandIns>> m_waitingStandIns;
    QPointer<WindowChat> m_chat;
    QMetaObject::Connection m_chatAsking;
    std::function<void()> m_relaunch;
};
