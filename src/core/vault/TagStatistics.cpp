#include "vault/TagStatistics.h"

#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace TagStatistics {

QList<TagStat> tagStats(const QList<VaultFile>& files)
{
    // Ids appended as met: records come in id order, so a tag's list is nearly always sorted
    // already and is sorted and uniqued once only when it is not (a tree per tag cost more than
    // the rest of the count together).
    struct Entry {
        QString name;
        QList<qint64> ids;
        bool ordered = true;
    };
    QHash<QString, Entry> byKey;
    QStringList order;  // keys in the order first met, so equal names stay deterministic
    // The few distinct tags of many files: each one trimmed, checked and folded once.
    struct Folded {
        QString tag;  // empty: left out
        QString key;
    };
    QHash<QString, Folded> seen;
    const bool remember = Shortcuts::on(Shortcuts::tagResolution);
    const auto fold = [](const QString& raw) {
        Folded f;
        f.tag = Text::trimmedWhitespaceAndNewlines(raw);
        if (f.tag.isEmpty() || AutoTagger::isRejected(f.tag)) return Folded{};
        f.key = Text::foldedKey(f.tag);
        return f;
    };
    for (const VaultFile& file : files) {
        for (const QString& raw : file.tags) {
            Folded once;
            const Folded* folded = &once;
            if (remember) {
                auto known = seen.constFind(raw);
                if (known == seen.constEnd()) known = seen.insert(raw, fold(raw));
                folded = &*known;
            } else {
                once = fold(raw);
            }
            if (folded->tag.isEmpty()) continue;
            const QString& tag = folded->tag;
            const QString& key = folded->key;
            auto it = byKey.find(key);
            if (it == byKey.end()) {
                it = byKey.insert(key, Entry{tag, {}});
                order.append(key);
            }
            QList<qint64>& ids = it->ids;
            if (!ids.isEmpty()) {
                if (ids.constLast() == file.id) continue;
                if (ids.constLast() > file.id) it->ordered = false;
            }
            ids.append(file.id);
        }
    }

    QList<TagStat> out;
    out.reserve(order.size());
    for (const QString& key : std::as_const(order)) {
        Entry& e = byKey[key];
        if (!e.ordered) {
            std::sort(e.ids.begin(), e.ids.end());
            e.ids.erase(std::unique(e.ids.begin(), e.ids.end()), e.ids.end());
        }
        TagStat stat;
        stat.name = std::move(e.name);
        stat.count = static_cast<int>(e.ids.size());
        stat.fileIds = std::move(e.ids);
        out.append(std::move(stat));
    }
    std::stable_sort(out.begin(), out.end(), [](const TagStat& a, const TagStat& b) {
        if (a.count != b.count) return a.count > b.count;
        return Text::standardLess(a.name, b.name);
    });
    return out;
}

QList<VaultFile> filesWithTags(const QList<VaultFile>& files, const QStringList& tags)
{
    QStringList wanted;
    for (const QString& t : tags) {
        const QString key = Text::foldedKey(t);
        if (!key.isEmpty()) wanted.append(key);
    }
    if (wanted.isEmpty()) return files;

    QList<VaultFile> out;
    for (const VaultFile& file : files) {
        QSet<QString> keys;
        for (const QString& t : file.tags) keys.insert(Text::foldedKey(t));
        const bool all = std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString& w) { return keys.contains(w); });
        if (all) out.append(file);
    }
    return out;
}

}  // namespace TagStatistics
