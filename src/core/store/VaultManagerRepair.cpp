// The passes that follow every scan and import: stored tags normalised, untagged documents
// analysed again, placeholder note bodies replaced by the document's text.
#include "store/VaultManager.h"

#include "extract/AutoTaggerAnalysis.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QRegularExpression>

namespace {

// The tag a file is given when nothing better was found: "file".
const QString kPlaceholderTag = QStringLiteral("文件");

// The last path component without a leading "<eight hex digits>_".
QString withoutHashPrefix(const QString& filename)
{
    static const QRegularExpression prefix(QStringLiteral("^[0-9A-Fa-f]{8}_"));
    QString name = filename.section(u'/', -1);
    return name.remove(prefix);
}

bool isEpubBook(const VaultFile& record)
{
    if (AutoTagger::isEPUB(record.physicalURL)) return true;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(record.filename);
    if (AutoTagger::epubExtensions().contains(AutoTagger::pathExtension(trimmed))) return true;
    return AutoTagger::isEpubName(withoutHashPrefix(record.filename)) || AutoTagger::isEpubName(record.filePath);
}

bool needsTags(const VaultFile& record)
{
    const QStringList& tags = record.tags;
    if (tags.isEmpty()) return true;
    if (tags == QStringList{kPlaceholderTag}) {
        const QString& url = record.physicalURL;
        if (AutoTagger::isPDF(url) || AutoTagger::isOffice(url) || AutoTagger::isIWork(url) || AutoTagger::isEPUB(url))
            return true;
    }
    return tags.size() <= 2 && isEpubBook(record);
}

}  // namespace

void VaultManager::sanitizeForbiddenTags()
{
    bool changed = false;
    {
        FilesBatch batch(*this);
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            const QStringList cleaned = AutoTagger::uniqued(m_files[i].tags);
            if (cleaned == m_files[i].tags) continue;
            m_files[i].tags = cleaned;
            writeTagsThrough(m_files[i]);
            changed = true;
        }
    }
    if (changed) persistCatalogTreeAndLabels();
}

void VaultManager::backfillEmptyTags()
{
    const AppLanguage language = LanguageStore::shared().language();
    bool learnt = false;
    bool changed = false;
    {
        FilesBatch batch(*this);
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            if (!needsTags(m_files[i])) continue;
            const AutoTagger::Analysis analysis = AutoTagger::analyze(m_files[i].physicalURL);
            if (!analysis.pendingVisionTerms.isEmpty())
                m_services->enqueueVisionTerms(analysis.pendingVisionTerms, language, {m_files[i].id});
            m_lexicon.ingest(analysis.tags, analysis.extractedText);
            learnt = true;

            const QStringList fresh = AutoTagger::uniqued(analysis.tags);
            if (fresh.isEmpty() || fresh == m_files[i].tags) continue;
            m_files[i].tags = fresh;
            m_files[i].tagLanguages = VaultScanner::tagLanguages(fresh, analysis.languageCode);

            const VaultFile& record = m_files[i];
            writeNote(record, fresh, keptOrGeneratedBody(record, fresh, analysis.extractedText));
            writeKeywordsIfImage(record, fresh);
            filesEdited();
            changed = true;
        }
    }
    if (learnt) m_lexicon.persist(m_physicalRoot);
    if (changed) persistCatalogTreeAndLabels();
}

void VaultManager::backfillStubBodies()
{
    bool changed = false;
    for (const VaultFile& record : std::as_const(m_files)) {
        if (AutoTagger::isImage(record.physicalURL)) continue;
        const QString present = preservedBody(record);
        if (!CompanionNote::isPlaceholderBody(present)) continue;
        const AutoTagger::Analysis analysis = AutoTagger::analyze(record.physicalURL);
        const QString body =
            AutoTagger::markdownBody(VaultPaths::deletingPathExtension(record.filename), record.tags, analysis.extractedText);
        if (CompanionNote::isPlaceholderBody(body) || body == present) continue;
        writeNote(record, record.tags, body);
        changed = true;
    }
    if (changed) setTree(VaultScanner::buildTree(m_files));
}
