// Entries as prompt context: features, chunks, selection and the three ways of packing.
#include "assistant/WorkplaceMemory.h"

#include "assistant/TextFeatures.h"
#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultPaths.h"

#include <algorithm>

namespace WorkplaceMemory {

using namespace Qt::StringLiterals;

namespace {

const QString kTagJoin = u"、"_s;

// focusIDs when not empty, else the one focus file, else nothing.
QSet<qint64> focusSet(std::optional<qint64> focusFileID, const QSet<qint64>& focusIDs)
{
    if (!focusIDs.isEmpty()) return focusIDs;
    if (focusFileID) return {*focusFileID};
    return {};
}

QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : u"-"_s; }

// An entry without text shows its tags instead, so that its block in the prompt has a body.
QString bodyOf(const Entry& e) { return e.text.isEmpty() ? e.tags.join(kTagJoin) : e.text; }

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A sentence closes at "." "!" "?" "…" before white space or the end, and at "。" "！" "？"
// wherever they stand.
bool endsSentence(const QStringList& characters, qsizetype i)
{
    const QString& c = characters[i];
    if (c == u"。"_s || c == u"！"_s || c == u"？"_s) return true;
    if (c != u"."_s && c != u"!"_s && c != u"?"_s && c != u"…"_s) return false;
    // The dot in "3.14" therefore closes nothing, while the one in "Done. Next" does.
    return i + 1 == characters.size() || Text::isWhitespaceOrNewline(characters[i + 1].at(0).unicode());
}

bool isSpace(const QStringList& characters, qsizetype i)
{
    return Text::isWhitespaceOrNewline(characters[i].at(0).unicode());
}

// One piece of a long paragraph and the white space that stood before it.
struct Piece {
    QString text;
    QString joint;
};

// A paragraph longer than `ceiling` in pieces that fit: each piece closes at the first sentence
// end once it holds `target` characters, else at the last one past half the target, else at
// white space the same way, else after `ceiling` characters. One-line texts (a web page, a
// book chapter) would otherwise be one piece too long for any budget.
QList<Piece> piecesOf(const QString& paragraph, int target, int ceiling)
{
    // Graphemes rather than code units, so that no cut splits an emoji or a combining sequence.
    // The positions below are indexes into this list.
    const QStringList characters = Text::graphemes(paragraph);
    const qsizetype n = characters.size();
    // With at least 1 here and in target, each round of the loop moves forward and the loop ends.
    ceiling = std::max(ceiling, 1);
    target = std::clamp(target, 1, ceiling);
    const qsizetype least = std::max(1, target / 2);
    // The cut that ends a piece starting at `s`, where `test` holds at cut - shift.
    auto cutWith = [&](qsizetype s, auto test, qsizetype shift) -> qsizetype {
        // With target 480 and ceiling 900 this tries s + 480 up to s + 900, then s + 479 down to s
        // + 240. The caller asks only while more than ceiling characters are left, so even the
        // farthest cut is a valid index.
        for (qsizetype cut = s + target; cut <= s + ceiling; ++cut)
            if (test(cut - shift)) return cut;
        for (qsizetype cut = s + target - 1; cut >= s + least; --cut)
            if (test(cut - shift)) return cut;
        return -1;
    };
    auto join = [&](qsizetype from, qsizetype to) {
        QString out;
        for (qsizetype i = from; i < to; ++i) out += characters[i];
        return out;
    };
    QList<Piece> out;
    QString joint;
    qsizetype s = 0;
    // The remainder, at most ceiling characters, is appended after the loop. It is not empty when
    // the paragraph comes in trimmed, as it does from chunks, because its last character is then
    // not white space.
    while (n - s > ceiling) {
        // After a sentence end (the character before the cut), else before white space.
        qsizetype cut = cutWith(s, [&](qsizetype i) { return endsSentence(characters, i); }, 1);
        if (cut < 0) cut = cutWith(s, [&](qsizetype i) { return isSpace(characters, i); }, 0);
        // Neither a sentence end nor white space lies in reach, as in a long unbroken string, so
        // the cut falls at the ceiling.
        if (cut < 0) cut = s + ceiling;
        // Pieces start at a character that is not white space, so trimming leaves a prefix.
        const QString text = join(s, cut);
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
        out.append(Piece{trimmed, joint});
        s = cut;
        while (s < n && isSpace(characters, s)) ++s;
        // What trimming took off the end of this piece plus the run skipped after it, so that
        // chunks can put two pieces back together exactly as they stood.
        joint = text.mid(trimmed.size()) + join(cut, s);
    }
    out.append(Piece{join(s, n), joint});
    return out;
}

}  // namespace

QString Entry::haystack() const
{
    QStringList parts{title, vaultPath};
    parts += tags;
    parts << exifCaptured.value_or(QString()) << exifCamera.value_or(QString()) << text;
    // The line feeds keep a match from running out of one field into the next, unless the term
    // holds a line feed itself.
    return parts.join(QLatin1Char('\n'));
}

bool Entry::operator==(const Entry& o) const
{
    return fileID == o.fileID && title == o.title && relativePath == o.relativePath && vaultPath == o.vaultPath &&
           tags == o.tags && text == o.text && exifCaptured == o.exifCaptured && exifCamera == o.exifCamera;
}

QString titleOf(const QString& filename)
{
    const QString last = VaultPaths::lastPathComponent(filename);
    const qsizetype underscore = last.indexOf(QLatin1Char('_'));
    // "1a2b3c4d_report.pdf" gives "report.pdf", while "notahex1_x.pdf" stays whole. An underscore
    // at index 8 also guarantees the eight characters that all_of reads.
    if (underscore == 8 && std::all_of(last.cbegin(), last.cbegin() + 8, isHexDigit)) return last.mid(9);
    return last;
}

QString strippedNote(const QString& noteText)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(noteText);
    if (!trimmed.startsWith(u"---"_s)) return trimmed;
    const QString rest = trimmed.mid(3);
    // The closing dashes must start a line; the 4 below skips the line feed and the three dashes.
    // "---\ntags: a\n---\nBody" gives "Body", and a note whose block is never closed is returned
    // whole.
    const qsizetype close = rest.indexOf(u"\n---"_s);
    if (close < 0) return trimmed;
    return Text::trimmedWhitespaceAndNewlines(rest.mid(close + 4));
}

// As a set, so a word repeated in the text counts once in the scores of select.
QSet<QString> features(const QString& text)
{
    const QStringList list = TextFeatures::list(text);
    return QSet<QString>(list.cbegin(), list.cend());
}

// Walks the text paragraph by paragraph and gathers neighbours into chunks, sending any paragraph
// longer than ceiling through piecesOf first. Ordinals count from 0 in reading order. An entry
// with tags but no text gives no chunks.
QList<Chunk> chunks(const Entry& entry, int target, int ceiling)
{
    QList<Chunk> out;
    const QString text = Text::trimmedWhitespaceAndNewlines(entry.text);
    if (text.isEmpty()) return out;

    QString buffer;
    qsizetype bufferLength = 0;
    int ordinal = 0;
    auto flush = [&] {
        const QString piece = Text::trimmedWhitespaceAndNewlines(buffer);
        // An empty buffer adds no chunk and uses no ordinal, so flush may be called at any time.
        if (!piece.isEmpty()) {
            out.append(Chunk{entry.fileID, entry.title, entry.vaultPath, entry.relativePath, entry.tags, ordinal, piece, 0});
            ++ordinal;
        }
        buffer.clear();
        bufferLength = 0;
    };
    // Paragraphs share a chunk on lines of their own; pieces of one paragraph as they stood.
    auto gather = [&](const QString& piece, qsizetype length, const QString& separator) {
        // A chunk grows until it has reached target, and only by what ceiling still allows. With
        // 480 and 900, a buffer of 400 takes a paragraph of 500 but not one of 501, and a buffer
        // of 480 takes nothing more.
        if (bufferLength < target && bufferLength + length <= ceiling) {
            if (!buffer.isEmpty()) {
                buffer += separator;
                bufferLength += Text::graphemeCount(separator);
            }
            buffer += piece;
            bufferLength += length;
        } else {
            flush();
            buffer = piece;
            bufferLength = length;
        }
    };

    // Line breaks are all in the basic plane, so each is one code unit.
    qsizetype start = 0;
    // Runs one step past the last character, so that a final paragraph without a line break is
    // closed too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !Text::isNewline(text[i].unicode())) continue;
        const QString paragraph = Text::trimmedWhitespaceAndNewlines(text.mid(start, i - start));
        start = i + 1;
        if (paragraph.isEmpty()) continue;
        const qsizetype length = Text::graphemeCount(paragraph);
        if (length <= ceiling) {
            gather(paragraph, length, u"\n"_s);
            continue;
        }
        bool first = true;
        for (const Piece& piece : piecesOf(paragraph, target, ceiling)) {
            // The first piece begins a new paragraph and so goes on its own line. The later ones
            // continue it and get back the white space that stood between them, which may be none.
            gather(piece.text, Text::graphemeCount(piece.text), first ? u"\n"_s : piece.joint);
            first = false;
        }
    }
    flush();
    return out;
}

// Cuts the entries into scored chunks and chooses in two passes: first the focus files, each
// within its own share, then the other files by score in what is left of budgetChars and
// maxChunks. The result is in reading order, not in order of score.
QList<Chunk> select(const QString& question, const QList<Entry>& entries, std::optional<qint64> focusFileID,
                    const QSet<qint64>& focusIDs, int budgetChars, int maxChunks)
{
    const QSet<qint64> focus = focusSet(focusFileID, focusIDs);

    struct Candidate {
        Chunk chunk;
        qsizetype length = 0;
    };
    const QSet<QString> q = features(question);
    QList<Candidate> all;
    for (const Entry& entry : entries) {
        const QString lowerTitle = Text::lowercased(entry.title);
        QSet<QString> lowerTags;
        for (const QString& tag : entry.tags) lowerTags.insert(Text::lowercased(tag));
        // A file found by its name or by a tag (an alias from the lexicon: "Rechnung" finds
        // invoices) has text that may not repeat the question's words; without this its chunks
        // would all score 0 and the file retrieval ranked first would show no text at all.
        double titleScore = 0;
        for (const QString& f : q) {
            // A title matches when it contains the feature, a tag only when it equals it. A
            // feature found in both adds 3.
            if (lowerTitle.contains(f)) titleScore += 1.5;
            if (lowerTags.contains(f)) titleScore += 1.5;
        }
        for (Chunk& c : chunks(entry, 480, 900)) {
            const QSet<QString> own = features(c.text);
            qsizetype shared = 0;
            for (const QString& f : q) shared += own.contains(f) ? 1 : 0;
            // Three shared features and one title match give 3 + 1.5 = 4.5. The chunks of an entry
            // all get the same titleScore, so among them the text decides.
            c.score = double(shared) + titleScore;
            // Measured before c is moved into the list on the next line, and kept so that the
            // passes below need not count again.
            const qsizetype length = Text::graphemeCount(c.text);
            all.append(Candidate{std::move(c), length});
        }
    }
    auto byScore = [](QList<const Candidate*>& list) {
        std::stable_sort(list.begin(), list.end(), [](const Candidate* a, const Candidate* b) {
            if (a->chunk.score != b->chunk.score) return a->chunk.score > b->chunk.score;
            return a->chunk.ordinal < b->chunk.ordinal;
        });
    };

    // These pointers lead into all, which must not grow or be reordered from here on.
    QList<const Candidate*> chosen;
    qsizetype total = 0;
    if (!focus.isEmpty()) {
        // The focus files share 72% of the budget equally, with at least 1500 characters each. A
        // budget of 12000 gives two files 8640 / 2 = 4320 each. For eight files 1080 is raised to
        // 1500, which can use up the whole budget and leave the second pass nothing.
        const qsizetype perFile = std::max<qsizetype>(1500, qsizetype(double(budgetChars) * 0.72) / focus.size());
        QList<qint64> ids(focus.cbegin(), focus.cend());
        std::sort(ids.begin(), ids.end());
        for (qint64 id : std::as_const(ids)) {
            QList<const Candidate*> own;
            for (const Candidate& c : all) {
                if (c.chunk.fileID == id) own.append(&c);
            }
            byScore(own);
            QList<const Candidate*> positive;
            for (const Candidate* c : std::as_const(own)) {
                if (c->chunk.score > 0) positive.append(c);
            }
            // A focus file that shares nothing with the question is still shown: all its scores
            // are 0, so the order falls back to the ordinal and its opening chunks are taken. At
            // most eight chunks per file are considered.
            const QList<const Candidate*> candidates = (positive.isEmpty() ? own : positive).mid(0, 8);
            qsizetype used = 0;
            for (const Candidate* c : candidates) {
                if (used + c->length > perFile) continue;
                chosen.append(c);
                used += c->length;
                total += c->length;
            }
        }
    }

    QList<const Candidate*> rest;
    for (const Candidate& c : all) {
        // Outside the focus a chunk needs a positive score. An entry without a file ID is looked
        // up as -1.
        if (!focus.contains(c.chunk.fileID.value_or(-1)) && c.chunk.score > 0) rest.append(&c);
    }
    byScore(rest);
    for (const Candidate* c : std::as_const(rest)) {
        // The focus chunks count towards maxChunks here, but the first pass is not limited by it.
        if (chosen.size() >= maxChunks) break;
        // A chunk that does not fit leaves room that later, shorter ones may use.
        if (total + c->length > budgetChars) continue;
        chosen.append(c);
        total += c->length;
    }

    // Puts the focus files first, then orders by file ID and ordinal, so that the chunks of a file
    // stand together and read in sequence. Entries without an ID sort as 0.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Candidate* a, const Candidate* b) {
        const bool aFocus = focus.contains(a->chunk.fileID.value_or(-1));
        const bool bFocus = focus.contains(b->chunk.fileID.value_or(-1));
        if (aFocus != bFocus) return aFocus;
        const qint64 aId = a->chunk.fileID.value_or(0);
        const qint64 bId = b->chunk.fileID.value_or(0);
        if (aId != bId) return aId < bId;
        return a->chunk.ordinal < b->chunk.ordinal;
    });
    QList<Chunk> out;
    out.reserve(chosen.size());
    for (const Candidate* c : std::as_const(chosen)) out.append(c->chunk);
    return out;
}

QString packChunks(const QList<Chunk>& chunks)
{
    QStringList blocks;
    for (const Chunk& c : chunks) {
        // Ordinals start at 0, but the heading counts from 1.
        blocks.append(QStringList{u"### "_s + c.title + u" · 块"_s + QString::number(c.ordinal + 1),
                                  u"file_id: "_s + idText(c.fileID), u"vault: "_s + c.vaultPath, u"来源: "_s + c.source,
                                  u"标签: "_s + c.tags.mid(0, 6).join(kTagJoin), c.text}
                          .join(QLatin1Char('\n')));
    }
    return blocks.join(u"\n\n"_s);
}

// Writes one block per entry, in the order given, until the next one would pass limitChars.
QString pack(const QList<Entry>& entries, int limitChars, std::optional<qint64> focusFileID,
             const QSet<qint64>& focusIDs, const PlivetLexicon* lexicon, qsizetype* packed)
{
    const QSet<qint64> focus = focusSet(focusFileID, focusIDs);
    // One focus file may show 16000 characters of its body, two 8000 each, three or more 6000
    // each; other entries get 2400. The max avoids a division by zero when there is no focus.
    const qsizetype focusCap = focus.size() >= 3 ? 6000 : 16000 / std::max<qsizetype>(1, focus.size());
    QStringList blocks;
    qsizetype used = 0;
    for (const Entry& e : entries) {
        const qsizetype cap = focus.contains(e.fileID.value_or(-1)) ? focusCap : 2400;
        QStringList items;
        for (const QString& tag : e.tags) {
            // Without a lexicon, or for a tag it does not resolve, the tag is written as it
            // stands.
            const std::optional<PlivetTerm> term = lexicon ? lexicon->resolve(tag) : std::nullopt;
            if (!term) {
                items.append(tag);
                continue;
            }
            QStringList pairs;
            for (auto it = term->aliases.cbegin(); it != term->aliases.cend(); ++it) pairs.append(it.key() + u": "_s + it.value());
            // Sorted by code point, so the text for a term does not depend on the order in which
            // its aliases are stored.
            std::sort(pairs.begin(), pairs.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
            // With aliases a and b under the keys k1 and k2, the tag becomes "tag (id; k1: a; k2:
            // b)".
            items.append(tag + u" ("_s + term->canonicalId + u"; "_s + pairs.join(u"; "_s) + u')');
        }
        const QString block =
            QStringList{u"### "_s + e.title, u"file_id: "_s + idText(e.fileID), u"vault: "_s + e.vaultPath,
                        u"来源: "_s + e.relativePath,
                        u"EXIF: camera="_s + e.exifCamera.value_or(u"-"_s) + u"; date="_s + e.exifCaptured.value_or(u"-"_s),
                        u"标签: "_s + items.join(kTagJoin), Text::graphemePrefix(bodyOf(e), cap)}
                .join(QLatin1Char('\n'));
        const qsizetype length = Text::graphemeCount(block);
        // Stops at the first block that does not fit, where select would try shorter ones. The
        // blocks written are thus always the first ones of entries, and the count in packed tells
        // the caller where the rest begins.
        if (used + length > limitChars) break;
        blocks.append(block);
        used += length;
    }
    if (packed) *packed = blocks.size();
    return blocks.join(u"\n\n"_s);
}

// Leaves no entry out: a body that is too long loses its middle instead, keeping its beginning and
// end.
QString packExhaustive(const QList<Entry>& entries, int budgetChars)
{
    // Also keeps the division by entries.size() below from dividing by zero.
    if (entries.isEmpty()) return {};
    // An equal share, but at least 4000 characters. A budget of 60000 gives ten entries 6000 each;
    // for thirty the share of 2000 is raised to 4000, and the total may then exceed the budget.
    const qsizetype allowance = std::max<qsizetype>(4000, budgetChars / entries.size());
    const qsizetype tail = allowance * 55 / 100;
    // Taken by subtraction, so that both parts add up to the allowance whatever the integer
    // division drops: 6000 splits into a tail of 3300 and a head of 2700.
    const qsizetype head = allowance - tail;
    QStringList blocks;
    for (const Entry& e : entries) {
        const QString header = QStringList{u"### "_s + e.title, u"file_id: "_s + idText(e.fileID),
                                           u"vault: "_s + e.vaultPath, u"来源: "_s + e.relativePath}
                                   .join(QLatin1Char('\n'));
        const QString body = bodyOf(e);
        const qsizetype length = Text::graphemeCount(body);
        if (length <= allowance) {
            blocks.append(header + QLatin1Char('\n') + body);
        } else {
            // The marker tells the model how much is missing: a body of 10000 characters with an
            // allowance of 6000 reports 10000 - 2700 - 3300 = 4000. Header and marker come on top
            // of the allowance.
            blocks.append(header + QLatin1Char('\n') + Text::graphemePrefix(body, head) + u"\n\n…（中段省略约 "_s +
                          QString::number(length - head - tail) + u" 字）…\n\n"_s + Text::graphemeSuffix(body, tail));
        }
    }
    return blocks.join(u"\n\n"_s);
}

}  // namespace WorkplaceMemory
