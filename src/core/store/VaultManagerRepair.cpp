// The passes that follow every scan and import: stored tags normalised, untagged documents
// analysed again, placeholder note bodies replaced by the document's text. What they read comes
// from a RepairReading, made off the main thread by the refresh and the registration.
#include "store/VaultManager.h"

#include "l10n/LanguageStore.h"
#include "store/RepairReading.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

void VaultManager::repairRecords(const RepairReading& reading)
{
    sanitizeForbiddenTags(&reading);
    const QHash<qint64, QString> rewritten = backfillEmptyTags(reading);
    backfillStubBodies(reading, rewritten);
}

void VaultManager::sanitizeForbiddenTags() { sanitizeForbiddenTags(nullptr); }

void VaultManager::sanitizeForbiddenTags(const RepairReading* reading)
{
    bool changed = false;
    {
        FilesBatch batch(*this);
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            // Read through a const view: a shared list is copied only when a record changes.
            const VaultFile& seen = std::as_const(m_files)[i];
            if (reading && reading->knownNeedsTags(seen).has_value()) continue;  // found clean in the background
            const QStringList cleaned = AutoTagger::uniqued(seen.tags);
            if (cleaned == seen.tags) continue;
            VaultFile& record = m_files[i];
            record.tags = cleaned;
            const std::optional<QString> read = reading ? reading->body(record.id) : std::nullopt;
            writeNote(record, cleaned, read ? *read : preservedBody(record));
            writeKeywordsIfImage(record, cleaned);
            filesEdited();
            changed = true;
        }
    }
    if (changed) persistCatalogTreeAndLabels();
}

void VaultManager::backfillEmptyTags() { backfillEmptyTags(RepairReading::forEmptyTags(m_files, m_physicalRoot)); }

QHash<qint64, QString> VaultManager::backfillEmptyTags(const RepairReading& reading)
{
    const AppLanguage language = LanguageStore::shared().language();
    QHash<qint64, QString> written;
    bool learnt = false;
    {
        FilesBatch batch(*this);
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            const VaultFile& seen = std::as_const(m_files)[i];
            const std::optional<bool> known = reading.knownNeedsTags(seen);
            if (!(known ? *known : RepairReading::needsTags(seen))) continue;
            // A record that was not read for (it changed meanwhile) waits for the next run.
            const AutoTagger::Analysis* analysis = reading.analysis(seen.id);
            if (!analysis) continue;
            if (!analysis->pendingVisionTerms.isEmpty())
                m_services->enqueueVisionTerms(analysis->pendingVisionTerms, language, {seen.id});
            m_lexicon.ingest(analysis->tags, analysis->extractedText);
            learnt = true;

            const QStringList fresh = AutoTagger::uniqued(analysis->tags);
            if (fresh.isEmpty() || fresh == seen.tags) continue;
            VaultFile& record = m_files[i];
            record.tags = fresh;
            record.tagLanguages = VaultScanner::tagLanguages(fresh, analysis->languageCode);

            const QString body = keptOrGeneratedBody(record, fresh, analysis->extractedText, reading.body(record.id));
            writeNote(record, fresh, body);
            written.insert(record.id, body);
            writeKeywordsIfImage(record, fresh);
            filesEdited();
        }
    }
    if (learnt) m_lexicon.persist(m_physicalRoot);
    if (!written.isEmpty()) persistCatalogTreeAndLabels();
    return written;
}

void VaultManager::backfillStubBodies() { backfillStubBodies(RepairReading::forStubBodies(m_files, m_physicalRoot), {}); }

void VaultManager::backfillStubBodies(const RepairReading& reading, const QHash<qint64, QString>& rewritten)
{
    bool changed = false;
    for (const VaultFile& record : std::as_const(m_files)) {
        // A note the pass before has just written holds the document's text, or the tag line
        // the same text would give again.
        if (!reading.hasStubBody(record.id) || rewritten.contains(record.id)) continue;
        const AutoTagger::Analysis* analysis = reading.analysis(record.id);
        if (!analysis) continue;
        const QString present = reading.body(record.id).value_or(QString());
        const QString body =
            AutoTagger::markdownBody(VaultPaths::deletingPathExtension(record.filename), record.tags, analysis->extractedText);
        if (CompanionNote::isPlaceholderBody(body) || body == present) continue;
        writeNote(record, record.tags, body);
        changed = true;
    }
    if (changed) setTreeFromFiles();
}
