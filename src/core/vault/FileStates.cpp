/*
 * Remembers what is known about each stored file, so that it need not be worked out again while
 * the file stays the same. Each vault root has a table in memory backed by a JSON file: current
 * serves it and rereads the JSON when that file changed, adopt replaces it in memory, and persist
 * merges in what was noted meanwhile and writes it if needed. Everything shared lives in one
 * process-wide Kept under one mutex. Encoding and decoding first try a quick single pass and fall
 * back to Qt's JSON classes for what that pass does not handle. Knowledge about a file is reused
 * only while its identity matches the one recorded.
 */
#include "vault/FileStates.h"

#include "foundation/AtomicFile.h"
#include "foundation/JsonCursor.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

namespace FileStates {

namespace {

// Both readers refuse a file with another version, and the root then starts from an empty table.
constexpr int kVersion = 1;

// Tags waiting for the next persist. The id guards against a path that has since come to belong to
// another file.
struct Noted {
    qint64 id = 0;
    QStringList tags;
};

// Waits for persist like Noted. The digest names the bytes the finding was made about, so it is
// not applied to later content.
struct NotedTextless {
    qint64 id = 0;
    QString digest;
};

// `table` may be ahead of the file: adopt changes only `table`, while `written` and `fileIdentity`
// keep describing the file on disk. persist compares against those two to decide whether a write
// is needed.
struct RootStates {
    std::shared_ptr<const Table> table;
    bool loaded = false;
    std::optional<ScanMemo::FileIdentity> fileIdentity;  // of the state file, as last read or written
    std::shared_ptr<const Table> written;                // what was last read or written there
    QHash<QString, Noted> noted;                         // by stored path
    QHash<QString, NotedTextless> textless;              // by stored path
};

// `writes` is keyed by absolute path and not split by root, because wroteInto is told only the
// path.
struct Kept {
    QMutex mutex;
    QHash<QString, RootStates> roots;
    QHash<QString, State> writes;  // our own writes into stored files, by absolute path
    // How many `writes` holds, set under the lock: most scans look up every file with none there.
    std::atomic<qsizetype> writeCount{0};
};

// A static local is created on first use, and C++ makes that creation happen once even when
// threads race for it.
Kept& kept()
{
    static Kept k;
    return k;
}

// 64-bit numbers are written as decimal text: a JSON number is a double.
QString number(qint64 n) { return QString::number(n); }
QString number(quint64 n) { return QString::number(n); }
// Only a JSON string of digits counts. toString gives an empty text for any other kind of value,
// and the conversion of that fails.
std::optional<qint64> signedOf(const QJsonValue& v)
{
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
std::optional<quint64> unsignedOf(const QJsonValue& v)
{
    bool ok = false;
    const quint64 n = v.toString().toULongLong(&ok);
    return ok ? std::optional<quint64>(n) : std::nullopt;
}

// One missing or malformed member leaves no identity at all, so no comparison is made with half of
// one.
std::optional<ScanMemo::FileIdentity> identityFrom(const QJsonObject& o)
{
    const auto device = unsignedOf(o.value(QLatin1String("device")));
    const auto inode = unsignedOf(o.value(QLatin1String("inode")));
    const auto size = signedOf(o.value(QLatin1String("size")));
    const auto modified = signedOf(o.value(QLatin1String("mtime_ns")));
    const auto changed = signedOf(o.value(QLatin1String("ctime_ns")));
    if (!device || !inode || !size || !modified || !changed) return std::nullopt;
    return ScanMemo::FileIdentity{*device, *inode, *size, *modified, *changed};
}

// The table in memory, reading the file when it changed since it was read or written.
std::shared_ptr<const Table> currentLocked(RootStates& r, const QString& root)
{
    // The caller holds the mutex. The identity is taken before the bytes are read: if the file is
    // replaced in between, the older identity is kept and the next call reads again.
    const std::optional<ScanMemo::FileIdentity> now = ScanMemo::identityOf(path(root));
    // An absent file has no identity, and two absent ones compare equal, so a root without a state
    // file is not looked into again on each call.
    if (r.loaded && r.fileIdentity == now) return r.table;
    std::optional<Table> read;
    if (now) {
        if (const std::optional<QByteArray> bytes = AtomicFile::read(path(root))) read = decoded(*bytes);
    }
    // A missing or unreadable file gives an empty table, never a null one, so callers can
    // dereference the result.
    auto table = std::make_shared<const Table>(read ? std::move(*read) : Table());
    r.table = table;
    r.written = table;
    r.fileIdentity = now;
    r.loaded = true;
    return table;
}

// Empty members are left out, and the readers restore them as defaults. A new member of State has
// to be added here, in encodedDirectly and in both readers.
QByteArray encodedThoroughly(const Table& table)
{
    QJsonObject files;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const State& s = it.value();
        QJsonObject o;
        // The id is the one number written as a JSON number, which is exact up to 2^53.
        o.insert(QLatin1String("id"), double(s.id));
        if (s.identity) {
            o.insert(QLatin1String("device"), number(s.identity->device));
            o.insert(QLatin1String("inode"), number(s.identity->inode));
            o.insert(QLatin1String("size"), number(s.identity->size));
            o.insert(QLatin1String("mtime_ns"), number(s.identity->modifiedNs));
            o.insert(QLatin1String("ctime_ns"), number(s.identity->changedNs));
            o.insert(QLatin1String("read_at_ns"), number(s.readAtNs));
        }
        if (!s.digest.isEmpty()) o.insert(QLatin1String("digest"), s.digest);
        // An empty list is written as well, because it is different from having no list.
        if (s.found) o.insert(QLatin1String("found"), QJsonArray::fromStringList(*s.found));
        if (s.edited) o.insert(QLatin1String("edited"), true);
        if (!s.type.isEmpty()) o.insert(QLatin1String("type"), s.type);
        if (!s.textless.isEmpty()) o.insert(QLatin1String("textless"), s.textless);
        files.insert(it.key(), o);
    }
    QJsonObject top;
    top.insert(QLatin1String("version"), kVersion);
    top.insert(QLatin1String("files"), files);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// A broken document or another version rejects the whole text, while a faulty row or member costs
// only itself.
std::optional<Table> decodedThoroughly(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject top = doc.object();
    if (top.value(QLatin1String("version")).toInt() != kVersion) return std::nullopt;
    const QJsonObject files = top.value(QLatin1String("files")).toObject();
    Table out;
    out.reserve(files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        State s;
        s.id = qint64(o.value(QLatin1String("id")).toDouble());
        // A missing id reads as 0 and is dropped here too.
        if (s.id <= 0) continue;
        s.identity = identityFrom(o);
        if (s.identity) s.readAtNs = signedOf(o.value(QLatin1String("read_at_ns"))).value_or(0);
        // A digest that is not one is no knowledge of the bytes.
        const QString digest = o.value(QLatin1String("digest")).toString();
        if (digest.size() == 64 && VaultScanner::hexDigitsLowered(digest) == digest) s.digest = digest;
        if (const QJsonValue found = o.value(QLatin1String("found")); found.isArray()) {
            QStringList tags;
            // Items that are not text are skipped one by one, whereas StateReader refuses such a
            // list and leaves the text to this reader.
            for (const QJsonValue& t : found.toArray())
                if (t.isString()) tags.append(t.toString());
            s.found = tags;
        }
        s.edited = o.value(QLatin1String("edited")).toBool();
        s.type = o.value(QLatin1String("type")).toString();
        s.textless = o.value(QLatin1String("textless")).toString();
        out.insert(it.key(), std::move(s));
    }
    return out;
}

// Qt's compact writer byte for byte, in one pass: sorted keys, text as UTF-8 with its escapes.
// None for text outside the Basic Multilingual Plane, where orders of keys could part.
bool appendText(QByteArray& out, const QString& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = p + s.size();
    while (p != end) {
        // Plain ASCII is taken in runs up to the next character that needs an escape or UTF-8
        // encoding.
        const char16_t* run = p;
        while (p != end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\') ++p;
        for (const char16_t* c = run; c != p; ++c) out += char(*c);
        if (p == end) break;
        const char16_t u = *p;
        if (u >= 0x80) {
            const char16_t* wide = p;
            while (p != end && *p >= 0x80) {
                // One surrogate makes the whole direct encoding fail, and encoded then starts over
                // with the Qt writer.
                if (*p >= 0xD800 && *p <= 0xDFFF) return false;
                ++p;
            }
            out += QStringView(wide, p).toUtf8();
            continue;
        }
        out += '\\';
        switch (u) {
        case u'"': out += '"'; break;
        case u'\\': out += '\\'; break;
        case 0x8: out += 'b'; break;
        case 0xC: out += 'f'; break;
        case 0xA: out += 'n'; break;
        case 0xD: out += 'r'; break;
        case 0x9: out += 't'; break;
        default:
            out += "u00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
        ++p;
    }
    out += '"';
    return true;
}

// The key is passed with its quotes already on.
void appendNumberText(QByteArray& out, const char* key, qint64 n)
{
    out += key;
    out += ":\"";
    out += QByteArray::number(n);
    out += '"';
}

// Sorts iterators instead of copying states. The members below must stay in alphabetical order, as
// Qt's writer emits them; one put elsewhere would make the two writers disagree.
std::optional<QByteArray> encodedDirectly(const Table& table)
{
    std::vector<Table::const_iterator> rows;
    rows.reserve(std::size_t(table.size()));
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) rows.push_back(it);
    // QString compares by UTF-16 code unit. Keys where that order could differ from another one
    // contain surrogates and are refused below.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    QByteArray out;
    out.reserve(table.size() * 420 + 32);
    out += "{\"files\":{";
    bool first = true;
    for (const auto& it : rows) {
        const State& s = it.value();
        if (!first) out += ',';
        first = false;
        if (!appendText(out, it.key())) return std::nullopt;
        out += ":{";
        // In the order of the keys' names.
        int n = 0;
        // Puts a comma before each member except the first, since any of the optional ones may be
        // missing; a row holding only an id has none.
        const auto field = [&out, &n] {
            if (n++) out += ',';
        };
        if (s.identity) {
            field();
            appendNumberText(out, "\"ctime_ns\"", s.identity->changedNs);
            field();
            out += "\"device\":\"" + QByteArray::number(s.identity->device) + '"';
        }
        if (!s.digest.isEmpty()) {
            field();
            out += "\"digest\":";
            if (!appendText(out, s.digest)) return std::nullopt;
        }
        if (s.edited) {
            field();
            out += "\"edited\":true";
        }
        if (s.found) {
            field();
            out += "\"found\":[";
            for (qsizetype i = 0; i < s.found->size(); ++i) {
                if (i) out += ',';
                if (!appendText(out, s.found->at(i))) return std::nullopt;
            }
            out += ']';
        }
        field();
        // Goes through a double in its shortest form, as the other writer does, so an id of 17 is
        // written as 17.
        out += "\"id\":" + QByteArray::number(double(s.id), 'g', QLocale::FloatingPointShortest);
        if (s.identity) {
            field();
            out += "\"inode\":\"" + QByteArray::number(s.identity->inode) + '"';
            field();
            appendNumberText(out, "\"mtime_ns\"", s.identity->modifiedNs);
            field();
            appendNumberText(out, "\"read_at_ns\"", s.readAtNs);
            field();
            appendNumberText(out, "\"size\"", s.identity->size);
        }
        if (!s.textless.isEmpty()) {
            field();
            out += "\"textless\":";
            if (!appendText(out, s.textless)) return std::nullopt;
        }
        if (!s.type.isEmpty()) {
            field();
            out += "\"type\":";
            if (!appendText(out, s.type)) return std::nullopt;
        }
        out += '}';
    }
    out += "},\"version\":" + QByteArray::number(kVersion) + '}';
    return out;
}

// Reads the state file the way the thorough reader does, in one pass, for the text this program
// writes: every member of the expected kind, no escapes, no key twice. Else none, and the text
// goes the thorough way.
class StateReader : JsonCursor {
public:
    // The cursor and the string views it hands out point into `bytes`, which must outlive the
    // reader.
    explicit StateReader(const QByteArray& bytes) : JsonCursor(bytes.constData(), bytes.constData() + bytes.size()) {}

    // The two top-level members may come in either order, but each must appear exactly once. None
    // here means only that the other reader has to decide, not that the file is bad.
    std::optional<Table> table()
    {
        Table out;
        bool files = false, version = false;
        space();
        if (!take('{')) return std::nullopt;
        do {
            space();
            std::string_view key;
            if (!string(key) || !colon()) return std::nullopt;
            if (key == "version" && !version) {
                version = true;
                qint64 n = 0;
                if (!integer(n) || n != kVersion) return std::nullopt;
            } else if (key == "files" && !files) {
                files = true;
                if (!rows(out)) return std::nullopt;
            } else {
                return std::nullopt;
            }
            space();
        } while (take(','));
        space();
        if (!take('}') || !files || !version) return std::nullopt;
        space();
        // Text after the closing brace is left for the thorough reader to judge.
        if (m_p != m_end) return std::nullopt;
        return out;
    }

private:
    // Well-formed UTF-8 without escapes or control characters; `ascii` whether all bytes are.
    bool string(std::string_view& out, bool* ascii = nullptr)
    {
        // The result is a view into the input and copies nothing. It is set only when the closing
        // quote is found.
        if (!take('"')) return false;
        const char* start = m_p;
        bool plain = true;
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = std::string_view(start, std::size_t(m_p - start));
                ++m_p;
                if (ascii) *ascii = plain;
                return true;
            }
            // An escape would have to be decoded and could not be returned as a view, so it ends
            // the quick pass.
            if (c == '\\' || c < 0x20) return false;
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            plain = false;
            if (!utf8()) return false;
        }
        return false;
    }

    bool utf8()
    {
        char32_t cp = 0;
        return utf8Sequence(cp);
    }

    // A plain integer literal that a double holds exactly.
    bool integer(qint64& n)
    {
        const char* start = m_p;
        take('-');
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        // A fraction or exponent such as 1e3 is a valid number but is left to the other reader.
        if (m_p == start || (m_p != m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E'))) return false;
        const auto [end, ec] = std::from_chars(start, m_p, n);
        // Beyond 2^53 the thorough reader's double could round, and the two readers would then
        // give different ids.
        return ec == std::errc() && end == m_p && n <= (1ll << 53) && n >= -(1ll << 53);
    }

    // Decimal digits in a string, as QString::toLongLong and toULongLong read them.
    template <typename T>
    bool numberText(std::optional<T>& into)
    {
        std::string_view text;
        // A value already present means the key came twice.
        if (into || !string(text) || text.empty()) return false;
        // A minus sign is allowed only in front, only for signed types and only with something
        // after it.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && std::is_signed_v<T> && text.size() > 1)) return false;
        T n{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size()) return false;
        into = n;
        return true;
    }

    // A tag many states repeat, decoded once.
    bool sharedText(QString& out)
    {
        std::string_view bytes;
        bool ascii = true;
        if (!string(bytes, &ascii)) return false;
        // The lookup key borrows the input bytes, so a repeated text costs no allocation for it;
        // the key stored below is a copy of its own.
        const QByteArray key = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        if (const auto at = m_texts.constFind(key); at != m_texts.constEnd()) {
            out = *at;
            return true;
        }
        out = decoded(bytes, ascii);
        m_texts.insert(QByteArray(bytes.data(), qsizetype(bytes.size())), out);
        return true;
    }

    bool rows(Table& out)
    {
        if (!take('{')) return false;
        space();
        if (take('}')) return true;
        QSet<QString> left;  // keys of states the thorough reader leaves out too
        do {
            space();
            std::string_view keyBytes;
            bool ascii = true;
            if (!string(keyBytes, &ascii) || !colon()) return false;
            QString key = decoded(keyBytes, ascii);
            // With a key given twice, the choice between the two rows is left to the thorough
            // reader. Rows left out for their id count as well, since one of the two could be
            // valid.
            if (out.contains(key) || left.contains(key)) return false;
            State s;
            if (!row(s)) return false;
            if (s.id <= 0) left.insert(std::move(key));
            else out.insert(std::move(key), std::move(s));
            space();
        } while (take(','));
        return take('}');
    }

    // Members may come in any order, so the identity is put together only after the closing brace.
    bool row(State& s)
    {
        if (!take('{')) return false;
        space();
        std::optional<quint64> device, inode;
        std::optional<qint64> size, modified, changed, readAt, id;
        bool digest = false, found = false, edited = false, type = false, textless = false;
        if (!take('}')) {
            do {
                space();
                std::string_view key;
                if (!string(key) || !colon()) return false;
                bool ok = false;
                if (key == "id") {
                    // A second id fails, even when it repeats the same number.
                    qint64 n = 0;
                    ok = !id && integer(n);
                    id = n;
                } else if (key == "device") {
                    ok = numberText(device);
                } else if (key == "inode") {
                    ok = numberText(inode);
                } else if (key == "size") {
                    ok = numberText(size);
                } else if (key == "mtime_ns") {
                    ok = numberText(modified);
                } else if (key == "ctime_ns") {
                    ok = numberText(changed);
                } else if (key == "read_at_ns") {
                    ok = numberText(readAt);
                } else if (key == "digest") {
                    std::string_view text;
                    ok = !digest && string(text);
                    // A string that is no digest still counts as read: it leaves the digest empty,
                    // as the thorough reader does, and does not end the pass.
                    digest = true;
                    // A digest that is not one is no knowledge of the bytes.
                    if (ok && text.size() == 64 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
                        s.digest = QString::fromLatin1(text.data(), 64);
                } else if (key == "found") {
                    ok = !found && tags(s);
                    found = true;
                } else if (key == "edited") {
                    // The assignment stores the flag and also yields true, so either literal makes
                    // `ok` true.
                    ok = !edited && (literal("true") ? (s.edited = true) : literal("false"));
                    edited = true;
                } else if (key == "type") {
                    ok = !type && sharedText(s.type);
                    type = true;
                } else if (key == "textless") {
                    ok = !textless && sharedText(s.textless);
                    textless = true;
                }
                // A key not listed above leaves `ok` false and sends the whole text to the
                // thorough reader.
                if (!ok) return false;
                space();
            } while (take(','));
            if (!take('}')) return false;
        }
        s.id = id.value_or(0);
        if (device && inode && size && modified && changed) {
            s.identity = ScanMemo::FileIdentity{*device, *inode, *size, *modified, *changed};
            s.readAtNs = readAt.value_or(0);
        }
        return true;
    }

    // An empty array still sets `found`, to an empty list, which keeps it apart from a row without
    // the member.
    bool tags(State& s)
    {
        if (!take('[')) return false;
        QStringList list;
        space();
        if (!take(']')) {
            do {
                space();
                QString t;
                if (!sharedText(t)) return false;
                list.append(std::move(t));
                space();
            } while (take(','));
            if (!take(']')) return false;
        }
        s.found = std::move(list);
        return true;
    }

    // Decoded texts by their raw UTF-8 bytes, kept for the life of one reader.
    QHash<QByteArray, QString> m_texts;
};

}  // namespace

QString path(const QString& root) { return VaultPaths::join(root, QStringLiteral(".plivet/identities.json")); }

// The quick way gives up on text with surrogates; what it wrote until then is discarded.
QByteArray encoded(const Table& table)
{
    if (std::optional<QByteArray> out = encodedDirectly(table)) return std::move(*out);
    return encodedThoroughly(table);
}

// Only the thorough reader decides that the bytes hold no table.
std::optional<Table> decoded(const QByteArray& bytes)
{
    if (std::optional<Table> out = StateReader(bytes).table()) return out;
    return decodedThoroughly(bytes);
}


// The table handed out is constant and shared, so a caller can go on reading it without the lock
// while another thread puts a new one in place.
std::shared_ptr<const Table> current(const QString& root)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    return currentLocked(k.roots[root], root);
}

void adopt(const QString& root, std::shared_ptr<const Table> table)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    RootStates& r = k.roots[root];
    // Read first, so the file's identity is known and our table is not taken for a stale reading.
    currentLocked(r, root);
    // `written` is left alone, so the next persist sees the difference from the file. Until then
    // the new table exists only in memory.
    r.table = std::move(table);
}

// Combines the table's row with a later write of our own to the same file. Tags and the edited
// mark come from the row, identity and digest from whichever of the two was read later.
std::optional<State> of(const Table& table, const QString& rel, qint64 id, const QString& absolutePath)
{
    std::optional<State> out;
    // A row under another id describes a different file that once had this path and is ignored.
    if (const auto at = table.constFind(rel); at != table.constEnd() && at->id == id) out = *at;
    std::optional<State> write;
    // The counter spares the lock in the common case of no writes. Its acquire load pairs with the
    // release stores made after `writes` has changed.
    if (Kept& k = kept(); k.writeCount.load(std::memory_order_acquire) > 0) {
        QMutexLocker lock(&k.mutex);
        if (const auto at = k.writes.constFind(absolutePath); at != k.writes.constEnd()) write = *at;
    }
    // A write read at 100 does not override a row read at 200, which already saw the file after
    // that write.
    if (write && (!out || write->readAtNs > out->readAtNs)) {
        if (!out) out = State{id, {}, 0, {}, {}, false};
        out->identity = write->identity;
        out->readAtNs = write->readAtNs;
        // Must run before the digest is replaced. The textless finding belongs to the bytes and
        // survives if they are the same, while the type was found at the former identity and is
        // always cleared.
        if (out->digest != write->digest) out->textless.clear();
        out->digest = write->digest;
        out->type.clear();
    }
    return out;
}

namespace {

// Whether the file still has the identity the state took, and it was settled then.
bool identityHolds(const State& state, const std::optional<ScanMemo::FileIdentity>& now)
{
    return state.identity && now && *state.identity == *now && ScanMemo::settledBefore(*state.identity, state.readAtNs);
}

}  // namespace

bool unchanged(const std::optional<State>& state, const std::optional<ScanMemo::FileIdentity>& now)
{
    // Without a digest nothing is known about the bytes, so the file counts as changed even if its
    // identity matches.
    return state && !state->digest.isEmpty() && identityHolds(*state, now);
}

// Gives a folder one identity for its whole tree: its own device and inode, the summed sizes of
// its entries and the newest times among them and itself. Two files of 100 and 250 bytes modified
// at 5 and 9, in a folder modified at 7, give size 350 and time 9. A file's own identity is
// returned as it is.
std::optional<ScanMemo::FileIdentity> identityOf(const QString& path, const std::optional<ScanMemo::FileIdentity>& own, bool folder)
{
    if (!folder || !own) return own;
    ScanMemo::FileIdentity out = *own;
    out.size = 0;
    // Hidden and system entries are included so that a change in them shows too.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st {};
        // lstat describes a link itself and not its target. An entry that vanishes during the walk
        // leaves no identity, since the sums would mix two states of the tree.
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) != 0) return std::nullopt;
        out.size += qint64(st.st_size);
        out.modifiedNs = std::max(out.modifiedNs, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
        out.changedNs = std::max(out.changedNs, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec);
    }
    return out;
}

// To be called after the write, as it records the file as it now stands. The digest is taken
// between two identity readings, and hashing happens before the lock so that other callers need
// not wait for it.
void wroteInto(const QString& absolutePath)
{
    // Taken before the hashing, so the recorded time is never later than the bytes it stands for.
    const qint64 readAt = ScanMemo::nowNs();
    bool regular = false;
    const std::optional<ScanMemo::FileIdentity> before = ScanMemo::identityOf(absolutePath, &regular);
    const std::optional<QString> digest = regular ? VaultScanner::sha256File(absolutePath) : std::nullopt;
    const std::optional<ScanMemo::FileIdentity> after = ScanMemo::identityOf(absolutePath);
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    // Changed again while it was read: nothing sure is known, and the next scan reads it.
    if (!before || !digest || before != after) {
        k.writes.remove(absolutePath);
    } else {
        // The id is not known here; `of` uses only the identity, time and digest and sets the id
        // it was asked for.
        k.writes.insert(absolutePath, State{0, before, readAt, digest->toLower(), {}, false});
    }
    k.writeCount.store(k.writes.size(), std::memory_order_release);
}

void forgetWrites(const QStringList& absolutePaths, qint64 beforeNs)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    if (k.writes.isEmpty()) return;
    for (const QString& p : absolutePaths) {
        const auto at = k.writes.find(p);
        // A write read at or after `beforeNs` stays, because whoever calls with that moment may
        // not have seen it.
        if (at != k.writes.end() && at->readAtNs < beforeNs) k.writes.erase(at);
    }
    k.writeCount.store(k.writes.size(), std::memory_order_release);
}

QSet<QString> editedFiles(const QString& root)
{
    const std::shared_ptr<const Table> table = current(root);
    QSet<QString> out;
    for (auto it = table->constBegin(); it != table->constEnd(); ++it)
        if (it->edited) out.insert(VaultPaths::join(root, it.key()));
    return out;
}

// The note waits in memory until persist and does not show in the table that current returns. A
// second note for the same path replaces the first.
void noteFound(const QString& root, const QString& rel, qint64 id, const QStringList& tags)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    k.roots[root].noted.insert(rel, Noted{id, tags});
}

void noteTextless(const QString& root, const QString& rel, qint64 id, const QString& digest)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    k.roots[root].textless.insert(rel, NotedTextless{id, digest});
}

// The finding holds only for the program version that made it, so after an update such files are
// looked at again. An empty digest is refused first, since two empty ones would compare equal.
bool textless(const std::optional<State>& state, const QString& digest)
{
    return state && !digest.isEmpty() && state->textless == QLatin1String(PLIVET_VERSION) &&
           state->digest.compare(digest, Qt::CaseInsensitive) == 0;
}

// Needs a matching identity but no digest, because the type is tied to the identity it was found
// at.
std::optional<ContentType> typeOf(const std::optional<State>& state, const std::optional<ScanMemo::FileIdentity>& now)
{
    if (!state || state->type.isEmpty() || !identityHolds(*state, now)) return std::nullopt;
    return ContentType::forMimeType(state->type);
}

// Builds a new table from the listed files alone, so rows of files no longer in the list
// disappear.
bool persist(const QString& root, const QList<VaultFile>& files, QString* error)
{
    const std::shared_ptr<const Table> table = current(root);
    QHash<QString, Noted> noted;
    QHash<QString, NotedTextless> notedTextless;
    {
        // The notes are copied and the lock released, because `of` takes the same non-recursive
        // mutex and would block forever if called while it is held.
        Kept& k = kept();
        QMutexLocker lock(&k.mutex);
        noted = k.roots[root].noted;
        notedTextless = k.roots[root].textless;
    }
    // The types this process found of the files, kept with the identity they were found at.
    const std::shared_ptr<const ScanMemo::TypeReadings> types = ScanMemo::lastTypes(root);
    auto out = std::make_shared<Table>();
    out->reserve(files.size());
    for (const VaultFile& f : files) {
        std::optional<State> s = of(*table, f.filePath, f.id, f.physicalURL);
        if (const auto at = noted.constFind(f.filePath); at != noted.constEnd() && at->id == f.id) {
            // Tags can be noted for a file that has no state yet; its row then has no identity or
            // digest, and unchanged stays false for it.
            if (!s) s = State{f.id, {}, 0, {}, {}, false};
            s->found = at->tags;
        }
        // Needs an existing state with the very digest the finding was made about; otherwise the
        // bytes are different or unknown.
        if (const auto at = notedTextless.constFind(f.filePath); s && at != notedTextless.constEnd() && at->id == f.id &&
                                                              s->digest.compare(at->digest, Qt::CaseInsensitive) == 0)
            s->textless = QLatin1String(PLIVET_VERSION);
        if (types && s && s->identity) {
            // A type found at another identity may belong to earlier content and is not taken
            // over.
            if (const auto at = types->constFind(f.physicalURL);
                at != types->constEnd() && at->identity == *s->identity && at->value && !at->value->mimeName().isEmpty())
                s->type = at->value->mimeName();
        }
        if (s) out->insert(f.filePath, std::move(*s));
    }
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    RootStates& r = k.roots[root];
    // Notes for files outside the list, or under another id, stay for a later call.
    for (const VaultFile& f : files) {
        if (const auto at = r.noted.constFind(f.filePath); at != r.noted.constEnd() && at->id == f.id) r.noted.erase(at);
        if (const auto at = r.textless.constFind(f.filePath); at != r.textless.constEnd() && at->id == f.id) r.textless.erase(at);
    }
    // A scan that ended meanwhile made newer states than those this write was made from.
    const auto take = [&] {
        if (r.table == table) r.table = out;
    };
    // Skips the write when the content is the same and the file is still the one last read or
    // written. Without the identity check, a file changed or deleted from outside would be taken
    // for up to date.
    if (r.loaded && r.written && *r.written == *out && r.fileIdentity == ScanMemo::identityOf(path(root))) {
        take();
        return true;
    }
    // No state file is created just to say that nothing is known.
    if (out->isEmpty() && !ScanMemo::identityOf(path(root))) {
        take();
        return true;
    }
    // On failure the table in memory and the record of the file stay as they were.
    if (!AtomicFile::write(path(root), encoded(*out), error)) return false;
    take();
    // Content and identity are recorded together, so the next current does not read back what was
    // just written.
    r.written = out;
    r.fileIdentity = ScanMemo::identityOf(path(root));
    r.loaded = true;
    return true;
}

}  // namespace FileStates
