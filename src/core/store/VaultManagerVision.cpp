// Translations of image labels that arrive after the files were tagged with the English label.
#include "store/VaultManager.h"

#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultScanner.h"

#include <QMap>

#include <algorithm>

namespace {

// Sorts its own copy. Plain QString comparison goes by UTF-16 units and would put U+1F600 before
// U+FF01; by code point U+FF01 comes first.
QStringList codePointOrder(QStringList texts)
{
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    return texts;
}

}  // namespace

void VaultManager::visionTranslationsArrived(const QHash<QString, QString>& translations, AppLanguage,
                                             const QHash<QString, QList<qint64>>& fileHits)
{
    applyVisionTranslations(translations, fileHits);
}

void VaultManager::applyVisionTranslations(const QHash<QString, QString>& translations,
                                           const QHash<QString, QList<qint64>>& fileHits)
{
    // The deferred job calls translateVisionLabels directly, so it is not deferred a second time
    // when its turn comes.
    if (deferWhileRefreshing([this, translations, fileHits] { translateVisionLabels(translations, fileHits); })) return;
    translateVisionLabels(translations, fileHits);
}

// Works in two ways. A tag that matches a label is replaced in any file, and files listed in
// fileHits get the translation even without that tag. With "dog" translated as "chien" and a hit
// on file 7, file 3 tagged "dog" becomes "chien", and file 7 tagged "beach" becomes "beach",
// "chien".
void VaultManager::translateVisionLabels(const QHash<QString, QString>& translations,
                                         const QHash<QString, QList<qint64>>& fileHits)
{
    // Folded label -> translation. Labels are visited in code-point order, so when two fold to
    // the same key the later one wins on every run.
    QMap<QString, QString> labels;
    for (const QString& label : codePointOrder(translations.keys())) {
        const QString key = Text::foldedKey(label);
        const QString translation = Text::trimmedWhitespaceAndNewlines(translations.value(label));
        // A blank translation is left out, as it would replace a good tag with nothing.
        if (!key.isEmpty() && !translation.isEmpty()) labels.insert(key, translation);
    }
    if (labels.isEmpty()) return;

    // A set per file, so two labels with the same translation add it once.
    QHash<qint64, QSet<QString>> additions;
    for (auto it = fileHits.cbegin(); it != fileHits.cend(); ++it) {
        const auto label = labels.constFind(Text::foldedKey(it.key()));
        if (label == labels.cend()) continue;
        for (const qint64 id : it.value()) additions[id].insert(*label);
    }

    bool changed = false;
    {
        FilesBatch batch(*this);
        const qsizetype count = m_files.size();
        for (qsizetype i = 0; i < count; ++i) {
            QStringList result;
            for (const QString& tag : std::as_const(m_files[i].tags)) {
                const auto label = labels.constFind(Text::foldedKey(tag));
                result.append(label == labels.cend() ? tag : *label);
            }
            const QSet<QString> added = additions.value(m_files[i].id);
            // Set order can differ between runs; sorting keeps the stored tag order stable.
            if (!added.isEmpty()) result = AutoTagger::uniqued(result + codePointOrder(added.values()));
            if (result == m_files[i].tags) continue;

            VaultFile& record = m_files[i];
            // Two labels may share a translation, so replaced tags can now be duplicates.
            record.tags = AutoTagger::uniqued(result);
            // The language travels with the tag under exactly its folded English key.
            for (auto label = labels.cbegin(); label != labels.cend(); ++label) {
                const auto entry = record.tagLanguages.constFind(label.key());
                if (entry == record.tagLanguages.cend()) continue;
                // The code is copied first, because removing the entry makes the iterator invalid.
                const QString code = *entry;
                record.tagLanguages.remove(label.key());
                record.tagLanguages.insert(label.value(), code);
            }
            writeTagsThrough(record);
            changed = true;
        }
    }
    if (!changed) return;
    persistCatalogTreeAndLabels();
    persistPlivetTree();
    // The translated tags may meet rule conditions that the English labels did not.
    scheduleSmartRules();
}
