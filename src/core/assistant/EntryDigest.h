#pragma once

#include "assistant/FeatureInterner.h"
#include "assistant/WorkplaceMemory.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What lexical and semantic retrieval derive from an entry's fields, made once per change of the
// entry instead of once per question.
struct EntryDigest {
    // Shared copies of the fields it was made from: while an entry's field still shares its data
    // with these, it is unchanged.
    QString title;
    QString vaultPath;
    QStringList tags;
    QString text;
    std::optional<QString> exifCaptured;
    std::optional<QString> exifCamera;

    QString lowerTitle;
    QString lowerVaultPath;
    quint64 titleMask = 0;  // TextFeatures::charMask of the lower-cased texts
    quint64 vaultPathMask = 0;
    std::vector<FeatureInterner::Id> features;  // of the haystack, sorted
    std::vector<FeatureInterner::Id> tagIds;    // one per tag, in order
    quint64 fingerprint = 0;                    // of the embedding text at 1600 characters

    // Where the embeddings cache last found the entry's key: (cache generation << 32) | row.
    mutable std::atomic<quint64> rowHint{~0ull};

    bool describes(const WorkplaceMemory::Entry& entry) const;

    // From the fields alone.
    static std::shared_ptr<const EntryDigest> make(const WorkplaceMemory::Entry& entry);
    // With the features of everything but the tags and the cut body already known.
    static std::shared_ptr<const EntryDigest> make(const WorkplaceMemory::Entry& entry,
                                                   const std::vector<FeatureInterner::Id>& untaggedFeatures,
                                                   const QString& embeddingBody);
    // The entry's own digest while it describes the entry, else one made now and kept in
    // `scratch` for as long as the caller needs it.
    static const EntryDigest& of(const WorkplaceMemory::Entry& entry, std::shared_ptr<const EntryDigest>& scratch);

    // The features of the entry's haystack without its tags.
    static std::vector<FeatureInterner::Id> untaggedFeatures(const WorkplaceMemory::Entry& entry);
    // The features of one tag, kept for the process (tags repeat across entries).
    static std::vector<FeatureInterner::Id> tagFeatures(const QString& tag);
    static void clearTagFeatures();
};
