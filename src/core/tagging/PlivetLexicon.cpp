/*
 * Keeps canonical terms by id beside an index from folded names to ids, and finds, merges, stores
 * and reads them. Terms from the seed, the workspace file and new tags all go through merge, which
 * unites them with a stored term, takes a new revision and enters the folded keys. ingest tries
 * resolve for a tag first and synthesizes a term only when that finds none. load merges the seed
 * before the file, and persist rebuilds the index in that same order after a successful write.
 * Folded keys are remembered process-wide behind a lock, while the maps belong to one lexicon.
 */
#include "tagging/PlivetLexicon.h"

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "tagging/Tag.h"
#include "tagging/WorkspaceStoreFile.h"

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Limits both the reading in load and the check of the existing file in persist.
constexpr qint64 kMaxLexiconBytes = 64ll * 1024 * 1024;

// The synonym keys of each target, in the order of synonymFolds().
const QHash<QString, QStringList>& foldKeysByTarget()
{
    static const QHash<QString, QStringList> map = [] {
        QHash<QString, QStringList> m;
        for (const auto& [key, target] : PlivetLexicon::synonymFolds()) m[target].append(key);
        return m;
    }();
    return map;
}

const QHash<QString, QString>& foldTargets()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // Should a key occur twice in the folds, the later target replaces the earlier one.
        for (const auto& [key, target] : PlivetLexicon::synonymFolds()) m.insert(key, target);
        return m;
    }();
    return map;
}

std::optional<QList<PlivetTerm>> termList(const QJsonValue& value)
{
    if (!value.isArray()) return std::nullopt;
    QList<PlivetTerm> list;
    for (const QJsonValue& v : value.toArray()) {
        auto term = PlivetTerm::fromJson(v);
        // One unreadable term fails the whole list, so callers never work with part of one.
        if (!term) return std::nullopt;
        list.append(std::move(*term));
    }
    return list;
}

// The lexicon file: {"version": integer, "terms": [...]}; any flaw fails the whole file.
std::optional<QList<PlivetTerm>> decodeFile(const QByteArray& bytes)
{
    const auto object = Json::parseObject(bytes);
    // The version has to be an integer, but its value is not compared with anything. persist uses
    // this same function to judge whether an existing file is readable, so a stricter rule here
    // also changes which files are moved aside.
    if (!object || !Json::integer(*object, QStringLiteral("version"))) return std::nullopt;
    return termList(object->value(QStringLiteral("terms")));
}

// One reading of a reply: an array of terms (even empty), {"tags": [...]}, or a single term.
QList<PlivetTerm> parseReply(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return {};
    if (doc.isArray()) {
        if (auto list = termList(doc.array())) return *list;
    }
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("tags"))) {
            if (auto list = termList(o.value(QStringLiteral("tags")))) return *list;
        }
        // Also reached when "tags" is there but does not decode: the object is then tried as a
        // term itself.
        if (auto term = PlivetTerm::fromJson(o)) return {*term};
    }
    return {};
}

bool isLineBreak(QChar c) { return Text::isNewline(c.unicode()); }

}  // namespace

PlivetLexicon::PlivetLexicon() { loadSeed(); }

PlivetLexicon::PlivetLexicon(PlivetLexicon&& other) noexcept
    : m_terms(std::move(other.m_terms)), m_aliasIndex(std::move(other.m_aliasIndex)), m_revision(other.m_revision)
{
    // The maps have been moved out, so the old number no longer describes what the other lexicon
    // holds; a cache keyed on it would give answers for the wrong contents.
    other.m_revision = nextRevision();
}

PlivetLexicon& PlivetLexicon::operator=(PlivetLexicon&& other) noexcept
{
    m_terms = std::move(other.m_terms);
    m_aliasIndex = std::move(other.m_aliasIndex);
    m_revision = other.m_revision;
    other.m_revision = nextRevision();
    return *this;
}

quint64 PlivetLexicon::nextRevision()
{
    // Atomic because lexicons may be made on several threads. The increment comes first, so the
    // first revision handed out is 1.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QString PlivetLexicon::foldKey(const QString& tag)
{
    // The trim comes before the replacements: "Coffee_Mug " becomes "coffee mug", while a leading
    // "_" turns into a blank that stays. Index keys and lookups both use this function, so a
    // change here has to reach both sides alike.
    QString key = Text::lowercased(Text::trimmedWhitespaceAndNewlines(tag));
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    key.replace(QLatin1Char('-'), QLatin1Char(' '));
    return key;
}

QString PlivetLexicon::filePath(const QString& root)
{
    return WorkspaceStoreFile::hiddenPath(root, QStringLiteral("lexicon.json"));
}

void PlivetLexicon::loadSeed()
{
    m_terms.clear();
    m_aliasIndex.clear();
    m_revision = nextRevision();
    for (const PlivetTerm& t : seed()) merge(t);
}

void PlivetLexicon::load(const QString& root)
{
    // A file that is absent, too large or undecodable leaves the lexicon with the seed alone.
    // Terms from the file are merged into the seed terms of the same id rather than replacing
    // them.
    loadSeed();
    const auto bytes = AtomicFile::read(filePath(root), kMaxLexiconBytes);
    if (!bytes) return;
    const auto stored = decodeFile(*bytes);
    if (!stored) return;
    for (const PlivetTerm& t : *stored) merge(t);
}

void PlivetLexicon::persist(const QString& root)
{
    if (!WorkspaceStoreFile::makeHiddenFolder(root)) return;

    QList<PlivetTerm> sorted = m_terms.values();
    // Hash order is arbitrary. Sorting gives the same bytes for the same terms and also settles
    // which term owns a shared key when the file is loaded again.
    std::sort(sorted.begin(), sorted.end(), [](const PlivetTerm& a, const PlivetTerm& b) {
        return Text::compareCodePoints(a.canonicalId, b.canonicalId) < 0;
    });
    Json::Array terms;
    terms.reserve(static_cast<std::size_t>(sorted.size()));
    for (const PlivetTerm& t : sorted) terms.emplace_back(t.toJson());
    const Json::Object file{{QStringLiteral("version"), 1}, {QStringLiteral("terms"), std::move(terms)}};
    const QByteArray bytes = Json::write(file, Json::Format::Pretty, Json::Keys::Sorted);

    // When the write does not succeed the index stays as it is, because the file does not hold
    // these terms.
    if (!WorkspaceStoreFile::writeKeepingUnreadable(
            filePath(root), bytes, [](const QByteArray& b) { return decodeFile(b).has_value(); }, kMaxLexiconBytes))
        return;

    // A key two terms share belongs to the one merged last. Merged here, that is the one a tag
    // named last; loaded from the file, the one later in the file's order. Take the file's answer,
    // or the workspace would resolve such a tag one way now and another after a restart.
    QHash<QString, QString> loaded;
    loaded.reserve(m_aliasIndex.size());
    // Replays the order of load, seed first and then the sorted terms. If "tag.topic.a" and
    // "tag.topic.b" share a key, b comes later and owns it, even when a was merged last in this
    // session.
    for (const PlivetTerm& t : seed()) enterKeys(loaded, t);
    for (const PlivetTerm& t : std::as_const(sorted)) enterKeys(loaded, t);
    // With nothing changed the revision is kept, so caches keyed on it stay usable.
    if (loaded == m_aliasIndex) return;
    m_aliasIndex = std::move(loaded);
    m_revision = nextRevision();
}

std::optional<PlivetTerm> PlivetLexicon::resolve(const QString& tag) const
{
    const QString k = foldKey(tag);
    if (k.isEmpty()) return std::nullopt;
    const auto fold = foldTargets().constFind(k);
    // A fold whose target is not among the terms does not end the search; the index and the ids
    // are still tried.
    if (fold != foldTargets().cend()) {
        const auto it = m_terms.constFind(fold.value());
        if (it != m_terms.cend()) return it.value();
    }
    const auto indexed = m_aliasIndex.constFind(k);
    if (indexed != m_aliasIndex.cend()) {
        const auto it = m_terms.constFind(indexed.value());
        if (it != m_terms.cend()) return it.value();
    }
    // The key is folded here too, so an id containing "_" or "-" cannot match directly. Such an id
    // is found through the index, where its folded form was entered.
    const auto direct = m_terms.constFind(k);
    if (direct != m_terms.cend()) return direct.value();
    return std::nullopt;
}

QStringList PlivetLexicon::aliases(const QString& tag) const
{
    const auto term = resolve(tag);
    if (!term) return {tag};
    QStringList names;
    QSet<QString> seen;
    // Names are compared exactly and not folded, so "Cup" and "cup" would both be kept, in the
    // order they are found.
    auto add = [&](const QString& s) {
        if (!seen.contains(s)) {
            seen.insert(s);
            names.append(s);
        }
    };
    for (const QString& key : term->searchKeys()) add(key);
    for (const auto& [key, target] : synonymFolds())
        if (target == term->canonicalId) add(key);
    return names;
}

PlivetTerm PlivetLexicon::merge(const PlivetTerm& term)
{
    const QString key = Text::trimmedWhitespaceAndNewlines(term.canonicalId);
    if (key.isEmpty()) return term;
    const auto it = m_terms.constFind(key);
    // The stored term is the one that merges the new one into itself; swapping the two would
    // change which side wins.
    const PlivetTerm merged = it != m_terms.cend() ? it.value().merging(term) : term;
    m_terms.insert(key, merged);
    // Every merge takes a new revision, even one that leaves the term as it was, and reindex takes
    // a further one because it can also be called by itself.
    m_revision = nextRevision();
    reindex(merged);
    return merged;
}

void PlivetLexicon::reindex(const PlivetTerm& term)
{
    m_revision = nextRevision();
    // Keys are only added or taken over here. Those an earlier form of the term entered stay in
    // the index.
    enterKeys(m_aliasIndex, term);
}

namespace {

// The keys a term enters in an index, folded: its search keys, its id, the synonyms folded to it.
QStringList foldedKeys(const PlivetTerm& term, const QString& id)
{
    QStringList keys;
    for (const QString& key : term.searchKeys()) keys.append(PlivetLexicon::foldKey(key));
    // Lets an id be used as a tag: "tag.topic.coffee_mug" is entered as "tag.topic.coffee mug",
    // which is what foldKey makes of it in resolve.
    keys.append(PlivetLexicon::foldKey(id));
    for (const QString& key : foldKeysByTarget().value(id)) keys.append(PlivetLexicon::foldKey(key));
    return keys;
}

// The folded keys of the terms entered so far, by id, with the term they were folded from: every
// merge enters its term's keys again, mostly those of a term that has not changed.
struct FoldedKeysMemo {
    QMutex mutex;
    QHash<QString, std::pair<PlivetTerm, QStringList>> byId;
};

FoldedKeysMemo& foldedKeysMemo()
{
    static FoldedKeysMemo* const memo = new FoldedKeysMemo;  // never destroyed: lexicons may outlive statics
    return *memo;
}

}  // namespace

void PlivetLexicon::enterKeys(QHash<QString, QString>& index, const PlivetTerm& term)
{
    const QString id = Text::trimmedWhitespaceAndNewlines(term.canonicalId);
    std::optional<QStringList> keys;
    if (Shortcuts::on(Shortcuts::keysOnce)) {
        FoldedKeysMemo& memo = foldedKeysMemo();
        {
            QMutexLocker lock(&memo.mutex);
            const auto known = memo.byId.constFind(id);
            // The id alone is not enough: a term that has gained an alias keeps its id but needs
            // its keys folded again.
            if (known != memo.byId.cend() && known->first == term) keys = known->second;
        }
        if (!keys) {
            // Folding runs outside the lock. Two threads may both do it for one term, which costs
            // time but gives the same keys.
            keys = foldedKeys(term, id);
            QMutexLocker lock(&memo.mutex);
            memo.byId.insert(id, {term, *keys});
        }
    } else {
        keys = foldedKeys(term, id);
    }
    // insert replaces an existing owner, so the term entered last holds a shared key. persist
    // relies on this when it replays the load order.
    for (const QString& key : std::as_const(*keys)) index.insert(key, id);
}

QList<PlivetTerm> PlivetLexicon::ingest(const QStringList& rawTags, const QString& excerpt)
{
    QList<PlivetTerm> result;
    QSet<QString> returned;
    for (const QString& raw : rawTags) {
        const QString tag = Text::trimmedWhitespaceAndNewlines(raw);
        if (tag.isEmpty() || AutoTagger::isRejected(tag)) continue;
        const auto known = resolve(tag);
        // Merging at once lets later tags of the same call resolve to a term made for an earlier
        // one. A known term is merged with itself and so renews its entries in the index.
        const PlivetTerm stored = merge(known ? *known : synthesize(tag, excerpt));
        if (!returned.contains(stored.canonicalId)) {
            returned.insert(stored.canonicalId);
            result.append(stored);
        }
    }
    return result;
}

PlivetTerm PlivetLexicon::synthesize(const QString& tag, const QString& excerpt) const
{
    PlivetTerm t;
    // Tags with the same slug get the same id and are united by merge: "C" and "C++" both end as
    // "tag.topic.c".
    t.canonicalId = QStringLiteral("tag.topic.") + latinSlug(tag);
    t.displayTag = tag;
    // Both Chinese scripts alias as "zh".
    if (const auto language = Tag::detectLanguage(tag)) t.aliases.insert(Text::graphemePrefix(*language, 2), tag);
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(excerpt);
    // Without an excerpt the tag describes itself; otherwise the first 80 characters of the
    // excerpt are used.
    t.description = trimmed.isEmpty() ? tag : Text::graphemePrefix(trimmed, 80);
    return t;
}

void PlivetLexicon::prepareSlugs()
{
    static std::once_flag once;
    // The text has to be non-ASCII, or latinSlug would take its short path and prepare nothing.
    // Other threads still make their own copy on first use, but from the finished original.
    std::call_once(once, [] { latinSlug(QStringLiteral("\u00e9")); });
}

QString PlivetLexicon::latinSlug(const QString& text)
{
    // Plain ASCII is its own Latin form, with no marks to take off: most tags never need a
    // transliterator, whose making costs tens of milliseconds on each new thread.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString latin = text;
    if (!ascii) {
        // Made from its rules once; transliterators keep per-use state, so each thread uses a copy.
        static const std::unique_ptr<icu::Transliterator> made = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
                icu::UnicodeString::fromUTF8("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
            // If ICU cannot make the transform, the pointer stays null and the slug is built from
            // the untransliterated text, whose letters pass the test below in any script.
            return U_SUCCESS(status) ? std::move(t) : nullptr;
        }();
        static QMutex copying;
        thread_local std::unique_ptr<icu::Transliterator> toLatin = [] {
            // Copies are taken from the one shared original, one thread at a time.
            QMutexLocker lock(&copying);
            return made ? std::unique_ptr<icu::Transliterator>(made->clone()) : nullptr;
        }();
        if (toLatin) {
            icu::UnicodeString s(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
            toLatin->transliterate(s);
            latin = QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
        }
    }
    latin = Text::lowercased(latin);

    QString slug;
    for (const QString& g : Text::graphemes(latin)) {
        // The first code point decides for the whole character, which is then kept or replaced as
        // a unit. "Café au lait!" arrives here as "cafe au lait!", becomes "cafe_au_lait_" and is
        // trimmed to "cafe_au_lait".
        const char32_t first = g.toUcs4().value(0);
        const bool keep = QChar::isLetterOrNumber(first);
        if (keep) {
            slug += g;
        } else if (!slug.endsWith(QLatin1Char('_'))) {
            slug += QLatin1Char('_');
        }
    }
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug.at(start) == QLatin1Char('_')) ++start;
    while (end > start && slug.at(end - 1) == QLatin1Char('_')) --end;
    slug = slug.mid(start, end - start);
    if (slug.isEmpty()) return QStringLiteral("item");
    return Text::graphemePrefix(slug, 32);
}

QList<PlivetTerm> PlivetLexicon::decodeList(const QString& reply)
{
    static const QString fence = QStringLiteral("```");
    QString s = Text::trimmedWhitespaceAndNewlines(reply);
    if (s.startsWith(fence)) {
        const auto lineBreak = std::find_if(s.cbegin(), s.cend(), isLineBreak);
        if (lineBreak != s.cend()) {
            qsizetype cut = lineBreak - s.cbegin() + 1;
            // "\r\n" counts as one line break. The whole opening line goes, with any language word
            // after the fence: in "```json\n[" the break is at 7 and the text starts again at 8.
            if (*lineBreak == QLatin1Char('\r') && cut < s.size() && s.at(cut) == QLatin1Char('\n')) ++cut;
            s = s.mid(cut);
        }
        const qsizetype closing = s.lastIndexOf(fence);
        if (closing >= 0) s = s.left(closing);
        s = Text::trimmedWhitespaceAndNewlines(s);
    }

    // An empty list may mean an empty array or an unreadable text, so in both cases the search
    // goes on with the brackets.
    if (auto list = parseReply(s); !list.isEmpty()) return list;

    // Spans the first "[" to the last "]" and so drops prose around an array. For {"tags": [...]}
    // inside prose this already finds the inner array.
    const qsizetype openSquare = s.indexOf(QLatin1Char('['));
    const qsizetype closeSquare = s.lastIndexOf(QLatin1Char(']'));
    if (openSquare >= 0 && closeSquare > openSquare) {
        if (auto list = parseReply(s.mid(openSquare, closeSquare - openSquare + 1)); !list.isEmpty()) return list;
    }

    // The last attempt, for a single term within prose; its result is returned even when empty.
    const qsizetype openBrace = s.indexOf(QLatin1Char('{'));
    const qsizetype closeBrace = s.lastIndexOf(QLatin1Char('}'));
    if (openBrace >= 0 && closeBrace > openBrace) return parseReply(s.mid(openBrace, closeBrace - openBrace + 1));
    return {};
}
