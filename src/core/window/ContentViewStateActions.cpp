// The window's actions: answers to requests, drops, searches and dream events.
#include "window/ContentViewState.h"

#include "extract/EXIFManager.h"
#include "foundation/FileDamage.h"
#include "foundation/Text.h"
#include "ingest/ReadableStandIns.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "tagging/AutoTagger.h"
#include "vault/DateFilterParser.h"
#include "vault/SearchParser.h"
#include "window/WindowDreams.h"
#include "window/WindowNoticeCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <utility>

// Turns window events into changes to the vault, the batch import, the dreams and the view's
// search state. Dropped paths are split between the batch import and a queued vault ingest;
// sources that arrive during a running import wait in two lists until handOverWaitingSources
// passes them on. The search actions keep the selected tag names, the draft text and the selected
// file in step, pruning the file after the filters have changed. Popping a dream takes two steps,
// with a serial and a pending id shared between them so that a late timer cannot end a newer
// burst.
void ContentViewState::showFileDamage()
{
    for (const FileDamage& damage : FileDamageReports::shared().take())
        m_vault.addNotice(L10n::t(damage.noticeKey, damage.args, m_language.language()));
}

void ContentViewState::flushMenuSyncNotice()
{
    if (!m_language.pendingMenuSyncNotice()) return;
    // Cleared before the notice is shown, so one pending request gives one notice however often
    // this is called.
    m_language.setPendingMenuSyncNotice(false);
    const AppLanguage lang = m_language.language();
    WindowNotice notice;
    notice.text = L10n::t(QStringLiteral("lang.menuSync"), lang);
    notice.actionTitle = L10n::t(QStringLiteral("lang.restartNow"), lang);
    notice.action = m_relaunch;
    m_notices.show(notice, m_timings.relaunchNoticeSeconds);
}

void ContentViewState::makeDream()
{
    // The abandoned burst's delayed step finds no pending id and pops nothing.
    setPendingPopID(std::nullopt);
    setBursting(false);
    setBurstTitle(std::nullopt);
    m_dreams.weaveManually(m_vault.tagStats(), m_vault.files());
    // Weaving may leave no dream to show, and then nothing is opened.
    if (m_dreams.latest()) setDreamOpen(true);
}

// The tag, date and text filters go first, so that none left from an earlier search can hide the
// file about to be selected.
void ContentViewState::applyImportedFile(qint64 id)
{
    setSelectedTagNames({});
    setActiveDateFilter(std::nullopt);
    setSearchDraft(QString());
    setSelectedFileID(id);
}

void ContentViewState::reloadEXIF()
{
    const std::optional<VaultFile> file = selectedFile();
    if (file && AutoTagger::isImage(file->physicalURL)) setExif(EXIFManager::read(file->physicalURL));
    else setExif(EXIFInfo::empty());
}

bool ContentViewState::ingestDropped(const QStringList& urls) { return takeDropped(urls, nullptr); }

bool ContentViewState::ingestDroppedData(const QMimeData& data)
{
    auto standIns = std::make_shared<ReadableStandIns>();
    const QStringList paths = standIns->readablePaths(ReadableStandIns::localPaths(data));
    return takeDropped(paths, standIns);
}

// Returns true when at least one existing item was accepted, even if it is only queued or waiting.
// Empty input, or paths that have all vanished, gives false.
bool ContentViewState::takeDropped(const QStringList& urls, const std::shared_ptr<ReadableStandIns>& standIns)
{
    QSet<QByteArray> seen;
    QStringList sources;
    QStringList singles;
    for (const QString& url : urls) {
        const QFileInfo info(url);
        // A link and its target are one item. Compared as bytes: a stand-in's target may have a
        // name that only its bytes tell apart from another's.
        QByteArray dropKey;
        // realpath allocates the buffer it returns, hence the free, and gives null when the path
        // does not resolve; the cleaned absolute path then serves as the key. If /a/link points to
        // /a/b.txt and both are dropped, both keys are /a/b.txt and only the first path, as it was
        // dropped, goes on.
        if (char* resolved = ::realpath(QFile::encodeName(url).constData(), nullptr)) {
            dropKey = resolved;
            std::free(resolved);
        } else {
            dropKey = QFile::encodeName(QDir::cleanPath(info.absoluteFilePath()));
        }
        if (seen.contains(dropKey)) continue;
        seen.insert(dropKey);
        // Checked first, so a vanished archive is skipped like any vanished item.
        if (!info.exists()) continue;
        if (AutoTagger::isZIP(url)) sources.append(url);
        else if (info.isDir() && !AutoTagger::iWorkExtensions().contains(info.suffix().toLower())) sources.append(url);
        else singles.append(url);
    }
    if (!sources.isEmpty()) {
        // The batch import ignores what arrives while it runs; these wait for the next turn.
        if (m_batch.isImporting()) {
            m_waitingSources.append(sources);
            if (standIns) m_waitingStandIns.append(standIns);
        } else {
            m_batch.importSources(sources, m_vault, standIns);
        }
    }
    if (!singles.isEmpty()) {
        // Everything is captured by value because the lambda may run after this drop has returned.
        queue([this, singles, standIns] { m_vault.ingest(singles, standIns); });
    } else if (standIns) {
        // No vault ingest is queued for this drop, so its unreadable items are reported here, also
        // when urls is empty.
        reportUnreadable(*standIns);
    }
    return !sources.isEmpty() || !singles.isEmpty();
}

void ContentViewState::reportUnreadable(const ReadableStandIns& standIns)
{
    if (standIns.unreadable().isEmpty()) return;
    m_vault.setLastNotice(VaultManager::unreadableNotice(standIns.unreadable(), m_language.language()));
    m_vault.presentIngestNoticeIfNeeded();
}

void ContentViewState::handOverWaitingSources()
{
    if (m_waitingSources.isEmpty() || m_batch.isImporting()) return;
    // Both lists are emptied before the import starts, so sources added from then on collect in
    // fresh lists. Drops of two and one waiting sources leave as one import of three.
    const auto kept = std::make_shared<const QList<std::shared_ptr<const ReadableStandIns>>>(std::exchange(m_waitingStandIns, {}));
    m_batch.importSources(std::exchange(m_waitingSources, {}), m_vault, kept);
}

// The date part is taken out before tags are looked for, so its words are not read as tags. Date
// and tags replace the earlier filters, and text without either clears them.
void ContentViewState::applySearchDraft(const QString& text)
{
    const DateFilterParser::Result date = DateFilterParser::parse(text);
    setActiveDateFilter(date.range);
    setSelectedTagNames(SearchParser::parse(date.cleaned, m_vault.tagStats()).tags);
    pruneFileSelection();
}

void ContentViewState::confirmDeleteTag(const TagStat& tag)
{
    // The free words are taken against the tags as they were, so the deleted tag's own word
    // leaves the search text with it instead of staying behind as a free word.
    const QList<TagStat> known = m_vault.tagStats();
    m_vault.removeTagsFromAllFiles({tag.name});
    QStringList kept;
    for (const QString& name : std::as_const(m_selectedTagNames)) {
        if (!tag.matchesQuery(name)) kept.append(name);
    }
    setSelectedTagNames(kept);
    rewriteSearchDraft(known);
    pruneFileSelection();
    // Reset last because tag is a reference: if the caller passed the pending value itself, an
    // earlier reset would destroy it while the loop still reads it.
    setTagPendingDelete(std::nullopt);
}

void ContentViewState::addSelectedTag(const QString& name)
{
    const QString lower = Text::lowercased(name);
    // Names are compared without regard to case, so adding "Beach" when "beach" is selected keeps
    // the existing spelling. The draft is rewritten either way.
    const bool present = std::any_of(m_selectedTagNames.cbegin(), m_selectedTagNames.cend(),
                                     [&](const QString& selected) { return Text::lowercased(selected) == lower; });
    if (!present) setSelectedTagNames(m_selectedTagNames + QStringList{name});
    rewriteSearchDraft();
    pruneFileSelection();
}

void ContentViewState::startPopBurst()
{
    if (m_bursting) return;
    const std::optional<WindowDreams::Latest> latest = m_dreams.latest();
    if (!latest) return;
    setPendingPopID(latest->id);
    setBurstTitle(latest->title);
    setDreamOpen(false);
    setBursting(true);
    // The id alone cannot tell two bursts of the same dream apart. If burst 4 is abandoned and
    // burst 5 starts on the same id, the timer of burst 4 finds serial 5 and does nothing.
    const quint64 serial = ++m_burstSerial;
    const QString id = latest->id;
    QTimer::singleShot(m_timings.popDelay, this, [this, serial, id] {
        // An abandoned burst, or one replaced since, is not this step's to end.
        if (serial != m_burstSerial || m_pendingPopID != id) return;
        setPendingPopID(std::nullopt);
        const std::optional<WindowDreams::Latest> now = m_dreams.latest();
        // Another dream may have become the latest during the delay, and popping without this
        // check would remove that one.
        if (now && now->id == id) m_dreams.popLatest();
        setBursting(false);
        setBurstTitle(std::nullopt);
    });
}

void ContentViewState::pruneFileSelection()
{
    if (!m_selectedFileID) return;
    // Called for its effect on m_derived, not for its result: the position lookup below must
    // reflect the current filters.
    visibleFiles();
    if (!m_derived.visiblePosition.contains(*m_selectedFileID)) setSelectedFileID(std::nullopt);
}

void ContentViewState::rewriteSearchDraft() { rewriteSearchDraft(m_vault.tagStats()); }

// Rebuilds the draft as the free words followed by the selected tag names. If the parser leaves
// "old" from "old beach" and the selection is beach and sea, the draft becomes "old beach sea".
void ContentViewState::rewriteSearchDraft(const QList<TagStat>& knownTags)
{
    const QString remainder = SearchParser::parse(m_searchDraft, knownTags).remainder;
    QStringList parts;
    if (!remainder.isEmpty()) parts.append(remainder);
    parts.append(m_selectedTagNames);
    setSearchDraft(parts.join(u' '));
}

void ContentViewState::finishOnboarding()
{
    setOnboardingDone(true);
    setShowOnboarding(false);
}
