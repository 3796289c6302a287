/*
 * Builds the derived data of a workspace entry (lower-cased texts, character masks, feature ids,
 * embedding fingerprint) and decides whether an existing digest can still be used. of() is the way
 * in for readers: it returns the entry's digest if describes() finds the source fields unchanged,
 * else it has make() build one. make() unites the features of the untagged fields with those of
 * the tags, which come from a process-wide cache guarded by a mutex.
 */
#include "assistant/EntryDigest.h"

#include "assistant/TextFeatures.h"
#include "assistant/VectorIndex.h"
#include "foundation/Text.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace {

// The same data (a shared copy) is the same text; otherwise compare.
bool same(const QString& a, const QString& b) { return (a.constData() == b.constData() && a.size() == b.size()) || a == b; }
bool same(const QStringList& a, const QStringList& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
// An absent value and a present but empty string differ; two absent ones are the same.
bool same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

struct TagFeatureCache {
    std::mutex lock;
    QHash<QString, std::vector<FeatureInterner::Id>> features;
};

// The cache is never freed, so it can still be used while other statics are being destroyed.
TagFeatureCache& tagFeatureCache()
{
    static TagFeatureCache* cache = new TagFeatureCache;
    return *cache;
}

}  // namespace

// Covers the six fields that make() copies. A further field used there must be compared here too,
// or a stale digest would pass as current. For an unchanged entry the shared data makes this a few
// pointer comparisons.
bool EntryDigest::describes(const WorkplaceMemory::Entry& entry) const
{
    return same(title, entry.title) && same(vaultPath, entry.vaultPath) && same(tags, entry.tags) &&
           same(text, entry.text) && same(exifCaptured, entry.exifCaptured) && same(exifCamera, entry.exifCamera);
}

std::vector<FeatureInterner::Id> EntryDigest::untaggedFeatures(const WorkplaceMemory::Entry& entry)
{
    // The haystack's parts are joined by line feeds, which separate tokens and ideograph runs and
    // never join characters: its features are those of its parts together.
    QStringList all = TextFeatures::list(entry.title);
    all += TextFeatures::list(entry.vaultPath);
    if (entry.exifCaptured) all += TextFeatures::list(*entry.exifCaptured);
    if (entry.exifCamera) all += TextFeatures::list(*entry.exifCamera);
    all += TextFeatures::list(entry.text);
    return FeatureInterner::internSorted(all);
}

std::vector<FeatureInterner::Id> EntryDigest::tagFeatures(const QString& tag)
{
    TagFeatureCache& cache = tagFeatureCache();
    {
        std::lock_guard guard(cache.lock);
        const auto it = cache.features.constFind(tag);
        if (it != cache.features.cend()) return it.value();
    }
    // Computed without the lock, so other tags are not held up. Two threads may both do the work
    // for one tag; the later insert then stores the same ids again.
    std::vector<FeatureInterner::Id> ids = FeatureInterner::internSorted(TextFeatures::list(tag));
    std::lock_guard guard(cache.lock);
    cache.features.insert(tag, ids);
    return ids;
}

std::shared_ptr<const EntryDigest> EntryDigest::make(const WorkplaceMemory::Entry& entry)
{
    // The body is cut to 1600 graphemes for the fingerprint only; the features come from the full
    // text.
    return make(entry, untaggedFeatures(entry), Text::graphemePrefix(entry.text, 1600));
}

// `untagged` must be sorted and free of repeats, as untaggedFeatures returns it, because united()
// merges it without sorting.
std::shared_ptr<const EntryDigest> EntryDigest::make(const WorkplaceMemory::Entry& entry,
                                                     const std::vector<FeatureInterner::Id>& untagged,
                                                     const QString& embeddingBody)
{
    auto d = std::make_shared<EntryDigest>();
    d->title = entry.title;
    d->vaultPath = entry.vaultPath;
    d->tags = entry.tags;
    d->text = entry.text;
    d->exifCaptured = entry.exifCaptured;
    d->exifCamera = entry.exifCamera;
    d->lowerTitle = Text::lowercased(entry.title);
    d->lowerVaultPath = Text::lowercased(entry.vaultPath);
    d->titleMask = TextFeatures::charMask(d->lowerTitle);
    d->vaultPathMask = TextFeatures::charMask(d->lowerVaultPath);
    std::vector<FeatureInterner::Id> ofTags;
    for (const QString& tag : entry.tags) {
        const std::vector<FeatureInterner::Id> ids = tagFeatures(tag);
        ofTags.insert(ofTags.end(), ids.cbegin(), ids.cend());
    }
    // Each tag's ids are sorted, but their concatenation is not: {3, 9} and {3, 5} give 3, 9, 3,
    // 5, which becomes 3, 5, 9 before the merge.
    std::sort(ofTags.begin(), ofTags.end());
    ofTags.erase(std::unique(ofTags.begin(), ofTags.end()), ofTags.end());
    d->features = FeatureInterner::united(untagged, ofTags);
    // internEach keeps order and repeats, so tagIds[i] belongs to entry.tags[i].
    d->tagIds = FeatureInterner::internEach(entry.tags);
    d->fingerprint = VectorIndex::fingerprintValue(VectorIndex::embeddingText(entry.title, entry.tags, embeddingBody));
    return d;
}

// The reference points into the entry's digest or into `scratch`, so it is valid only while that
// owner keeps it. `scratch` is left alone when the entry's own digest serves.
const EntryDigest& EntryDigest::of(const WorkplaceMemory::Entry& entry, std::shared_ptr<const EntryDigest>& scratch)
{
    if (entry.digest && entry.digest->describes(entry)) return *entry.digest;
    scratch = make(entry);
    return *scratch;
}

// Drops only the cached lists. The interned ids remain, so features computed again get the same
// numbers.
void EntryDigest::clearTagFeatures()
{
    TagFeatureCache& cache = tagFeatureCache();
    std::lock_guard guard(cache.lock);
    cache.features.clear();
}
