// The answer envelope: fences off, the JSON object cut out and decoded strictly, citations
// repaired against the hits, and the inline source markers of answers that are not envelopes.
#include "assistant/AnswerEnvelope.h"
#include "assistant/PlivetSkills.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace PlivetSkills {

using namespace Qt::StringLiterals;

namespace {

const QString kFence = u"```"_s;

// A member's value, or none when missing or null. `ok` turns false for a value of another type.
template <class T, class Read>
std::optional<T> member(const QJsonObject& object, const QString& key, bool& ok, Read read)
{
    // value() gives Undefined for a missing key, so a missing member and a null one both come back
    // as none and leave `ok` alone. Nothing here sets `ok` back to true, so one flag can gather
    // the verdict over several members and be tested once at the end.
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    std::optional<T> out = read(v);
    if (!out) ok = false;
    return out;
}

std::optional<QString> readString(const QJsonValue& v)
{
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<qint64> readInteger(const QJsonValue& v)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles: 3.0 is read as 3, while 3.5 is refused rather than rounded.
    // The bound is 2^53, up to which a double holds every whole number exactly; it also keeps the
    // cast below within the range of qint64.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0) return std::nullopt;
    return static_cast<qint64>(d);
}

// All or nothing: the first item `read` refuses discards the whole list, and a null item is
// refused too, unlike a null member of an object. An empty array is a list without items, not
// none.
template <class T, class Read>
std::optional<QList<T>> readList(const QJsonValue& v, Read read)
{
    if (!v.isArray()) return std::nullopt;
    QList<T> out;
    for (const QJsonValue& item : v.toArray()) {
        std::optional<T> one = read(item);
        if (!one) return std::nullopt;
        out.append(std::move(*one));
    }
    return out;
}

// Every member may be absent, so "{}" is a readable citation without content; parseEnvelope drops
// it later. A member of the wrong type makes the citation unreadable, and through readList the
// list that holds it.
std::optional<EnvelopeCitation> readCitation(const QJsonValue& v)
{
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    bool ok = true;
    EnvelopeCitation c;
    c.fileId = member<qint64>(o, u"file_id"_s, ok, readInteger);
    c.path = member<QString>(o, u"path"_s, ok, readString);
    c.anchor = member<QString>(o, u"anchor"_s, ok, readString);
    if (!ok) return std::nullopt;
    return c;
}

std::optional<EnvelopeOption> readOption(const QJsonValue& v)
{
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    bool ok = true;
    EnvelopeOption e;
    e.label = member<QString>(o, u"label"_s, ok, readString);
    e.query = member<QString>(o, u"query"_s, ok, readString);
    if (!ok) return std::nullopt;
    return e;
}

std::optional<EnvelopeStep> readStep(const QJsonValue& v)
{
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    bool ok = true;
    EnvelopeStep s;
    s.kind = member<QString>(o, u"kind"_s, ok, readString);
    s.label = member<QString>(o, u"label"_s, ok, readString);
    s.tags = member<QStringList>(o, u"tags"_s, ok, [](const QJsonValue& x) {
        auto list = readList<QString>(x, readString);
        return list ? std::optional<QStringList>(QStringList(*list)) : std::nullopt;
    });
    s.fileIds = member<QList<qint64>>(o, u"file_ids"_s, ok, [](const QJsonValue& x) { return readList<qint64>(x, readInteger); });
    if (!ok) return std::nullopt;
    return s;
}

// An absent value writes no key at all, while an empty text or list is written as such.
// Envelope::fromJson reads a missing key as none, so the difference survives writing and reading
// back.
template <class T>
void put(Json::Object& o, const char* key, const std::optional<T>& value)
{
    if (value) o.insert(QString::fromUtf8(key), *value);
}

template <class T>
Json::Array objects(const QList<T>& items)
{
    Json::Array out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.toJson());
    return out;
}

// Compares whole paths, case included, and the first hit in order decides.
std::optional<qint64> fileIdAt(const QList<RankedHit>& hits, const QString& path)
{
    for (const RankedHit& h : hits)
        if (h.entry.vaultPath == path || h.entry.relativePath == path) return h.entry.fileID;
    return std::nullopt;
}

// Slashes, spaces, quotes and brackets are not name parts, so "report.pdf" still counts as named
// in "docs/report.pdf".
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'; }

// Whether the text names `name` as a whole: "report.pdf" is not named by "annual-report.pdf".
bool names(const QString& text, const QString& name)
{
    // An empty name would be found at position 0 of the text, and a hit with a blank path or title
    // could then pass as mentioned.
    if (name.isEmpty()) return false;
    // A rejected occurrence does not end the search: in "annual-report.pdf, report.pdf" the match
    // at 7 fails because of the hyphen before it, and the one at 19 is accepted.
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        // `end` is the position just past the match. In "See report.pdf." the full stop is the
        // last character, so the name is whole; in "report.pdf.bak" the dot is followed by a name
        // part, so it is not.
        const qsizetype end = at + name.size();
        const bool before = at == 0 || !isNamePart(text.at(at - 1));
        // A sentence may end right after the name.
        const bool after = end == text.size() || !isNamePart(text.at(end)) ||
                           (text.at(end) == u'.' && (end + 1 == text.size() || !isNamePart(text.at(end + 1))));
        if (before && after) return true;
    }
    return false;
}

}  // namespace

Json::Object EnvelopeCitation::toJson() const
{
    Json::Object o;
    put(o, "file_id", fileId);
    put(o, "path", path);
    put(o, "anchor", anchor);
    return o;
}

Json::Object EnvelopeOption::toJson() const
{
    Json::Object o;
    put(o, "label", label);
    put(o, "query", query);
    return o;
}

Json::Object EnvelopeStep::toJson() const
{
    Json::Object o;
    put(o, "kind", kind);
    put(o, "label", label);
    put(o, "tags", tags);
    // Only an absent list leaves the key out; an empty one is written as an empty array.
    if (fileIds) {
        Json::Array ids;
        for (qint64 id : *fileIds) ids.push_back(id);
        o.insert(u"file_ids"_s, std::move(ids));
    }
    return o;
}

Json::Object Envelope::toJson() const
{
    Json::Object o;
    put(o, "mode", mode);
    put(o, "answer", answer);
    if (citations) o.insert(u"citations"_s, objects(*citations));
    if (options) o.insert(u"options"_s, objects(*options));
    if (nextSteps) o.insert(u"next_steps"_s, objects(*nextSteps));
    return o;
}

// Unknown keys are ignored, but a known one of the wrong type refuses the whole envelope, however
// deep it sits. With "citations": [{"file_id": "7"}], readInteger refuses the text, readCitation
// then gives none, readList gives up the list, and `ok` turns false here.
std::optional<Envelope> Envelope::fromJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // An array or other value at the top level is refused even when it is valid JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    bool ok = true;
    Envelope e;
    e.mode = member<QString>(o, u"mode"_s, ok, readString);
    e.answer = member<QString>(o, u"answer"_s, ok, readString);
    e.citations = member<QList<EnvelopeCitation>>(o, u"citations"_s, ok,
                                                  [](const QJsonValue& v) { return readList<EnvelopeCitation>(v, readCitation); });
    e.options = member<QList<EnvelopeOption>>(o, u"options"_s, ok,
                                              [](const QJsonValue& v) { return readList<EnvelopeOption>(v, readOption); });
    e.nextSteps = member<QList<EnvelopeStep>>(o, u"next_steps"_s, ok,
                                              [](const QJsonValue& v) { return readList<EnvelopeStep>(v, readStep); });
    if (!ok) return std::nullopt;
    return e;
}

QString stripCodeFences(const QString& text)
{
    QString s = Text::trimmedWhitespaceAndNewlines(text);
    if (s.startsWith(kFence)) {
        const qsizetype lineFeed = s.indexOf(u'\n');
        // Dropping the whole line also removes a language name after the fence, as in "```json".
        if (lineFeed >= 0) s = s.mid(lineFeed + 1);
        // The last fence is taken, not the first, so a fenced block quoted inside the answer text
        // stays in when the reply closes its own fence. Anything after the closing fence goes as
        // well.
        const qsizetype closing = s.lastIndexOf(kFence);
        if (closing >= 0) s.truncate(closing);
    }
    return Text::trimmedWhitespaceAndNewlines(s);
}

// Lets a model write prose around its object: from "Sure: {"mode":"answer"} Done" only the braces
// and what they enclose remain. Taking the outermost pair keeps nested objects whole. Without such
// a pair the text passes unchanged, and Envelope::fromJson is left to refuse it.
QByteArray extractJSON(const QString& text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open >= 0 && close > open) return text.mid(open, close - open + 1).toUtf8();
    return text.toUtf8();
}

// Types are checked strictly by Envelope::fromJson, content leniently here: a citation, option or
// step that is of no use is skipped on its own and the rest of the reply is kept.
std::optional<AskResult> parseEnvelope(const QString& reply, const QList<RankedHit>& hits, AppLanguage language)
{
    const std::optional<Envelope> envelope = Envelope::fromJson(extractJSON(stripCodeFences(reply)));
    if (!envelope) return std::nullopt;

    QList<AskCitation> cited;
    for (const EnvelopeCitation& c : envelope->citations.value_or(QList<EnvelopeCitation>())) {
        QString path = Text::trimmedWhitespaceAndNewlines(c.path.value_or(QString()));
        // An id the model gave is kept as it stands; only an absent one is looked up by path.
        std::optional<qint64> id = c.fileId;
        if (!id) id = fileIdAt(hits, path);
        if (path.isEmpty() && !id) continue;
        // The reverse repair: an id without a path takes the stored path of the first hit with
        // that id. If no hit has it, the citation keeps its empty path.
        if (path.isEmpty()) {
            for (const RankedHit& h : hits)
                if (h.entry.fileID == id) {
                    path = h.entry.vaultPath;
                    break;
                }
        }
        cited.append(AskCitation{id, path, c.anchor.value_or(QString())});
    }

    QList<AskOption> options;
    for (const EnvelopeOption& o : envelope->options.value_or(QList<EnvelopeOption>())) {
        const QString label = Text::trimmedWhitespaceAndNewlines(o.label.value_or(QString()));
        if (label.isEmpty()) continue;
        // An option without a query asks its own trimmed label.
        options.append(AskOption{label, o.query.value_or(label)});
    }

    QList<AskNextStep> steps;
    for (const EnvelopeStep& s : envelope->nextSteps.value_or(QList<EnvelopeStep>())) {
        // Other kinds of step are dropped without failing the envelope.
        if (Text::trimmedWhitespaceAndNewlines(s.kind.value_or(QString())) != u"write_keywords"_s) continue;
        const QList<qint64> ids = s.fileIds.value_or(QList<qint64>());
        // The default label is filled with the number of files: three ids give "3", an absent list
        // "0".
        const QString label =
            s.label ? *s.label : L10n::t(u"ask.writeKeywords"_s, {QString::number(ids.size())}, language);
        steps.append(AskNextStep{u"write_keywords"_s, label, ids, s.tags.value_or(QStringList())});
    }

    const QString answer = Text::trimmedWhitespaceAndNewlines(envelope->answer.value_or(QString()));
    // A missing mode counts as "answer". An unknown one is handled like "answer" below, yet
    // reaches the result under its own lower-cased name.
    const QString mode = envelope->mode ? Text::lowercased(*envelope->mode) : u"answer"_s;
    const bool clarify = mode == u"clarify"_s;
    const bool insufficient = mode == u"insufficient"_s;
    const bool knowledge = mode == u"knowledge"_s;
    // The three special modes may come without text. Any other needs an answer that is not blank
    // or at least one usable option, else the caller gets none, as for an unreadable reply.
    if (!clarify && !insufficient && !knowledge && answer.isEmpty() && options.isEmpty()) return std::nullopt;

    AskResult result;
    // The model's own text comes first; the localized texts only fill in for a clarify or
    // insufficient reply that brought none.
    if (!answer.isEmpty())
        result.answer = answer;
    else if (clarify)
        result.answer = L10n::t(u"ask.clarifyTitle"_s, language);
    else if (insufficient)
        result.answer = L10n::t(u"ask.insufficient"_s, language);
    else
        result.answer = reply;
    // When no usable citation is left, the hits themselves are cited. Knowledge mode is excepted:
    // its list stays as the model gave it, even empty, so the answer is not credited to files it
    // did not cite.
    result.citations = knowledge || !cited.isEmpty() ? cited : citations(hits);
    // The special modes offer no steps, even when the envelope held some.
    if (!clarify && !insufficient && !knowledge) result.nextSteps = steps;
    result.options = options;
    result.language = language;
    result.mode = mode;
    return result;
}

QList<AskCitation> citationsFromMarkdown(const QString& answer, const QList<RankedHit>& hits)
{
    // The pattern is compiled once and kept for later calls. The group runs up to the next "]", so
    // it holds path and anchor together, and they are parted below.
    static const IcuRegex marker(uR"(\[(?:来源|來源|source|出典)\s*:\s*([^\]]+)\])"_s, IcuRegex::CaseInsensitive);
    QList<AskCitation> out;
    if (!marker.isValid()) return out;
    for (const IcuRegex::Match& m : marker.allMatches(answer)) {
        const QStringList parts = m.group(1).split(u"->"_s);
        const QString path = Text::trimmedWhitespaceAndNewlines(parts.first());
        // Every stored path ends with the empty text: such a marker would cite the first hit.
        if (path.isEmpty()) continue;
        // Only the first "->" parts path and anchor; later ones are put back. "[source: a.pdf ->
        // p. 2 -> table]" gives the path "a.pdf" and the anchor "p. 2 -> table".
        const QString anchor = Text::trimmedWhitespaceAndNewlines(parts.mid(1).join(u"->"_s));
        std::optional<qint64> id;
        // Besides whole paths and titles, the end of a stored path is enough: "2024/report.pdf"
        // finds "docs/2024/report.pdf". The first hit that fits ends the search, so the order of
        // the hits decides between several.
        for (const RankedHit& h : hits) {
            const WorkplaceMemory::Entry& e = h.entry;
            if (e.vaultPath == path || e.relativePath == path || e.vaultPath.endsWith(path) || e.title == path) {
                id = e.fileID;
                break;
            }
        }
        // A marker that fits no hit is still cited, without a file id. Repeated markers give
        // repeated citations.
        out.append(AskCitation{id, path, anchor});
    }
    return out;
}

QList<AskCitation> citationsNamedIn(const QString& answer, const QList<RankedHit>& hits)
{
    // Markers are explicit and may carry an anchor, so a single one is enough to skip the search
    // for names.
    const QList<AskCitation> marked = citationsFromMarkdown(answer, hits);
    if (!marked.isEmpty()) return marked;
    QList<RankedHit> named;
    for (const RankedHit& h : hits) {
        const WorkplaceMemory::Entry& e = h.entry;
        // One condition covers path, note and title, so a hit mentioned several times is added
        // once.
        if (names(answer, e.vaultPath) || names(answer, e.relativePath) || names(answer, e.title)) named.append(h);
    }
    return citations(named);
}

}  // namespace PlivetSkills
