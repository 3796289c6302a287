/*
 * Reads a byte-level BPE tokenizer from its JSON description and converts between text and token
 * ids. fromJson() fills all tables once; encoding and decoding only read them. encode() cuts the
 * text at added tokens and passes the stretches between them to encodeText(), which normalizes and
 * splits them into pieces; encodeWord() then starts a piece with one token per byte and joins
 * neighbours by merge rank. Vocabulary keys are spelled in the byte alphabet, while the table
 * behind bytes() holds the real bytes, which decode() strings together before reading them as
 * UTF-8.
 */
#include "engines/lm/BpeTokenizer.h"

#include "engines/lm/BpePreTokenizer.h"
#include "engines/lm/LmError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <queue>

namespace {

// The tables indexed by id grow to the highest id seen, so this bound also limits how much memory
// one entry can claim.
constexpr int kMaxId = 1 << 22;

[[noreturn]] void fail(const QString& what) { throw LmError(QStringLiteral("tokenizer.json: ") + what); }

// Byte-level tokenizers spell each byte as one printable character: printable Latin-1 bytes as
// themselves, the others as U+0100 onwards in byte order.
struct ByteAlphabet {
    char32_t charOf[256];
    QHash<char32_t, quint8> byteOf;

    // The mapping is one to one, because replacements start at 256, above every byte that stands
    // for itself. Bytes 0 to 32 are all replaced, so a space (32) becomes 256 + 32 = 288, U+0120,
    // and a line feed (10) becomes U+010A.
    ByteAlphabet()
    {
        char32_t next = 256;
        for (int b = 0; b < 256; ++b) {
            const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
            charOf[b] = printable ? char32_t(b) : next++;
            byteOf.insert(charOf[b], quint8(b));
        }
    }
};

const ByteAlphabet& alphabet()
{
    static const ByteAlphabet a;
    return a;
}

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

int idOf(const QJsonValue& v)
{
    const double d = v.toDouble(-1);
    // JSON numbers arrive as doubles: a string or a missing member fails the type test, and 1.5
    // fails the comparison with its floor.
    if (!v.isDouble() || d < 0 || d >= kMaxId || std::floor(d) != d) fail(QStringLiteral("a token id is out of range"));
    return static_cast<int>(d);
}

// "<0x41>" → 0x41
std::optional<quint8> fallbackByte(const QString& token)
{
    if (token.size() != 6 || !token.startsWith(QLatin1String("<0x")) || !token.endsWith(QLatin1Char('>'))) return std::nullopt;
    bool ok = false;
    const uint v = QStringView(token).mid(3, 2).toUInt(&ok, 16);
    // Six characters of the right frame may still hold no hexadecimal digits; such a token is then
    // read like an ordinary one.
    if (!ok) return std::nullopt;
    return quint8(v);
}

bool isSpace(QChar c) { return c.isSpace(); }

}  // namespace

BpeTokenizer::~BpeTokenizer() = default;

// The order of the parts matters: the byte ids and merges look tokens up in the vocabulary, so it
// is filled first, and the added tokens come last because they replace entries. Any part that
// cannot be used throws LmError, so a tokenizer is never returned half filled.
std::shared_ptr<const BpeTokenizer> BpeTokenizer::fromJson(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = doc.object();
    const QJsonObject model = root.value(QLatin1String("model")).toObject();
    if (model.value(QLatin1String("type")).toString() != QLatin1String("BPE")) fail(QStringLiteral("the model is not BPE"));

    std::shared_ptr<BpeTokenizer> t(new BpeTokenizer);
    t->m_pre = std::make_unique<BpePreTokenizer>(root.value(QLatin1String("normalizer")), root.value(QLatin1String("pre_tokenizer")));
    const QString decoderType = root.value(QLatin1String("decoder")).toObject().value(QLatin1String("type")).toString();
    if (decoderType != QLatin1String("ByteLevel")) fail(QStringLiteral("decoder \"%1\" is not byte-level").arg(decoderType));
    t->m_ignoreMerges = model.value(QLatin1String("ignore_merges")).toBool(false);
    const bool byteFallback = model.value(QLatin1String("byte_fallback")).toBool(false);

    const QJsonObject vocab = model.value(QLatin1String("vocab")).toObject();
    if (vocab.isEmpty()) fail(QStringLiteral("the vocabulary is empty"));
    const ByteAlphabet& abc = alphabet();
    // Both tables grow together, so an id that fits one fits the other. Ids may come in any order;
    // those skipped keep empty bytes and do not count as special.
    auto setBytes = [&t](int id, std::string bytes) {
        if (id >= static_cast<int>(t->m_bytes.size())) {
            t->m_bytes.resize(static_cast<size_t>(id) + 1);
            t->m_special.resize(static_cast<size_t>(id) + 1);
        }
        t->m_bytes[static_cast<size_t>(id)] = std::move(bytes);
    };
    t->m_vocab.reserve(static_cast<size_t>(vocab.size()));
    t->m_bytes.reserve(static_cast<size_t>(vocab.size()) + 1024);
    for (auto it = vocab.begin(); it != vocab.end(); ++it) {
        const int id = idOf(it.value());
        const QString token = it.key();
        // The key keeps the spelling from the file, and the bytes are worked out below: U+0120
        // followed by "hi" is stored as the key, with the bytes 20 68 69.
        t->m_vocab.emplace(utf8(token), id);
        std::string bytes;
        if (const auto b = byteFallback ? fallbackByte(token) : std::nullopt) {
            bytes.push_back(char(*b));
        } else {
            for (char32_t c : token.toUcs4()) {
                const auto byte = abc.byteOf.constFind(c);
                // Characters outside the byte alphabet stand for no byte and contribute their own
                // UTF-8 instead.
                if (byte != abc.byteOf.constEnd())
                    bytes.push_back(char(*byte));
                else
                    bytes += utf8(QString::fromUcs4(&c, 1));
            }
        }
        setBytes(id, std::move(bytes));
    }

    // An unknown token that is not in the vocabulary counts as none.
    std::optional<int> unk;
    if (model.value(QLatin1String("unk_token")).isString()) {
        const auto found = t->m_vocab.find(utf8(model.value(QLatin1String("unk_token")).toString()));
        if (found != t->m_vocab.end()) unk = found->second;
    }
    // Finds the token each byte starts from in encodeWord(): first its character in the alphabet,
    // then, with byte fallback, its hexadecimal token (10 gives "<0x0A>"), then the unknown token.
    // If all of these are missing, -1 marks a byte without a token.
    for (int b = 0; b < 256; ++b) {
        t->m_byteText[b] = utf8(QString::fromUcs4(&abc.charOf[b], 1));
        auto found = t->m_vocab.find(t->m_byteText[b]);
        if (found == t->m_vocab.end() && byteFallback)
            found = t->m_vocab.find(utf8(QStringLiteral("<0x%1>").arg(QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')))));
        t->m_byteIds[b] = found != t->m_vocab.end() ? found->second : unk.value_or(-1);
    }

    const QJsonArray merges = model.value(QLatin1String("merges")).toArray();
    t->m_merges.reserve(static_cast<size_t>(merges.size()));
    for (qsizetype rank = 0; rank < merges.size(); ++rank) {
        QString left, right;
        if (merges[rank].isString()) {
            const QString line = merges[rank].toString();
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            // One space can separate the pair because the alphabet spells a space byte as U+0120.
            // A missing or leading space, or a second one, is refused.
            if (space <= 0 || line.indexOf(QLatin1Char(' '), space + 1) >= 0) fail(QStringLiteral("merge %1 is not a pair").arg(rank));
            left = line.left(space);
            right = line.mid(space + 1);
        } else {
            const QJsonArray pair = merges[rank].toArray();
            if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) fail(QStringLiteral("merge %1 is not a pair").arg(rank));
            left = pair[0].toString();
            right = pair[1].toString();
        }
        const std::string leftText = utf8(left);
        const std::string rightText = utf8(right);
        const auto l = t->m_vocab.find(leftText);
        const auto r = t->m_vocab.find(rightText);
        const auto m = t->m_vocab.find(leftText + rightText);
        if (l == t->m_vocab.end() || r == t->m_vocab.end() || m == t->m_vocab.end())
            fail(QStringLiteral("merge %1 names a token outside the vocabulary").arg(rank));
        // The left id fills the upper 32 bits and the right id the lower ones, so (5, 7) and (7,
        // 5) get different keys. encodeWord() builds its lookups the same way, and the two must
        // stay alike.
        const quint64 key = quint64(quint32(l->second)) << 32 | quint32(r->second);
        // emplace() leaves an existing entry alone, so a pair listed twice keeps its earlier,
        // lower rank.
        t->m_merges.emplace(key, Merge{static_cast<int>(rank), m->second});
    }

    for (const QJsonValue& v : root.value(QLatin1String("added_tokens")).toArray()) {
        const QJsonObject o = v.toObject();
        Added a;
        a.id = idOf(o.value(QLatin1String("id")));
        a.content = o.value(QLatin1String("content")).toString();
        if (a.content.isEmpty()) fail(QStringLiteral("an added token without content"));
        a.special = o.value(QLatin1String("special")).toBool(false);
        a.lstrip = o.value(QLatin1String("lstrip")).toBool(false);
        a.rstrip = o.value(QLatin1String("rstrip")).toBool(false);
        // The content of an added token is plain text, not the byte alphabet, so its UTF-8
        // replaces whatever the vocabulary loop stored for this id.
        setBytes(a.id, utf8(a.content));
        t->m_special[static_cast<size_t>(a.id)] = a.special;
        t->m_vocab[utf8(a.content)] = a.id;
        t->m_added.push_back(a);
    }
    // encode() takes the first candidate that fits, so a longer token must precede any token that
    // is its beginning. Equal lengths keep the order of the file.
    std::stable_sort(t->m_added.begin(), t->m_added.end(),
                     [](const Added& a, const Added& b) { return a.content.size() > b.content.size(); });
    // Stores positions in the sorted list, so it must run after the sort; each bucket then holds
    // its longest tokens first.
    for (size_t i = 0; i < t->m_added.size(); ++i) t->m_addedByFirst[t->m_added[i].content.at(0)].push_back(static_cast<int>(i));
    return t;
}

// Added tokens are looked for in the text as given, before normalization, and become their id
// directly. Only the stretches between them reach the merges.
std::vector<int> BpeTokenizer::encode(const QString& text, Special special) const
{
    std::vector<int> out;
    qsizetype segmentStart = 0;
    qsizetype i = 0;
    bool stripLeading = false;
    // Encodes the stretch from segmentStart to `end`. Spaces at its front go if the token before
    // it has rstrip, those at its back if the token after it has lstrip: with both set on "<x>",
    // "a <x> b" gives "a", the token and "b".
    auto flush = [&](qsizetype end, bool stripTrailing) {
        qsizetype from = segmentStart;
        if (stripLeading)
            while (from < end && isSpace(text.at(from))) ++from;
        while (stripTrailing && end > from && isSpace(text.at(end - 1))) --end;
        // An empty stretch, as between two adjacent tokens, must not be encoded: a prefix-space
        // step would make a token out of nothing.
        if (end > from) encodeText(text.mid(from, end - from), &out);
    };
    while (i < text.size()) {
        const Added* match = nullptr;
        const auto candidates = m_addedByFirst.constFind(text.at(i));
        if (candidates != m_addedByFirst.constEnd()) {
            for (int index : *candidates) {
                const Added& a = m_added[static_cast<size_t>(index)];
                // As text, the spelling of a special token goes through the merges like any other
                // words; added tokens that are not special still match.
                if (special == Special::asText && a.special) continue;
                if (QStringView(text).mid(i).startsWith(a.content)) {
                    match = &a;  // longest first
                    break;
                }
            }
        }
        if (!match) {
            ++i;
            continue;
        }
        // Must run before segmentStart and stripLeading change, because it still needs the values
        // left by the previous token.
        flush(i, match->lstrip);
        out.push_back(match->id);
        i += match->content.size();
        segmentStart = i;
        stripLeading = match->rstrip;
    }
    // The stretch after the last added token, or the whole text if none was found.
    flush(text.size(), false);
    return out;
}

void BpeTokenizer::encodeText(const QString& text, std::vector<int>* out) const
{
    const QStringList pieces = m_pre->split(m_pre->normalized(text));
    for (const QString& piece : pieces) encodeWord(piece.toUtf8(), out);
}

void BpeTokenizer::encodeWord(const QByteArray& word, std::vector<int>* out) const
{
    if (word.isEmpty()) return;
    // With this setting a piece that is a token as a whole is taken at once. Others go on to the
    // merges below, so these are still needed.
    if (m_ignoreMerges) {
        std::string spelled;
        for (char c : word) spelled += m_byteText[quint8(c)];
        const auto whole = m_vocab.find(spelled);
        if (whole != m_vocab.end()) {
            out->push_back(whole->second);
            return;
        }
    }
    // A linked list inside a vector: merging changes the links and moves nothing, so the indices
    // held by queued candidates stay valid.
    struct Symbol {
        int id;
        int prev;
        int next;
    };
    std::vector<Symbol> symbols;
    symbols.reserve(static_cast<size_t>(word.size()));
    for (char c : word) {
        const int id = m_byteIds[quint8(c)];
        if (id < 0) continue;  // a byte with no token and no fallback is dropped
        const int n = static_cast<int>(symbols.size());
        // Neighbours are numbered by kept symbols, so a dropped byte leaves no gap and the symbols
        // on both sides of it become adjacent.
        symbols.push_back({id, n - 1, n + 1});
    }
    if (symbols.empty()) return;
    symbols.back().next = -1;

    // Lowest rank first; among equal ranks the leftmost.
    struct Candidate {
        int rank;
        int left;
        // The ids at the time of queueing. Entries are not removed when a merge makes them
        // outdated; comparing these ids reveals it when they are popped.
        int leftId;
        int rightId;
        bool operator>(const Candidate& o) const { return rank != o.rank ? rank > o.rank : left > o.left; }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue;
    // Queues the pair that starts at `left` if a merge exists for it; an index of -1, meaning no
    // neighbour, is ignored.
    auto consider = [&](int left) {
        if (left < 0) return;
        const int right = symbols[static_cast<size_t>(left)].next;
        if (right < 0) return;
        const int l = symbols[static_cast<size_t>(left)].id;
        const int r = symbols[static_cast<size_t>(right)].id;
        const auto m = m_merges.find(quint64(quint32(l)) << 32 | quint32(r));
        if (m != m_merges.end()) queue.push({m->second.rank, left, l, r});
    };
    for (int i = 0; i < static_cast<int>(symbols.size()); ++i) consider(i);
    while (!queue.empty()) {
        const Candidate c = queue.top();
        queue.pop();
        Symbol& left = symbols[static_cast<size_t>(c.left)];
        if (left.id != c.leftId || left.next < 0) continue;  // gone or changed since
        Symbol& right = symbols[static_cast<size_t>(left.next)];
        // Given a, b, c with (b, c) at rank 0 and (a, b) at rank 1, b and c are joined first. The
        // candidate (a, b) then finds "bc" on its right and is dropped.
        if (right.id != c.rightId) continue;
        left.id = m_merges.find(quint64(quint32(c.leftId)) << 32 | quint32(c.rightId))->second.result;
        // The left slot carries the merged token, and the right one is marked dead. Real ids are
        // not negative, so an old candidate starting there fails the comparison above.
        right.id = -1;
        left.next = right.next;
        if (left.next >= 0) symbols[static_cast<size_t>(left.next)].prev = c.left;
        // A merge creates new pairs only with the neighbours on its two sides, so these two
        // lookups are enough.
        consider(left.prev);
        consider(c.left);
    }
    // Slot 0 is always the head, since a merge keeps its left slot; the links skip the dead ones.
    for (int i = 0; i >= 0; i = symbols[static_cast<size_t>(i)].next) out->push_back(symbols[static_cast<size_t>(i)].id);
}

// One character may be spread over several tokens: "é" is the two bytes C3 A9. Converting token by
// token would break it, so the bytes are joined first. If the ids end in the middle of a
// character, the incomplete rest is decoded as replacement characters.
QString BpeTokenizer::decode(const std::vector<int>& ids, bool skipSpecial) const
{
    std::string bytes;
    for (int id : ids)
        if (!(skipSpecial && isSpecial(id))) bytes += this->bytes(id);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const std::string& BpeTokenizer::bytes(int id) const
{
    // An id outside the table gives a reference to this lasting empty string, so decode() passes
    // over it without an error.
    static const std::string none;
    return id >= 0 && id < size() ? m_bytes[static_cast<size_t>(id)] : none;
}

bool BpeTokenizer::isSpecial(int id) const { return id >= 0 && id < size() && m_special[static_cast<size_t>(id)]; }

// Expects the spelling used by the vocabulary, so a word with a leading space has to be given with
// U+0120; an added token is found by its plain content.
std::optional<int> BpeTokenizer::id(const QString& token) const
{
    const auto it = m_vocab.find(utf8(token));
    if (it == m_vocab.end()) return std::nullopt;
    return it->second;
}
