// The detail column's actions: the tag editor's edits, the import card's drop zone and the
// summary export.
#include "window/ContentViewState.h"

#include "engines/AIEngineType.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Text.h"
#include "ingest/ReadableStandIns.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "tagging/TagGroupsStore.h"
#include "window/SummaryExportRun.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// The window may be gone by the time the export ends, so it is held by a guarded pointer and
// checked after the wait. The inputs are taken by value to live as long as the coroutine. The busy
// flag falls last, when the result or the error is already in place.
QCoro::Task<> runSummaryExport(QPointer<ContentViewState> state, SummaryExportRun::Inputs inputs)
{
    const SummaryExportRun::Outcome outcome = co_await SummaryExportRun::run(std::move(inputs));
    if (!state) co_return;
    if (outcome.result) state->setLastExport(outcome.result);
    else state->setExportError(outcome.error);
    state->setExportingSummary(false);
}

}  // namespace

QList<TagGroup> ContentViewState::relevantTagGroups(const VaultFile& file) const
{
    QList<TagGroup> out;
    for (const TagGroup& group : tagGroupsStore().groups()) {
        // A group with fewer than two tags offers nothing to switch to, and one without a current
        // member among the file's tags does not concern this file.
        if (group.enabled && group.tags.size() >= 2 && m_vault.currentGroupMember(file.tags, group)) out.append(group);
    }
    return out;
}

// Every edit of the tag editor ends the same way: stored, the EXIF card read again, the file kept
// selected.
void ContentViewState::writeTags(const VaultFile& file, const QStringList& tags)
{
    m_vault.updateTags(file, tags);
    reloadEXIF();
    setSelectedFileID(file.id);
}

void ContentViewState::removeTag(const VaultFile& file, const QString& tag)
{
    QStringList tags = file.tags;
    // Compares exactly, case included, and removes every occurrence; addTag below compares folded
    // keys instead.
    tags.removeAll(tag);
    writeTags(file, tags);
}

void ContentViewState::pickGroupMember(const VaultFile& file, const QString& member)
{
    writeTags(file, AutoTagger::uniqued(file.tags + QStringList{member}));
}

void ContentViewState::clearGroupMembers(const VaultFile& file, const TagGroup& group)
{
    writeTags(file, m_vault.clearGroupStates(file.tags, group));
}

// The draft is copied before it is cleared, and cleared even when it holds only blanks. A tag
// whose folded key the file already has is not added again, but the list is still written, so the
// edit ends like the others.
void ContentViewState::addTag(const VaultFile& file)
{
    const QString text = Text::trimmedWhitespaceAndNewlines(m_tagDraft);
    setTagDraft(QString());
    if (text.isEmpty()) return;
    QStringList tags = file.tags;
    const QString key = Text::foldedKey(text);
    if (std::none_of(tags.cbegin(), tags.cend(), [&key](const QString& t) { return Text::foldedKey(t) == key; }))
        tags.append(text);
    writeTags(file, tags);
}

bool ContentViewState::canAddTag() const { return !Text::trimmedWhitespace(m_tagDraft).isEmpty(); }

void ContentViewState::supplementTags(const VaultFile& file)
{
    // One run at a time for the window, whichever file it is for. The id set here blocks further
    // calls until the callback clears it.
    if (m_supplementingFileID) return;
    setSupplementingFileID(file.id);
    // The callback can come after the window is gone; the guarded pointer is then null and nothing
    // is touched.
    QPointer<ContentViewState> self(this);
    m_vault.supplementAutoTagsAsync(file, [self] {
        if (!self) return;
        self->setSupplementingFileID(std::nullopt);
        self->reloadEXIF();
    });
}

bool ContentViewState::dropOnImportZone(const QStringList& paths) { return takeOnImportZone(paths, nullptr); }

bool ContentViewState::dropDataOnImportZone(const QMimeData& data)
{
    auto standIns = std::make_shared<ReadableStandIns>();
    const bool taken = takeOnImportZone(standIns->readablePaths(ReadableStandIns::localPaths(data)), standIns);
    // A refused drop has already set the hint as its error, so unreadable items are reported only
    // when something was taken.
    if (taken) reportUnreadable(*standIns);
    return taken;
}

// One ZIP or ordinary folder sends the whole drop to the batch import: a photo dropped with a
// folder goes along with it. Otherwise files and iWork packages are ingested one by one, and a
// drop with neither is refused with a hint.
bool ContentViewState::takeOnImportZone(const QStringList& paths, const std::shared_ptr<ReadableStandIns>& standIns)
{
    // An iWork document can be a folder on disk. It counts as a single document here, not as a
    // folder to be imported.
    const auto isPackage = [](const QFileInfo& info) {
        return AutoTagger::iWorkExtensions().contains(info.suffix().toLower());
    };
    // Existence first, as for drops on the window: a vanished "x.zip" is nothing usable.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        if (AutoTagger::isZIP(path) || (info.isDir() && !isPackage(info))) {
            m_batch.importSources(paths, m_vault, standIns);
            return true;
        }
    }
    QStringList singles;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Paths that no longer exist are neither file nor folder and drop out here.
        if (info.isFile() || (info.isDir() && isPackage(info))) singles.append(path);
    }
    if (singles.isEmpty()) {
        m_vault.setLastError(BatchImportViewModel::hintText(m_language.language()));
        return false;
    }
    queue([this, singles, standIns] { m_vault.ingest(singles, standIns); });
    return true;
}

// Names the first thing that is missing, tags before files. With three visible files and the tags
// a and b, the hint gets "3" and "a × b".
QString ContentViewState::exportHint() const
{
    const AppLanguage lang = m_language.language();
    if (m_selectedTagNames.isEmpty()) return L10n::t(QStringLiteral("export.needTags"), lang);
    const QList<VaultFile>& visible = visibleFiles();
    if (visible.isEmpty()) return L10n::t(QStringLiteral("export.needFiles"), lang);
    return L10n::t(QStringLiteral("export.hint"),
                   {QString::number(visible.size()), m_selectedTagNames.join(QStringLiteral(" × "))}, lang);
}

void ContentViewState::exportTagSummary()
{
    if (m_exportingSummary) return;
    setExportError(std::nullopt);
    // Raised before the start, because the coroutine begins to run at once and lowers the flag
    // itself when it ends.
    setExportingSummary(true);
    // The inputs are a snapshot: tags, files, settings and a copy of the lexicon as they are now.
    // Later changes in the window do not reach an export under way, and its pool threads read none
    // of the window's state.
    runSummaryExport(this, {m_selectedTagNames, visibleFiles(), m_vault.physicalRoot(), m_language.language(),
                            m_llm.settings(), AIEngineTypes::storedChoice(),
                            std::make_shared<const PlivetLexicon>(m_vault.lexicon())});
}

// A single compared file does not narrow the citations, unlike in focusFilesForAsk, where one is
// enough.
QList<VaultFile> ContentViewState::citationFiles() const
{
    const QList<VaultFile>& compared = compareFiles();
    return compared.size() >= 2 ? compared : visibleFiles();
}
