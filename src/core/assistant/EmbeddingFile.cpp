/*
 * Streams a JSON object of embedding records between disk and callbacks without building a
 * document. For input, a Reader keeps a sliding window of the file, and read() walks the object
 * with it, parses one record at a time through readRecord and hands each to the callback before
 * going on, so a fault may surface after some records were delivered. For output, write() has
 * slices of members formatted in parallel and appends them in order to a temporary file that
 * replaces the target on commit. writeCache() joins both: it may decode the existing file to
 * decide whether to move it aside before writing.
 */
#include "assistant/EmbeddingFile.h"

#include "assistant/VectorIndex.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/ParallelFor.h"
#include "tagging/WorkspaceStoreFile.h"


#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace EmbeddingFile {

namespace {

constexpr qsizetype kBlock = 1 << 20;
constexpr qsizetype kMaxNumber = 1024;           // characters of one number
constexpr qsizetype kMaxString = 1 << 20;        // bytes of one key or hash
constexpr std::size_t kMaxComponents = 1 << 20;  // of one vector
constexpr int kMaxDepth = 64;                    // of a skipped value

// A JSON reader over a file read a block at a time. Every method returns false on a fault.
class Reader {
public:
    // A refill keeps the unread tail and adds a block, so room for two blocks spares the buffer
    // from growing in ordinary use.
    explicit Reader(QFile& file) : m_file(file) { m_buffer.reserve(2 * kBlock); }

    // At least `need` bytes ahead, unless the file ends first.
    bool fill(qsizetype need)
    {
        if (m_end - m_pos >= need) return true;
        // At the end of the file a shorter remainder still gives true, so callers that need the
        // full count, such as hex4, also compare m_end - m_pos.
        if (m_eof) return m_end > m_pos;
        // The unread tail moves to the front here, which voids any pointer or view into the buffer
        // taken before the call.
        m_buffer.remove(0, m_pos);
        m_end -= m_pos;
        m_pos = 0;
        while (m_end < need && !m_eof) {
            const qsizetype before = m_buffer.size();
            m_buffer.resize(before + kBlock);
            const qint64 got = m_file.read(m_buffer.data() + before, kBlock);
            // Zero is the end of the file and a negative count a read error. Both stop further
            // reads, but only the error sets m_failed, which keeps atEnd from accepting the file.
            if (got <= 0) {
                m_buffer.resize(before);
                m_eof = true;
                if (got < 0) m_failed = true;
            } else {
                m_buffer.resize(before + got);
                m_end += got;
            }
        }
        return m_end > m_pos;
    }
    // The next byte as 0 to 255, or -1 when none is left; the unsigned cast keeps a byte of 0xFF
    // from looking like the end.
    int peek()
    {
        if (!fill(1)) return -1;
        return static_cast<unsigned char>(m_buffer.at(m_pos));
    }
    void skipSpace()
    {
        for (;;) {
            while (m_pos < m_end) {
                const char c = m_buffer.at(m_pos);
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
                ++m_pos;
            }
            if (!fill(1)) return;
        }
    }
    // Consumes `c` only on a match. On a mismatch just the white space before it is gone, so a
    // caller can try '}' and then ',' at the same place.
    bool take(char c)
    {
        skipSpace();
        if (peek() != static_cast<unsigned char>(c)) return false;
        ++m_pos;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return peek() < 0 && !m_failed;
    }

    // Collects unescaped UTF-8 bytes first and decodes them once at the closing quote, so a
    // multi-byte character split between two blocks is still decoded whole.
    bool string(QString& out)
    {
        if (!take('"')) return false;
        QByteArray utf8;
        for (;;) {
            if (!fill(1)) return false;
            const char c = m_buffer.at(m_pos++);
            if (c == '"') break;
            // JSON allows control characters in a string only as escapes.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                utf8.append(c);
            } else if (!escape(utf8)) {
                return false;
            }
            // Checked per character, so a string that is never closed cannot pull the whole file
            // into memory.
            if (utf8.size() > kMaxString) return false;
        }
        // Stateless makes a sequence cut off at the end an error instead of being held for a next
        // call; ConvertInitialBom keeps a leading U+FEFF as part of the string.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        out = decoder.decode(utf8);
        return !decoder.hasError();
    }

    // The characters of one JSON number, checked against the grammar.
    bool numberText(std::string_view& text)
    {
        skipSpace();
        // Brings the longest allowed number into one contiguous stretch, plus one character so
        // that a number of 1025 is seen to be too long. The result can be ignored: with nothing
        // left, the first digit() fails.
        fill(kMaxNumber + 1);
        const char* begin = m_buffer.constData() + m_pos;
        const char* limit = m_buffer.constData() + m_end;
        const char* p = begin;
        auto digit = [&] { return p < limit && *p >= '0' && *p <= '9'; };
        if (p < limit && *p == '-') ++p;
        if (!digit()) return false;
        // A leading zero ends the integer part: of "012" only "0" is taken, and the caller then
        // fails on the "1" where it expects a comma or bracket.
        if (*p == '0') {
            ++p;
        } else {
            while (digit()) ++p;
        }
        if (p < limit && *p == '.') {
            ++p;
            if (!digit()) return false;
            while (digit()) ++p;
        }
        if (p < limit && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < limit && (*p == '+' || *p == '-')) ++p;
            if (!digit()) return false;
            while (digit()) ++p;
        }
        if (p - begin > kMaxNumber) return false;
        // The view points into m_buffer and holds only until the next fill, so callers convert it
        // at once.
        text = std::string_view(begin, static_cast<std::size_t>(p - begin));
        m_pos += p - begin;
        return true;
    }

    bool component(float& out)
    {
        std::string_view text;
        if (!numberText(text)) return false;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
        // The grammar has been checked already, so the error left to handle is a value outside the
        // float range.
        if (r.ec == std::errc()) return true;
        out = outOfRange(text);
        return true;
    }

    bool integer(qint64& out)
    {
        std::string_view text;
        if (!numberText(text)) return false;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
        // For "768.0" the integer parse succeeds with 768 but stops at the point; the pointer
        // check sends such text on to the double parse.
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return true;
        // "768.0" or "7.68e2" is an integer too, in range.
        double d = 0;
        const auto rd = std::from_chars(text.data(), text.data() + text.size(), d);
        // Up to 9.0e15, which is below 2^53, a double holds whole numbers exactly, so the cast
        // below loses nothing.
        if (rd.ec != std::errc() || d != std::trunc(d) || std::fabs(d) > 9.0e15) return false;
        out = static_cast<qint64>(d);
        return true;
    }

    bool vector(std::vector<float>& out)
    {
        // Clearing keeps the capacity, so a vector reused from record to record soon stops
        // allocating.
        out.clear();
        if (!take('[')) return false;
        if (take(']')) return true;
        for (;;) {
            float f = 0;
            if (!component(f)) return false;
            out.push_back(f);
            if (out.size() > kMaxComponents) return false;
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    // Checks the syntax of a value of any kind while discarding it, so a malformed unknown member
    // still makes the file undecodable.
    bool skipValue(int depth = 0)
    {
        // Each nested array or object is one more recursion, so this bounds the stack that a
        // deeply nested file can use.
        if (depth > kMaxDepth) return false;
        skipSpace();
        const int c = peek();
        if (c == '"') {
            QString ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            if (take(close)) return true;
            for (;;) {
                // Objects and arrays share this loop; an object only has a key and colon before
                // each value.
                if (c == '{') {
                    QString ignored;
                    if (!string(ignored) || !take(':')) return false;
                }
                if (!skipValue(depth + 1)) return false;
                if (take(close)) return true;
                if (!take(',')) return false;
            }
        }
        for (const char* word : {"true", "false", "null"}) {
            const qsizetype n = qsizetype(std::strlen(word));
            // fill may return true with fewer than n bytes at the end of the file, so the count is
            // checked before memcmp reads them.
            if (fill(n) && m_end - m_pos >= n && std::memcmp(m_buffer.constData() + m_pos, word, size_t(n)) == 0) {
                m_pos += n;
                return true;
            }
        }
        std::string_view ignored;
        return numberText(ignored);
    }

    bool failed() const { return m_failed; }

private:
    bool escape(QByteArray& utf8)
    {
        if (!fill(1)) return false;
        const char c = m_buffer.at(m_pos++);
        switch (c) {
        case '"': utf8.append('"'); return true;
        case '\\': utf8.append('\\'); return true;
        case '/': utf8.append('/'); return true;
        case 'b': utf8.append('\b'); return true;
        case 'f': utf8.append('\f'); return true;
        case 'n': utf8.append('\n'); return true;
        case 'r': utf8.append('\r'); return true;
        case 't': utf8.append('\t'); return true;
        case 'u': break;
        default: return false;
        }
        std::optional<char32_t> unit = hex4();
        if (!unit) return false;
        char32_t scalar = *unit;
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            if (!fill(2) || m_buffer.at(m_pos) != '\\' || m_buffer.at(m_pos + 1) != 'u') return false;
            m_pos += 2;
            const std::optional<char32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
        } else if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
            // A low half with no high half before it stands for no character.
            return false;
        }
        utf8.append(QString::fromUcs4(&scalar, 1).toUtf8());
        return true;
    }
    std::optional<char32_t> hex4()
    {
        if (!fill(4) || m_end - m_pos < 4) return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_buffer.at(m_pos++);
            value <<= 4;
            if (h >= '0' && h <= '9') {
                value |= char32_t(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                value |= char32_t(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                value |= char32_t(h - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }
    // A number outside the float range: zero (with its sign) when it is too small, infinity when
    // too large.
    static float outOfRange(std::string_view text)
    {
        const bool negative = text.front() == '-';
        double d = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        bool tiny = false;
        if (r.ec == std::errc()) {
            // The text fits a double but not a float: 1e-50 is below 1 and becomes zero, 1e50
            // becomes infinity.
            tiny = std::fabs(d) < 1.0;
        } else {
            // Beyond the double range as well: judged by the exponent's sign, else by a leading 0.
            const std::size_t e = text.find_first_of("eE");
            // The search for '-' begins at the exponent, so the number's own sign does not count:
            // "-1e400" is huge, "1e-400" tiny.
            tiny = e != std::string_view::npos ? text.find('-', e) != std::string_view::npos
                                               : text.substr(negative ? 1 : 0, 1) == "0";
        }
        const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        return negative ? -magnitude : magnitude;
    }

    QFile& m_file;
    QByteArray m_buffer;
    // The unread bytes are those from m_pos up to m_end, and m_end equals the buffer's size
    // between calls.
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
};

// Members may come in any order, unknown ones are skipped and a repeated one overwrites the
// earlier value. The outputs are reused by the caller, so the three flags, not the values, tell
// whether this record had its own.
bool readRecord(Reader& in, QString& hash, qint64& dim, std::vector<float>& vector)
{
    if (!in.take('{')) return false;
    bool hasHash = false;
    bool hasDim = false;
    bool hasVector = false;
    if (!in.take('}')) {
        for (;;) {
            QString name;
            if (!in.string(name) || !in.take(':')) return false;
            if (name == QLatin1String("hash")) {
                if (!in.string(hash)) return false;
                hasHash = true;
            } else if (name == QLatin1String("dim")) {
                if (!in.integer(dim)) return false;
                hasDim = true;
            } else if (name == QLatin1String("vector")) {
                if (!in.vector(vector)) return false;
                hasVector = true;
            } else if (!in.skipValue()) {
                return false;
            }
            if (in.take('}')) break;
            if (!in.take(',')) return false;
        }
    }
    return hasHash && hasDim && hasVector;
}

}  // namespace

Status read(const QString& path, const std::function<void(const RecordView&)>& onRecord)
{
    QFile file(path);
    // Any failure to open counts as missing, not only an absent file.
    if (!file.open(QIODevice::ReadOnly)) return Status::missing;
    Reader in(file);
    if (!in.take('{')) return Status::undecodable;
    // Declared outside the loop to reuse their memory. RecordView refers to these very objects, so
    // the next round overwrites what a callback was shown.
    QString key;
    QString hash;
    qint64 dim = 0;
    std::vector<float> vector;
    if (!in.take('}')) {
        for (;;) {
            if (!in.string(key) || !in.take(':') || !readRecord(in, hash, dim, vector)) return Status::undecodable;
            onRecord(RecordView{key, hash, dim, vector});
            if (in.take('}')) break;
            if (!in.take(',')) return Status::undecodable;
        }
    }
    // Anything but white space after the closing brace, or a read error, rejects the file even
    // though its records have been handed over.
    return in.atEnd() ? Status::decoded : Status::undecodable;
}

// The components must be finite: to_chars would write "inf" or "nan", which the Reader rejects as
// a number. A count of zero gives an empty array.
void appendMember(QByteArray& out, const QString& key, const QString& hash, qint64 dim, const float* vector,
                  qsizetype count)
{
    out.append(Json::write(Json::Value(key), Json::Format::Compact));
    out.append(":{\"hash\":");
    out.append(Json::write(Json::Value(hash), Json::Format::Compact));
    out.append(",\"dim\":");
    out.append(QByteArray::number(dim));
    out.append(",\"vector\":[");
    char number[32];
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0) out.append(',');
        // Without a precision argument to_chars picks the shortest text that reads back as the
        // same float, which fits well within 32 characters.
        const auto r = std::to_chars(number, number + sizeof number, vector[i]);
        out.append(number, r.ptr - number);
    }
    out.append("]}");
}

// `member` is called from several pool threads at once, so it must tolerate concurrent calls. With
// no members the file is "{}".
bool write(const QString& path, qsizetype count, const std::function<void(qsizetype, QByteArray&)>& member)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    bool ok = file.write("{", 1) == 1;

    // Slices of members are formatted in parallel, a few per thread at a time, so memory holds a
    // bounded part of the file.
    constexpr qsizetype kSlice = 256;
    // With 8 threads a wave is 32 slices, or 8192 members.
    const qsizetype slicesPerWave = qsizetype(std::max(1, QThread::idealThreadCount())) * 4;
    for (qsizetype first = 0; ok && first < count; first += kSlice * slicesPerWave) {
        // The slice count is rounded up: 600 members in one wave give (600 + 255) / 256 = 3
        // slices, of 256, 256 and 88.
        QList<QByteArray> parts((std::min(count, first + kSlice * slicesPerWave) - first + kSlice - 1) / kSlice);
        parallelFor(*QThreadPool::globalInstance(), parts.size(), [&](qsizetype k) {
            const qsizetype start = first + k * kSlice;
            // Each task appends only to its own element of a list sized beforehand, so the tasks
            // need no lock.
            QByteArray& out = parts[k];
            for (qsizetype i = start; i < std::min(count, start + kSlice); ++i) {
                // The comma depends on the index in the whole file, not in the slice, so slices
                // can be written back to back.
                if (i > 0) out.append(',');
                member(i, out);
            }
        });
        for (const QByteArray& part : parts) {
            if (file.write(part) != part.size()) {
                ok = false;
                break;
            }
        }
    }
    ok = ok && file.write("}", 1) == 1;
    if (!ok) {
        // Discards the temporary file and leaves an existing file at the path as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeCache(const QString& root, const std::vector<Member>& members, const std::optional<FileStamp>& known,
                const std::optional<FileStamp>& undecodable)
{
    if (!WorkspaceStoreFile::makeHiddenFolder(root)) return false;
    const QString path = VectorIndex::filePath(root);
    if (const auto current = FileStamp::of(path, false)) {
        // A stamp equal to `undecodable` settles the matter without reading. Otherwise a regular
        // file whose stamp differs from `known`, or with none known, is decoded in full with its
        // records ignored; one that cannot be opened counts as unreadable too.
        const bool unreadable =
            (undecodable && *current == *undecodable) ||
            (current != known && current->regular &&
             read(path, [](const RecordView&) {}) != Status::decoded);
        if (unreadable) AtomicFile::moveAside(path);
    }
    // Member holds a bare pointer to its components, so the memory behind it must outlive this
    // call.
    return write(path, qsizetype(members.size()), [&](qsizetype i, QByteArray& out) {
        const Member& m = members[size_t(i)];
        appendMember(out, m.key, m.hash, m.dim, m.vector, m.length);
    });
}

// Tells whether a vector can be written as JSON; one read from a file can hold infinities, since
// component() turns overflow into them. An empty vector passes.
bool isFinite(const float* vector, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (!std::isfinite(vector[i])) return false;
    }
    return true;
}

}  // namespace EmbeddingFile
