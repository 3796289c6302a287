/*
 * Turns the UTF-8 JSON of a catalog into a VaultCatalog by recursive descent. parse sets a Reader
 * on the bytes, catalog walks the outer object, files and record build the list, and small value
 * readers move the shared cursor m_p past what they accept. A refusal at any level is handed
 * straight up, so no partial catalog comes out. Nested optionals carry two answers: the outer says
 * whether the text was acceptable, the inner whether it was null. Texts, tag lists and language
 * maps that repeat are kept in hashes for the life of one Reader, so equal ones share storage.
 */
#include "vault/CatalogParser.h"

#include "foundation/Json.h"
#include "foundation/JsonCursor.h"

#include <QHash>

#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CatalogParser {

namespace {

// Code points some readers refuse and others keep: such text goes the thorough way.
bool isDoubtful(char32_t c)
{
    // Besides NUL these are Unicode's noncharacters. The mask drops the lowest bit and the plane,
    // so the last two code points of a plane match: U+FFFE, U+FFFF, U+1FFFE, U+1FFFF and so on.
    return c == 0 || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// Encodes one code point in one to four bytes; U+20AC becomes E2 82 AC. There is no check for
// surrogates here: string() has joined pairs and refused lone halves before it calls this.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads one text once: the cursor is not rewound, and views and raw keys point into the caller's
// bytes, which must outlive the Reader.
class Reader : JsonCursor {
public:
    Reader(const char* begin, const char* end) : JsonCursor(begin, end) {}

    std::optional<VaultCatalog> catalog()
    {
        VaultCatalog c;
        bool sawVersion = false, sawNext = false, sawFiles = false;
        space();
        if (!take('{')) return std::nullopt;
        space();
        // An empty object is accepted and leaves the catalog at its defaults.
        if (!take('}')) {
            do {
                space();
                std::string_view key;
                // After a comma a key must follow, so a trailing comma as in {"version":1,} fails
                // here.
                if (!string(key) || !colon()) return std::nullopt;
                if (key == "version" || key == "nextFileId") {
                    bool& seen = key == "version" ? sawVersion : sawNext;
                    // A second "version" or "nextFileId" refuses the text, even when both values
                    // agree.
                    if (seen) return std::nullopt;
                    seen = true;
                    // key may be a view of m_scratch if it was written with escapes. integer()
                    // does not touch that buffer, so key can still be compared afterwards. A null
                    // value counts as 1.
                    std::optional<std::optional<qint64>> n = integer();
                    if (!n) return std::nullopt;
                    (key == "version" ? c.version : c.nextFileId) = n->value_or(1);
                } else if (key == "files") {
                    if (sawFiles) return std::nullopt;
                    sawFiles = true;
                    if (!files(c.files)) return std::nullopt;
                } else if (!skip(0)) {
                    // Unknown keys are passed over, but a malformed value under one still refuses
                    // the catalog.
                    return std::nullopt;
                }
                space();
            } while (take(','));
            if (!take('}')) return std::nullopt;
        }
        space();
        // Only white space may follow the closing brace.
        if (m_p != m_end) return std::nullopt;
        return c;
    }

private:
    // Steps over white space first, which is why integer(), text() and the others can be called
    // right after colon(). When it answers false, callers go on to read a value from the same
    // cursor.
    bool null()
    {
        space();
        return literal("null");
    }

    // A string's UTF-8 bytes. Without escapes they are a view of the text itself; `ascii` says
    // whether every byte is below 0x80.
    bool string(std::string_view& out, bool* ascii = nullptr)
    {
        // The view points either into the text or into m_scratch. Use or copy it before the next
        // string() call, which may overwrite the scratch. On failure `out` is not set and the
        // cursor stays where reading stopped.
        if (!take('"')) return false;
        const char* start = m_p;
        bool plain = true;
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = std::string_view(start, static_cast<std::size_t>(m_p - start));
                ++m_p;
                if (ascii) *ascii = plain;
                return true;
            }
            // The first backslash ends the quick path; what was passed so far is copied to the
            // scratch below, and `plain` carries over.
            if (c == '\\') break;
            // JSON allows no raw control characters inside a string.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                plain = false;
                if (!utf8(nullptr)) return false;
            } else {
                ++m_p;
            }
        }
        // The text ended before a closing quote.
        if (m_p == m_end) return false;
        // Escapes: the rest is decoded into scratch space.
        m_scratch.assign(start, static_cast<std::size_t>(m_p - start));
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                out = m_scratch;
                if (ascii) *ascii = plain;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                plain = false;
                // The sequence is checked first and then copied whole, from where it began to
                // where utf8() left the cursor.
                const char* at = m_p;
                if (!utf8(nullptr)) return false;
                m_scratch.append(at, static_cast<std::size_t>(m_p - at));
                continue;
            }
            // Steps over the character before testing it, so after a backslash the cursor is on
            // the escape letter.
            ++m_p;
            if (c != '\\') {
                m_scratch += static_cast<char>(c);
                continue;
            }
            if (m_p == m_end) return false;
            const char e = *m_p++;
            switch (e) {
            case '"': m_scratch += '"'; break;
            case '\\': m_scratch += '\\'; break;
            case '/': m_scratch += '/'; break;
            case 'b': m_scratch += '\b'; break;
            case 'f': m_scratch += '\f'; break;
            case 'n': m_scratch += '\n'; break;
            case 'r': m_scratch += '\r'; break;
            case 't': m_scratch += '\t'; break;
            case 'u': {
                char32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t low = 0;
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                if (isDoubtful(cp)) return false;
                if (cp >= 0x80) plain = false;
                appendUtf8(m_scratch, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    // Adds four hex digits to `out`, which must be zero on entry; "00e9" gives 0xE9. Either letter
    // case is taken.
    bool hex4(char32_t& out)
    {
        if (m_end - m_p < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            int digit = 0;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            out = out * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // One well-formed UTF-8 sequence at m_p, stepped over; code points some readers refuse are not.
    bool utf8(char32_t* out)
    {
        const char* at = m_p;
        char32_t cp = 0;
        if (!utf8Sequence(cp)) return false;
        if (isDoubtful(cp)) {
            // Puts the cursor back, so a refused sequence is not stepped over.
            m_p = at;
            return false;
        }
        if (out) *out = cp;
        return true;
    }

    // A number in JSON's own grammar, as a double the way the thorough reader gives it: an
    // integer literal that fits 64 bits is converted from that integer.
    bool number(double& out)
    {
        // The grammar is scanned by hand first and from_chars then converts exactly that range;
        // both conversions below also require that it consumed the whole range.
        const char* start = m_p;
        take('-');
        // A leading zero stands alone. For 01 the scan stops after the 0, and the leftover 1 fails
        // where the caller expects a comma or a closing bracket.
        if (take('0')) {
        } else if (m_p != m_end && *m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        } else {
            return false;
        }
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (!digits()) return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            // The exponent's sign is optional, and at most one is taken.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        if (integral) {
            qint64 n = 0;
            const auto [end, ec] = std::from_chars(start, m_p, n);
            if (ec != std::errc() || end != m_p) return false;  // beyond 64 bits
            // Beyond 2^53 the double rounds: 9007199254740993 becomes 9007199254740992.
            out = static_cast<double>(n);
            return true;
        }
        // A literal too large for a double, such as 1e999, comes back as an error and is refused.
        const auto [end, ec] = std::from_chars(start, m_p, out);
        return ec == std::errc() && end == m_p && out != std::numeric_limits<double>::infinity() &&
               out != -std::numeric_limits<double>::infinity();
    }

    // At least one digit is required, which refuses "1." and "1e".
    bool digits()
    {
        const char* start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        return m_p != start;
    }

    // null as an absent value (inner nullopt); the outer nullopt when the value is no integer.
    std::optional<std::optional<qint64>> integer()
    {
        if (null()) return std::optional<qint64>();
        double d = 0;
        if (!number(d)) return std::nullopt;
        // Json::integer decides whether the double counts as an integer; a value it rejects
        // refuses the text instead of being rounded here.
        const std::optional<qint64> n = Json::integer(QJsonValue(d));
        if (!n) return std::nullopt;
        return n;
    }

    // Same two layers as integer(): null gives an empty inner value, and anything other than a
    // string or null gives the outer nullopt.
    std::optional<std::optional<QString>> text()
    {
        if (null()) return std::optional<QString>();
        std::string_view bytes;
        bool ascii = true;
        if (!string(bytes, &ascii)) return std::nullopt;
        return std::optional<QString>(decoded(bytes, ascii));
    }

    // A text that many records repeat (a tag, a language code): decoded once, then shared.
    std::optional<QString> sharedText()
    {
        std::string_view bytes;
        bool ascii = true;
        if (!string(bytes, &ascii)) return std::nullopt;
        // Wraps the bytes without copying them, so a text seen before costs no new key.
        const QByteArray key = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (const auto at = m_texts.constFind(key); at != m_texts.constEnd()) return *at;
        QString value = decoded(bytes, ascii);
        m_texts.insert(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), value);
        return value;
    }

    // The JSON text of a value from `start` to here, to find values already read.
    QByteArray span(const char* start) const { return QByteArray::fromRawData(start, static_cast<qsizetype>(m_p - start)); }

    // The elements are read and checked first and the cache is asked afterwards, since the extent
    // of the list is known only at its closing bracket. A hit therefore saves building a second
    // list, not the reading.
    std::optional<std::optional<QStringList>> texts()
    {
        if (null()) return std::optional<QStringList>();
        const char* start = m_p;
        if (!take('[')) return std::nullopt;
        space();
        if (take(']')) return std::optional<QStringList>(QStringList());
        // Clearing keeps the capacity, so this buffer serves list after list.
        m_items.clear();
        do {
            space();
            if (null()) return std::nullopt;  // a null tag makes the list unreadable
            std::optional<QString> s = sharedText();
            if (!s) return std::nullopt;
            m_items.push_back(std::move(*s));
            space();
        } while (take(','));
        if (!take(']')) return std::nullopt;
        // The same text gives the same list: records that list the same tags share one.
        const QByteArray key = span(start);
        // The key is the exact source text, white space included: ["a","b"] and ["a", "b"] are two
        // entries with equal lists.
        if (const auto at = m_lists.constFind(key); at != m_lists.constEnd()) return std::optional<QStringList>(*at);
        QStringList out(m_items.begin(), m_items.end());
        // `key` merely borrows the source bytes, so the hash is given its own copy.
        m_lists.insert(QByteArray(key.constData(), key.size()), out);
        return std::optional<QStringList>(std::move(out));
    }

    // Works like texts(), but collects pairs first and builds the map only when its source text is
    // new. A null key or value refuses the text; a null in place of the whole map is an absent
    // value.
    std::optional<std::optional<QMap<QString, QString>>> textMap()
    {
        if (null()) return std::optional<QMap<QString, QString>>();
        const char* start = m_p;
        if (!take('{')) return std::nullopt;
        space();
        if (take('}')) return std::optional<QMap<QString, QString>>(QMap<QString, QString>());
        m_pairs.clear();
        do {
            space();
            if (null()) return std::nullopt;
            std::optional<QString> key = sharedText();
            if (!key || !colon()) return std::nullopt;
            if (null()) return std::nullopt;
            std::optional<QString> value = sharedText();
            if (!value) return std::nullopt;
            m_pairs.emplace_back(std::move(*key), std::move(*value));
            space();
        } while (take(','));
        if (!take('}')) return std::nullopt;
        const QByteArray text = span(start);
        // A hit needs no check for repeated keys: a map is stored only after it has passed that
        // check.
        if (const auto at = m_maps.constFind(text); at != m_maps.constEnd()) return std::optional<QMap<QString, QString>>(*at);
        QMap<QString, QString> out;
        for (auto& [key, value] : m_pairs) {
            // QMap would silently replace the earlier value, so {"a":"x","a":"y"} is refused here
            // before the insert.
            if (out.contains(key)) return std::nullopt;
            out.insert(std::move(key), std::move(value));
        }
        m_maps.insert(QByteArray(text.constData(), text.size()), out);
        return std::optional<QMap<QString, QString>>(std::move(out));
    }

    // A null or empty array adds nothing to `out`; one refused record fails the whole list.
    bool files(QList<CatalogFile>& out)
    {
        if (null()) return true;
        if (!take('[')) return false;
        space();
        if (take(']')) return true;
        do {
            space();
            std::optional<CatalogFile> f = record();
            if (!f) return false;
            out.append(std::move(*f));
            space();
        } while (take(','));
        return take(']');
    }

    // Reads one object into a CatalogFile. Its keys may come in any order; a null leaves an
    // optional field empty, while "id" and "filename" must be present and not null.
    std::optional<CatalogFile> record()
    {
        if (!take('{')) return std::nullopt;
        CatalogFile f;
        bool hasId = false, hasName = false;
        // One bit for each known key. A repeat finds its bit set and makes the record fail instead
        // of overwriting the first value. Each key needs a bit of its own, so a new field must
        // take an unused one.
        unsigned seen = 0;
        const auto once = [&seen](unsigned bit) {
            if (seen & bit) return false;
            seen |= bit;
            return true;
        };
        // A null also sets the bit, so a null followed by a real value still counts as a repeat.
        const auto textInto = [&](unsigned bit, std::optional<QString>& into) {
            if (!once(bit)) return false;
            std::optional<std::optional<QString>> v = text();
            if (!v) return false;
            into = std::move(*v);
            return true;
        };
        const auto integerInto = [&](unsigned bit, std::optional<qint64>& into) {
            if (!once(bit)) return false;
            std::optional<std::optional<qint64>> v = integer();
            if (!v) return false;
            into = *v;
            return true;
        };
        space();
        if (take('}')) return std::nullopt;  // neither id nor filename
        do {
            space();
            std::string_view key;
            if (!string(key) || !colon()) return std::nullopt;
            bool ok = true;
            if (key == "id") {
                std::optional<qint64> id;
                // integerInto() succeeds on null, so the extra test of `id` is what refuses a null
                // id. The filename below is treated the same way.
                ok = integerInto(1u << 0, id) && id;
                if (ok) f.id = *id;
                hasId = ok;
            } else if (key == "filename") {
                std::optional<QString> name;
                ok = textInto(1u << 1, name) && name;
                if (ok) f.filename = std::move(*name);
                hasName = ok;
            } else if (key == "file_path") {
                ok = textInto(1u << 2, f.filePath);
            } else if (key == "path") {
                ok = textInto(1u << 3, f.path);
            } else if (key == "tags") {
                std::optional<std::optional<QStringList>> v;
                // once() runs first, so a repeated key fails before its value is read. The
                // assignment tests the outer optional: null passes and leaves the tags absent.
                ok = once(1u << 4) && (v = texts());
                if (ok) f.tags = std::move(*v);
            } else if (key == "file_hash") {
                ok = textInto(1u << 5, f.fileHash);
            } else if (key == "markdown_path") {
                ok = textInto(1u << 6, f.markdownPath);
            } else if (key == "original_path") {
                ok = textInto(1u << 7, f.originalPath);
            } else if (key == "byte_size") {
                ok = integerInto(1u << 8, f.byteSize);
            } else if (key == "width") {
                ok = integerInto(1u << 9, f.width);
            } else if (key == "height") {
                ok = integerInto(1u << 10, f.height);
            } else if (key == "tag_languages") {
                std::optional<std::optional<QMap<QString, QString>>> v;
                ok = once(1u << 11) && (v = textMap());
                if (ok) f.tagLanguages = std::move(*v);
            } else {
                // Fields that are not known are checked for form and dropped.
                ok = skip(0);
            }
            if (!ok) return std::nullopt;
            space();
        } while (take(','));
        // Both required keys must have been read by the time the object closes.
        if (!take('}') || !hasId || !hasName) return std::nullopt;
        // The two paths of a record are one text as a rule: held once.
        if (f.path && f.filePath && *f.path == *f.filePath) f.path = f.filePath;
        return f;
    }

    // Any value, checked and passed over.
    bool skip(int depth)
    {
        // Bounds the recursion so that deep nesting cannot exhaust the stack. Depths 0 to 64 pass,
        // counted from the skipped value itself.
        if (depth > 64) return false;
        space();
        if (m_p == m_end) return false;
        switch (*m_p) {
        case '"': {
            std::string_view ignored;
            // Skipped strings get the same checks as kept ones, so a doubtful character in an
            // ignored field refuses the catalog too.
            return string(ignored);
        }
        case '{': {
            ++m_p;
            space();
            if (take('}')) return true;
            do {
                space();
                std::string_view ignored;
                if (!string(ignored) || !colon() || !skip(depth + 1)) return false;
                space();
            } while (take(','));
            return take('}');
        }
        case '[': {
            ++m_p;
            space();
            if (take(']')) return true;
            do {
                // No space() is needed before this call, since skip() begins with one.
                if (!skip(depth + 1)) return false;
                space();
            } while (take(','));
            return take(']');
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // Whatever starts with another character must be a number; number() refuses the rest,
        // along with integers beyond 64 bits.
        default: {
            double ignored = 0;
            return number(ignored);
        }
        }
    }

    // Holds the decoded form of the latest string that had escapes; views returned by string() may
    // point here.
    std::string m_scratch;
    // What was read before, by its JSON text: repeated texts, tag lists and language maps.
    QHash<QByteArray, QString> m_texts;
    // Qt containers share their data until one is changed, so handing out a stored list copies no
    // elements.
    QHash<QByteArray, QStringList> m_lists;
    QHash<QByteArray, QMap<QString, QString>> m_maps;
    // Work buffers for the list or map being read. Neither kind nests, so one of each is enough.
    std::vector<QString> m_items;
    std::vector<std::pair<QString, QString>> m_pairs;
};

}  // namespace

// `bytes` need only live for the call, because the records hold QStrings of their own. Empty input
// has no opening brace and gives nullopt.
std::optional<VaultCatalog> parse(const QByteArray& bytes)
{
    return Reader(bytes.constData(), bytes.constData() + bytes.size()).catalog();
}

}  // namespace CatalogParser
