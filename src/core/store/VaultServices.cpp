/*
 * Forwards the store's requests to the modules that consolidate folders, extract text, write image
 * keywords, queue label translations and rewrite the label index. It keeps no state between calls
 * apart from the one shared instance. Keyword writing is the one call that absorbs failures.
 */
#include "vault/VaultServices.h"

#include "engines/DynamicVisionLexicon.h"
#include "extract/DocumentExtractor.h"
#include "extract/EXIFManager.h"
#include "ingest/LabelIndex.h"
#include "ingest/VaultConsolidator.h"
#include "vault/FileStates.h"

#include <exception>

VaultServices::Consolidation VaultServices::consolidate(const QString& root) const
{
    VaultConsolidator::Result result = VaultConsolidator::consolidate(root);
    return {result.moved, std::move(result.tagsByHash), std::move(result.hostedPaths), std::move(result.failure)};
}

QString VaultServices::extractText(const QString& path) const { return DocumentExtractor::extract(path).text; }

void VaultServices::writeKeywords(const QStringList& tags, const QString& imagePath) const
{
    // Keywords are a convenience copy of the tags: a file that cannot take them keeps its tags.
    try {
        // The order matters: when the write throws, wroteInto is skipped and the file is not
        // recorded as written by us.
        EXIFManager::writeKeywords(tags, imagePath);
        // Our own write is no new content of the file.
        FileStates::wroteInto(imagePath);
    } catch (const std::exception&) {
    }
}

void VaultServices::enqueueVisionTerms(const QStringList& terms, AppLanguage language, const QList<qint64>& fileIds) const
{
    DynamicVisionLexicon::shared().enqueue(terms, language, fileIds);
}

void VaultServices::rewriteLabelIndex(const QString& root, const QList<VaultFile>& files,
                                      const PlivetLexicon* lexicon) const
{
    LabelIndex::rewrite(root, files, lexicon);
}

std::shared_ptr<VaultServices> VaultServices::standard()
{
    // Created once, on first use, even with several threads calling. Background jobs can hold
    // their own reference.
    static const std::shared_ptr<VaultServices> services = std::make_shared<VaultServices>();
    return services;
}
