// Tagging one stored file again on request, adding to the tags it has.
#include "store/VaultManager.h"

#include "assistant/VaultAsker.h"
#include "engines/LLMSettingsStore.h"
#include "extract/AutoTaggerAnalysis.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>

#include <QPointer>
#include <QtConcurrent>

void VaultManager::supplementAutoTagsAsync(const VaultFile& file, std::function<void()> completion)
{
    // Started, not awaited: the task runs on by itself.
    supplement(file, std::move(completion));
}

QCoro::Task<> VaultManager::supplement(VaultFile snapshot, std::function<void()> completion)
{
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    const AppLanguage language = LanguageStore::shared().language();
    const std::shared_ptr<VaultServices> services = m_services;
    const QString root = m_physicalRoot;
    QPointer<VaultManager> self(this);

    const QString path = snapshot.physicalURL;
    const qint64 id = snapshot.id;
    const auto job = [path, id, language, services] {
        AutoTagger::Analysis analysis = AutoTagger::analyze(path);
        if (!analysis.pendingVisionTerms.isEmpty()) services->enqueueVisionTerms(analysis.pendingVisionTerms, language, {id});
        return analysis;
    };
    QFuture<AutoTagger::Analysis> pending = QtConcurrent::run(job);
    const AutoTagger::Analysis analysis = co_await pending;
    if (!self) co_return;

    const QString excerpt = Text::trimmedWhitespaceAndNewlines(analysis.extractedText);
    QStringList modelTags;
    if (!excerpt.isEmpty()) {
        const QStringList merged = AutoTagger::uniqued(snapshot.tags + AutoTagger::uniqued(analysis.tags));
        try {
            QCoro::Task<QList<PlivetTerm>> call =
                VaultAsker::classifyTags(snapshot.filename, excerpt, merged, analysis.languageCode, settings);
            const QList<PlivetTerm> terms = co_await call;
            for (const PlivetTerm& term : terms) modelTags.append(term.displayTag);
        } catch (...) {
            modelTags.clear();  // no model tags; the local ones still count
        }
        if (!self) co_return;
    }

    // Learnt and written at the writers' turn, and only into the workspace the file belongs to.
    QCoro::Task<bool> turn = stillOn(root);
    const bool onRoot = co_await turn;
    if (!self) co_return;
    if (onRoot) {
        QStringList found = storedTags(analysis.tags, excerpt);
        if (!excerpt.isEmpty()) found += storedTags(modelTags, excerpt);
        applySupplementResult(snapshot, found, analysis.extractedText, analysis.languageCode);
    }
    if (completion) completion();
}

void VaultManager::applySupplementResult(const VaultFile& snapshot, const QStringList& found,
                                         const QString& extractedText, const std::optional<QString>& languageCode)
{
    const std::optional<qsizetype> position = positionOf(snapshot.id);
    if (!position) return;  // removed meanwhile

    // The tags as they are now come first, so an edit made while the analysis and the model
    // call ran stays; the supplement only adds.
    VaultFile& record = m_files[*position];
    const QStringList merged = AutoTagger::uniqued(record.tags + found);
    record.tags = merged;
    record.tagLanguages = VaultScanner::tagLanguages(merged, languageCode);

    const VaultFile& current = record;
    writeNote(current, merged, keptOrGeneratedBody(current, merged, extractedText));
    // Written even when the list is empty, so stale keywords go.
    writeKeywordsIfImage(current, merged);
    filesEdited();
    saveCatalog(m_physicalRoot, nextFileId());
    m_services->rewriteLabelIndex(m_physicalRoot, m_files, &m_lexicon);
}
