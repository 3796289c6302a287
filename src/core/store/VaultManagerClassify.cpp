// The model's tags for newly imported files, and on the cloud road a summary of each.
#include "store/VaultManager.h"

#include "assistant/VaultAsker.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalEngineOfflineError.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"
#include "tagging/Tag.h"
#include "vault/VaultScanner.h"

#include <QPointer>

// Empties the queue of pending files and asks a model for tags, one file after another, over
// either the local engine or the cloud. Each answer feeds the shared lexicon and is then merged
// into the file's record. On the cloud road a second pass over the same batch asks for summaries.
// Every model call suspends the coroutine, so the manager, the workspace and the file's position
// are checked again before an answer is written.
std::optional<qsizetype> VaultManager::pendingFilePosition(const PendingClassification& entry) const
{
    // The records may have changed while the model was asked: look again every time.
    if (const std::optional<qsizetype> byId = positionOf(entry.id)) return byId;
    // Fallback when the id is gone: the first record in list order with the same name wins, with
    // or without its hash prefix.
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const QString& name = m_files[i].filename;
        if (name == entry.filename || VaultScanner::withoutHashPrefix(name) == entry.filename) return i;
    }
    return std::nullopt;
}

void VaultManager::applyModelTags(const PendingClassification& entry, const QStringList& newTags)
{
    const std::optional<qsizetype> found = pendingFilePosition(entry);
    if (!found) return;
    const VaultFile& file = m_files[*found];
    // Existing tags stay in front and the model's go to the end, the side enforceTagGroups counts
    // as newest.
    const QStringList merged = AutoTagger::uniqued(file.tags + newTags);
    const std::optional<qsizetype> position = positionOf(file.id);
    if (!position) return;
    applyTags(*position, merged);
    persistAll();
    scheduleSmartRules();
}

QCoro::Task<> VaultManager::classifyPendingIfNeeded()
{
    // Taking the whole queue before the first suspension means files queued during the run wait
    // for the next call, and none is asked twice.
    const QList<PendingClassification> batch = std::exchange(m_pendingClassify, {});
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    const bool localRoad = AIServiceManager::shared().engineTypeRaw() == QLatin1String("local");
    if (batch.isEmpty()) co_return;
    // Without usable cloud settings the batch is dropped: nothing asks for these files again.
    if (!localRoad && !settings.isConfigured()) co_return;

    QPointer<VaultManager> self(this);
    const QString root = m_physicalRoot;
    for (const PendingClassification& entry : batch) {
        QStringList newTags;
        QList<PlivetTerm> terms;
        try {
            if (localRoad) {
                const std::optional<qsizetype> position = positionOf(entry.id);
                if (!position) continue;
                // Copied out of the record, since m_files may change while the engine works.
                const QString path = m_files[*position].physicalURL;
                QCoro::Task<QStringList> call = AIServiceManager::shared().extractTags(path);
                const QStringList returned = co_await call;
                for (const QString& tag : returned) {
                    if (!Text::isBlank(tag)) newTags.append(tag);
                }
            } else {
                // Detection from the excerpt runs only when the entry carries no language.
                const std::optional<QString> fileLanguage =
                    entry.language ? entry.language : Tag::detectLanguage(entry.excerpt);
                QCoro::Task<QList<PlivetTerm>> call =
                    VaultAsker::classifyTags(entry.filename, entry.excerpt, entry.tags, fileLanguage, settings);
                terms = co_await call;
                for (const PlivetTerm& term : std::as_const(terms)) {
                    // Here " tax " becomes "tax"; the local road drops blank tags but keeps the
                    // others as returned.
                    const QString tag = Text::trimmedWhitespaceAndNewlines(term.displayTag);
                    if (!tag.isEmpty()) newTags.append(tag);
                }
            }
        } catch (const LocalEngineOfflineError& e) {
            // The manager may have been destroyed during the await, so no member is touched before
            // this test.
            if (!self) co_return;
            setLastError(e.localizedDescription(LanguageStore::shared().language()));
            continue;
        } catch (...) {
            if (!self) co_return;
            continue;  // this file keeps its tags; the next one is asked all the same
        }
        if (!self) co_return;
        // The answer is written at the writers' turn, and only into the workspace it is about.
        QCoro::Task<bool> turn = stillOn(root);
        // A false turn ends the whole run, remaining files and summaries included.
        if (!co_await turn) co_return;
        if (newTags.isEmpty()) continue;
        if (localRoad) {
            m_lexicon.ingest(newTags, entry.excerpt);
        } else {
            for (const PlivetTerm& term : std::as_const(terms)) m_lexicon.merge(term);
        }
        applyModelTags(entry, newTags);
    }

    m_lexicon.persist(m_physicalRoot);
    persistPlivetTree();
    scheduleSmartRules();
    if (localRoad) co_return;

    // This covers files whose tagging failed too, and sends the tags held since queueing, not the
    // merged ones.
    for (const PendingClassification& entry : batch) {
        QString reply;
        try {
            QCoro::Task<QString> call = requestAISummary(entry.language.value_or(QStringLiteral("unknown")), entry.filename,
                                                         entry.tags, entry.excerpt, settings);
            reply = co_await call;
        } catch (...) {
            if (!self) co_return;
            continue;
        }
        if (!self) co_return;
        QCoro::Task<bool> turn = stillOn(root);
        if (!co_await turn) co_return;
        const QString summary = Text::trimmedWhitespaceAndNewlines(reply);
        if (summary.isEmpty()) continue;
        // A file removed in the meantime has no position, and its summary is discarded.
        const std::optional<qsizetype> position = pendingFilePosition(entry);
        if (!position) continue;
        const VaultFile file = m_files[*position];
        writeAISummary(file, summary);
    }
}
