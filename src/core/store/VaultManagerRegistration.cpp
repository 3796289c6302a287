// Recording the files that the batch importer has already placed inside the workspace.
#include "store/VaultManager.h"

#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/VaultWalk.h"

#include <QSet>

#include <algorithm>

int VaultManager::registerExtractedFiles(const QList<ArchiveImporter::Finding>& findings)
{
    if (findings.isEmpty()) return 0;
    const QString root = m_physicalRoot;
    const QString boundary = VaultWalk::resolved(root);
    QSet<QString> knownPaths;
    for (const VaultFile& f : std::as_const(m_files)) knownPaths.insert(f.filePath);

    int registered = 0;
    {
        FilesBatch batch(*this);
        for (const ArchiveImporter::Finding& finding : findings) {
            const QString hash = finding.contentHash.toLower();
            if (existingFile(hash)) continue;
            // Notes, keywords and permissions are written at the finding's place: only ever
            // inside this workspace.
            if (boundary.isEmpty() || !VaultWalk::isInside(VaultWalk::resolved(finding.url), boundary)) continue;
            const QString hosted = VaultScanner::relativePath(root, finding.url);
            if (hosted.isEmpty() || knownPaths.contains(hosted)) continue;
            knownPaths.insert(hosted);

            const qint64 id = reserveFileId();
            // Learnt here, written once after the loop.
            m_lexicon.ingest(finding.tags, finding.extractedText);
            const QStringList tags = AutoTagger::uniqued(finding.tags);
            const QString filename = VaultPaths::lastPathComponent(finding.url);
            const QString body =
                AutoTagger::markdownBody(VaultPaths::deletingPathExtension(filename), tags, finding.extractedText);
            QString notePath;
            try {
                notePath = CompanionNote::writeMarkdown(root, id, filename, hosted, tags, body);
            } catch (const PlivetError&) {
                notePath = VaultPaths::markdownRelative(id, filename);
            }

            VaultFile record = VaultFile::located(id, finding.url, hosted, notePath);
            record.tags = tags;
            record.contentHash = hash;
            record.byteSize = finding.byteSize;
            record.createdAt = finding.createdAt;
            record.tagLanguages = VaultScanner::tagLanguages(tags, finding.languageCode);
            m_files.append(record);
            filesEdited();

            if (VaultScanner::takesKeywords(finding.url) && !tags.isEmpty()) m_services->writeKeywords(tags, finding.url);
            VaultScanner::prepareOpenableCopy(finding.url);
            ++registered;
        }
    }
    if (registered == 0) return 0;
    m_lexicon.persist(root);

    QList<VaultFile> sorted = m_files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const VaultFile& a, const VaultFile& b) { return a.id < b.id; });
    setFiles(sorted);
    VaultScanner::persistCatalog(root, m_files, nextFileId());
    setTree(VaultScanner::buildTree(m_files));

    QList<VaultFile> collapsed = m_files;
    m_recentCollapsedNames = VaultScanner::collapseDuplicateContent(root, collapsed);
    setFiles(collapsed);

    m_lexicon.load(root);
    sanitizeForbiddenTags();
    backfillEmptyTags();
    backfillStubBodies();
    m_services->rewriteLabelIndex(root, m_files, &m_lexicon);
    persistPlivetTree();
    return registered;
}
