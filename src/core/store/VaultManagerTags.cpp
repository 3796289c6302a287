// Writing one file's tags, and the tag edits of the detail pane, the related-files strip, the
// keyword panel and the tag list.
#include "store/VaultManager.h"

#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QSet>

namespace {

const QString kWriteKeywords = QStringLiteral("write_keywords");

}  // namespace

// Call this after the records have changed. The cached statistics are dropped even inside a batch,
// so a reader never gets old ones, while the signal is held back: an open batch is just marked
// dirty.
void VaultManager::filesEdited()
{
    m_cachedTagStats.reset();
    if (m_filesBatchDepth > 0) m_filesBatchDirty = true;
    else emit filesChanged(m_files);
}

void VaultManager::writeNote(const VaultFile& record, const QStringList& tags, const QString& body) const
{
    // Only PlivetError is absorbed here; any other exception reaches the caller.
    try {
        CompanionNote::writeMarkdown(m_physicalRoot, record.id, record.filename, record.filePath, tags, body);
    } catch (const PlivetError&) {
        // The record changes all the same; the next write of this note brings it in line.
    }
}

void VaultManager::writeKeywordsIfImage(const VaultFile& record, const QStringList& tags) const
{
    if (VaultScanner::takesKeywords(record.physicalURL)) m_services->writeKeywords(tags, record.physicalURL);
}

QString VaultManager::preservedBody(const VaultFile& record) const
{
    return CompanionNote::markdownSummaryPreservingBody(m_physicalRoot, record.markdownPath);
}

// A body passed in read saves going to the disk, and an empty one counts as read: it leads to a
// generated body, not to a second look at the note. Text that is neither empty nor a placeholder
// is returned unchanged, so a user's own note survives retagging.
QString VaultManager::keptOrGeneratedBody(const VaultFile& record, const QStringList& tags, const QString& extractedText,
                                          const std::optional<QString>& read) const
{
    const QString present = read ? *read : preservedBody(record);
    if (!present.isEmpty() && !CompanionNote::isPlaceholderBody(present)) return present;
    return AutoTagger::markdownBody(VaultPaths::deletingPathExtension(record.filename), tags, extractedText);
}

// Expects record.tags to hold the new list already. The body is fetched from the present note
// before writeNote replaces that note. The catalogue is not saved here, so the caller must do it
// after its last change.
void VaultManager::writeTagsThrough(const VaultFile& record)
{
    writeNote(record, record.tags, preservedBody(record));
    writeKeywordsIfImage(record, record.tags);
    filesEdited();
}

void VaultManager::persistCatalogTreeAndLabels()
{
    saveCatalog(m_physicalRoot, nextFileId());
    setTreeFromFiles();
    m_services->rewriteLabelIndex(m_physicalRoot, m_files, &m_lexicon);
}

// The position holds until m_files is changed in length or order. Callers that may be deferred
// therefore keep the id and look the position up when they really run.
std::optional<qsizetype> VaultManager::positionOf(qint64 id) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files[i].id == id) return i;
    }
    return std::nullopt;
}

// The lexicon takes in the raw list, before duplicates are dropped, and is persisted on each call.
QStringList VaultManager::storedTags(const QStringList& rawTags, const QString& excerpt)
{
    m_lexicon.ingest(rawTags, excerpt);
    m_lexicon.persist(m_physicalRoot);
    return AutoTagger::uniqued(rawTags);
}

// Replaces the whole tag list, so a caller that wants to add must pass the old tags as well. The
// position is not checked and must be valid. The lexicon learns the tags before enforceTagGroups
// has its say, and saving the catalogue is left to the caller.
void VaultManager::applyTags(qsizetype position, const QStringList& tags)
{
    const QStringList tagsNow = enforceTagGroups(AutoTagger::uniqued(storedTags(tags, QString())));

    // The language has to be taken from the old map before that map is replaced below. With
    // entries "a" as "fr" and "b" as "en", the first in key order wins and "fr" is passed on.
    VaultFile& record = m_files[position];
    // The map is ordered, so "the document's language" is the same value on every run.
    const std::optional<QString> docLang =
        record.tagLanguages.isEmpty() ? std::nullopt : std::optional<QString>(record.tagLanguages.first());
    record.tags = tagsNow;
    record.tagLanguages = VaultScanner::tagLanguages(tagsNow, docLang);

    writeTagsThrough(record);
}

// Just the id of the given file is used; its other fields may be out of date. A file removed
// before a deferred call runs is skipped without a word.
void VaultManager::updateTags(const VaultFile& file, const QStringList& tags)
{
    if (deferWhileRefreshing([this, file, tags] { updateTags(file, tags); })) return;
    const std::optional<qsizetype> position = positionOf(file.id);
    if (!position) return;
    applyTags(*position, tags);
    persistAll();
    scheduleSmartRules();
}

int VaultManager::addTagToFiles(const QList<qint64>& ids, const QString& tag)
{
    // Tested before deferring, so a tag with no usable key is never queued.
    if (Text::foldedKey(tag).isEmpty()) return 0;
    if (deferWhileRefreshing([this, ids, tag] { addTagToFiles(ids, tag); })) return 0;
    int changed = 0;
    {
        FilesBatch batch(*this);
        for (const qint64 id : ids) {
            const std::optional<qsizetype> position = positionOf(id);
            if (!position) continue;
            const QStringList merged = AutoTagger::uniqued(m_files[*position].tags + QStringList{tag});
            // A file whose list stays the same is neither written nor counted.
            if (merged == m_files[*position].tags) continue;
            applyTags(*position, merged);
            ++changed;
        }
    }
    if (changed > 0) {
        persistAll();
        scheduleSmartRules();
    }
    return changed;
}

// Unlike addTagToFiles, this does not skip files that already have the tags: their note and image
// keywords are written again, and they count as updated. An id listed twice counts twice.
int VaultManager::applyNextStep(const AskNextStep& step)
{
    if (step.kind != kWriteKeywords) return 0;
    if (deferWhileRefreshing([this, step] { applyNextStep(step); })) return 0;
    int updated = 0;
    {
        FilesBatch batch(*this);
        for (const qint64 id : step.fileIDs) {
            const std::optional<qsizetype> position = positionOf(id);
            if (!position) continue;
            applyTags(*position, AutoTagger::uniqued(m_files[*position].tags + step.tags));
            ++updated;
        }
    }
    if (updated > 0) {
        persistAll();
        scheduleSmartRules();
    }
    return updated;
}

void VaultManager::removeTagsFromAllFiles(const QStringList& names)
{
    QSet<QString> keys;
    for (const QString& name : names) keys.insert(Text::foldedKey(name));
    // Without this, a blank name would also strip tags whose key folds to nothing.
    keys.remove(QString());
    if (keys.isEmpty()) return;
    if (deferWhileRefreshing([this, names] { removeTagsFromAllFiles(names); })) return;

    bool changed = false;
    {
        FilesBatch batch(*this);
        const qsizetype count = m_files.size();
        for (qsizetype i = 0; i < count; ++i) {
            const VaultFile& current = m_files[i];
            QStringList kept;
            for (const QString& t : current.tags) {
                if (!keys.contains(Text::foldedKey(t))) kept.append(t);
            }
            if (kept == current.tags) continue;

            VaultFile& record = m_files[i];
            // The record is edited directly and not through applyTags, so the lexicon does not
            // take in the remaining tags again. Smart rules are not scheduled here either; a rule
            // that adds a removed name could bring it back.
            record.tags = AutoTagger::uniqued(kept);
            // erase returns the next entry, so the iterator is advanced by hand only when the
            // entry stays.
            for (auto it = record.tagLanguages.begin(); it != record.tagLanguages.end();) {
                if (keys.contains(Text::foldedKey(it.key()))) it = record.tagLanguages.erase(it);
                else ++it;
            }
            writeTagsThrough(record);
            changed = true;
        }
    }
    if (!changed) return;
    persistCatalogTreeAndLabels();
    persistPlivetTree();
}
