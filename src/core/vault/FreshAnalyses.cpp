#include "vault/FreshAnalyses.h"

#include "foundation/Shortcuts.h"
#include "l10n/LanguageStore.h"
#include "tagging/TagWeightBox.h"
#include "vault/VaultScanner.h"

#include <QHash>

#include <mutex>

namespace FreshAnalyses {

namespace {

// A rescan follows each ingest; this bounds what an ingest that no rescan follows leaves behind.
constexpr qsizetype kMostKept = 20'000;

struct Kept {
    QString digest;  // lower case
    AppLanguage language;
    TagWeightSnapshot weights;
    AutoTagger::Analysis analysis;
    quint64 serial = 0;
};

struct Shelf {
    std::mutex mutex;
    QHash<QString, Kept> byPath;
    quint64 serial = 0;
};

Shelf& shelf()
{
    static Shelf* s = new Shelf;  // never destroyed: pool threads may still ask at exit
    return *s;
}

}  // namespace

void keep(const QString& path, const QString& contentHash, AppLanguage language, const TagWeightSnapshot& weights,
          const AutoTagger::Analysis& analysis)
{
    if (!Shortcuts::on(Shortcuts::freshAnalyses)) return;
    if (!analysis.tags.isEmpty() || !analysis.pendingVisionTerms.isEmpty() || contentHash.isEmpty()) return;
    // Kept under the digest named: should the analysis have read other bytes, the file does not
    // hash to it when asked for, and is analysed afresh then.
    const QString digest = contentHash.toLower();
    Shelf& s = shelf();
    std::lock_guard lock(s.mutex);
    if (s.byPath.size() >= kMostKept && !s.byPath.contains(path)) return;
    s.byPath.insert(path, Kept{digest, language, weights, analysis, ++s.serial});
}

AutoTagger::Analysis of(const QString& path)
{
    if (Shortcuts::on(Shortcuts::freshAnalyses)) {
        std::optional<Kept> kept;
        {
            Shelf& s = shelf();
            std::lock_guard lock(s.mutex);
            const auto at = s.byPath.constFind(path);
            if (at != s.byPath.constEnd()) kept = *at;
        }
        if (kept && kept->language == LanguageStore::shared().language() && kept->weights == TagWeightBox::shared().snapshot() &&
            VaultScanner::sha256File(path).value_or(QString()).toLower() == kept->digest)
            return kept->analysis;
    }
    return AutoTagger::analyze(path);
}

quint64 mark()
{
    Shelf& s = shelf();
    std::lock_guard lock(s.mutex);
    return s.serial;
}

void forget(quint64 mark)
{
    Shelf& s = shelf();
    std::lock_guard lock(s.mutex);
    s.byPath.removeIf([mark](const QHash<QString, Kept>::iterator& it) { return it->serial <= mark; });
}

}  // namespace FreshAnalyses
