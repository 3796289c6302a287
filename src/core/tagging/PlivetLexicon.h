#pragma once

#include "tagging/PlivetTerm.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The workspace's term lexicon: folds tags of many languages ("cup", "Tasse", "杯子", "コップ")
// onto canonical terms. It starts from a built-in seed, merges the workspace's
// ".plivet/lexicon.json", grows as tags are ingested, and is written back to that file.
//
// No lock: the owner (the vault store) makes every change and every write on the main thread,
// and readers never run during a change.
class PlivetLexicon {
public:
    // Seeded.
    PlivetLexicon();
    // A copy shares the original's revision; a moved-from lexicon takes a new one.
    PlivetLexicon(const PlivetLexicon&) = default;
    PlivetLexicon& operator=(const PlivetLexicon&) = default;
    PlivetLexicon(PlivetLexicon&& other) noexcept;
    PlivetLexicon& operator=(PlivetLexicon&& other) noexcept;

    // Changes with every change of the terms or the index and is unique in the process, so
    // two lexicons with one revision hold the same terms: caches of what a lexicon answers key
    // on it. Never 0.
    quint64 revision() const { return m_revision; }

    // Every known term, keyed by its canonical id trimmed.
    const QHash<QString, PlivetTerm>& terms() const { return m_terms; }
    // Folded key → canonical id.
    const QHash<QString, QString>& aliasIndex() const { return m_aliasIndex; }

    // Clears both maps, then merges every seed term in the seed's order.
    void loadSeed();
    // The seed, then the terms of "<root>/.plivet/lexicon.json" when it can be read and decoded.
    void load(const QString& root);
    // Writes every term, sorted by id, to "<root>/.plivet/lexicon.json" (pretty, sorted keys,
    // atomically). A file there that cannot be decoded is moved aside first, never overwritten.
    // Failures are not reported; nothing is written into a folder the workspace gate keeps closed
    // or through a ".plivet" that links out of the root. Once the file holds the terms, the alias index is the one a load
    // of it gives (where terms share a key, the later one in the file owns it).
    void persist(const QString& root);

    // The term the tag stands for: synonym folds first, then the alias index, then the ids.
    std::optional<PlivetTerm> resolve(const QString& tag) const;
    // Every name of the tag's term (search keys and the fold keys that point at it), each
    // distinct string once; the tag alone when it resolves to nothing. Never empty.
    QStringList aliases(const QString& tag) const;
    // Adds the term, or unites it with the stored one (the stored one wins), then indexes it;
    // returns the term as now stored. A term whose id is blank is returned and not stored.
    PlivetTerm merge(const PlivetTerm& term);
    // Finds or makes a term for each usable raw tag (trimmed, not rejected) and merges it;
    // each canonical id once, in order of first appearance.
    QList<PlivetTerm> ingest(const QStringList& rawTags, const QString& excerpt);
    // Enters the term's keys into the alias index (part of every merge).
    void reindex(const PlivetTerm& term);
    // A new "tag.topic.<slug>" term for a tag the lexicon does not know.
    PlivetTerm synthesize(const QString& tag, const QString& excerpt) const;

    // An identifier fragment from any text: transliterated to Latin, diacritics stripped,
    // lower-cased, runs of anything but letters and digits as one "_", "_" trimmed, at most 32
    // characters; "item" when nothing is left.
    static QString latinSlug(const QString& text);
    // Readies what latinSlug needs on first use in the process (ICU's registry of transforms,
    // tens of milliseconds): for a thread that can wait, ahead of one that should not. Any thread.
    static void prepareSlugs();
    // The terms in a model's reply: a bare or fenced JSON array of terms, {"tags": [...]}, a
    // single term, or any of these embedded in prose. Never fails: empty when nothing reads.
    static QList<PlivetTerm> decodeList(const QString& reply);

    // Trimmed, lower-cased, "_" and "-" read as blanks. Nothing else.
    static QString foldKey(const QString& tag);
    // "<root>/.plivet/lexicon.json".
    static QString filePath(const QString& root);

    // The built-in vocabulary: 71 terms in their order, and 33 synonym folds (fold key →
    // canonical id of a seed term). Built once, on first use.
    static const QList<PlivetTerm>& seed();
    static const QList<QPair<QString, QString>>& synonymFolds();
    // One seed term: aliases "zh", "en", "ja", "zh-Hant" (the simplified text when not given)
    // and each other language given; display tag and description are the simplified text.
    static PlivetTerm term(const QString& canonicalId, const QString& zh, const QString& en, const QString& ja,
                           const std::optional<QString>& zhHant = std::nullopt,
                           const std::optional<QString>& es = std::nullopt,
                           const std::optional<QString>& pt = std::nullopt,
                           const std::optional<QString>& fr = std::nullopt,
                           const std::optional<QString>& de = std::nullopt,
                           const std::optional<QString>& ko = std::nullopt,
                           const std::optional<QString>& ar = std::nullopt);

private:
    static quint64 nextRevision();
    static void enterKeys(QHash<QString, QString>& index, const PlivetTerm& term);

    QHash<QString, PlivetTerm> m_terms;
    QHash<QString, QString> m_aliasIndex;
    quint64 m_revision = nextRevision();
};
