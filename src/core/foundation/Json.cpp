/*
 * Provides an ordered JSON model, its serialisation to bytes and conversions to and from Qt's JSON
 * types. write() walks a Value tree recursively, while PrettyWriter emits the same pretty layout
 * piece by piece through the same string and indent helpers, relying on its caller to balance
 * begins with ends and to give a key before each member's value. Parsing is left to QJsonDocument,
 * and the typed readers answer nullopt for a value of the wrong type instead of converting it.
 */
#include "foundation/Json.h"
#include "foundation/JsonPrettyWriter.h"

#include "foundation/Text.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Json {

Object::Object(std::initializer_list<std::pair<QString, Value>> members)
{
    for (const auto& m : members) insert(m.first, m.second);
}

Object& Object::insert(const QString& key, Value value)
{
    // Keys and values sit in two parallel lists, matched by index. A repeated key replaces the
    // value in its first place: inserting a=1, b=2, a=3 leaves a=3, b=2. The search is linear, so
    // large objects are slow to build.
    const qsizetype i = m_keys.indexOf(key);
    if (i >= 0) {
        m_values[static_cast<std::size_t>(i)] = std::move(value);
        return *this;
    }
    m_keys.append(key);
    m_values.push_back(std::move(value));
    return *this;
}

bool Object::contains(const QString& key) const { return m_keys.contains(key); }

// The pointer leads into the object's own storage; do not keep it across an insert or remove,
// which may move the values.
const Value* Object::find(const QString& key) const
{
    const qsizetype i = m_keys.indexOf(key);
    return i < 0 ? nullptr : &m_values[static_cast<std::size_t>(i)];
}

// The index is not checked: it must lie between 0 and size() - 1.
const Value& Object::value(qsizetype i) const { return m_values[static_cast<std::size_t>(i)]; }

void Object::remove(const QString& key)
{
    const qsizetype i = m_keys.indexOf(key);
    if (i < 0) return;
    // Both lists lose the same index, or every later key would name its neighbour's value.
    m_keys.removeAt(i);
    m_values.erase(m_values.begin() + i);
}

// Order counts: the same members inserted in another order compare unequal.
bool Object::operator==(const Object& other) const { return m_keys == other.m_keys && m_values == other.m_values; }

Value::Value(const QStringList& list)
{
    Array a;
    a.reserve(list.size());
    for (const QString& s : list) a.emplace_back(s);
    m_v = std::move(a);
}

// The accessors test the type before std::get, which would throw on a mismatch; another type reads
// as false, zero or empty.
bool Value::toBool() const { return type() == Type::Bool ? std::get<bool>(m_v) : false; }

qint64 Value::toInteger() const
{
    if (type() == Type::Integer) return std::get<qint64>(m_v);
    // The fraction is cut off, not rounded: 2.9 gives 2 and -2.9 gives -2.
    if (type() == Type::Double) return static_cast<qint64>(std::get<double>(m_v));
    return 0;
}

double Value::toDouble() const
{
    if (type() == Type::Double) return std::get<double>(m_v);
    if (type() == Type::Integer) return static_cast<double>(std::get<qint64>(m_v));
    return 0;
}

QString Value::toString() const { return type() == Type::String ? std::get<QString>(m_v) : QString(); }

const Array& Value::toArray() const
{
    // Static, so that the reference returned for another type stays valid after the call.
    static const Array empty;
    return type() == Type::Array ? std::get<Array>(m_v) : empty;
}

const Object& Value::toObject() const
{
    static const Object empty;
    return type() == Type::Object ? std::get<Object>(m_v) : empty;
}

namespace {

// The escape of an ASCII character, or nullptr when it stands as it is.
const char* escapeOf(unsigned char c)
{
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    // JSON allows a slash to stand bare or escaped; readers decode both to the same character.
    case '/': return "\\/";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: return nullptr;
    }
}

// Encoded straight from UTF-16 into `out`, as QString::toUtf8 encodes: a surrogate without its
// pair becomes "?".
void writeString(QByteArray& out, const QString& s)
{
    const qsizetype start = out.size();
    // At most six bytes for one unit ("\u001f"), and the quotes; room grows as an append's would.
    const qsizetype most = start + s.size() * 6 + 2;
    if (out.capacity() < most) out.reserve(std::max(most, out.capacity() * 2));
    // Sized for the worst case, so the loop can write through a bare pointer without bounds
    // checks; the final resize cuts off what was not used. The pointer is taken after this step
    // because resizing may move the buffer.
    out.resize(most);
    char* d = out.data() + start;
    *d++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
                *d++ = static_cast<char>(c);
            } else if (const char* escape = escapeOf(static_cast<unsigned char>(c))) {
                *d++ = escape[0];
                *d++ = escape[1];
            } else {
                static const char hex[] = "0123456789abcdef";
                d = std::copy_n("\\u00", 4, d);
                *d++ = hex[c >> 4];
                *d++ = hex[c & 0xF];
            }
        } else if (c < 0x800) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *d++ = static_cast<char>(0xE0 | (c >> 12));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            // Takes the low half as well, so the pair becomes one four-byte sequence: D83D DE00 is
            // U+1F600, written F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *d++ = static_cast<char>(0xF0 | (u >> 18));
            *d++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *d++ = '?';
        }
    }
    *d++ = '"';
    out.resize(d - out.constData());
}

void writeDouble(QByteArray& out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");  // JSON has no NaN or infinity
        return;
    }
    // A whole double loses its fraction mark, so 3.0 is written as 3 and reads back as an integer.
    // Below the limit the cast to qint64 is exact.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        out.append(QByteArray::number(static_cast<qint64>(d)));
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double
    // (0.1 stays 0.1), whatever the locale; such text fits well within the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<qsizetype>(res.ptr - buf));
}

void indent(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(qsizetype(depth) * 2, ' ');
}

// `depth` is the level of the line the value starts on: children are indented one level deeper,
// and the closing bracket returns to it.
void writeValue(QByteArray& out, const Value& v, Format format, Keys keys, int depth)
{
    const bool pretty = format == Format::Pretty;
    switch (v.type()) {
    case Value::Type::Null: out.append("null"); break;
    case Value::Type::Bool: out.append(v.toBool() ? "true" : "false"); break;
    case Value::Type::Integer: out.append(QByteArray::number(v.toInteger())); break;
    case Value::Type::Double: writeDouble(out, v.toDouble()); break;
    case Value::Type::String: writeString(out, v.toString()); break;
    case Value::Type::Array: {
        const Array& a = v.toArray();
        // Answered early, so that pretty output has no line break between the brackets.
        if (a.empty()) {
            out.append("[]");
            break;
        }
        out.append('[');
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i) out.append(',');
            if (pretty) indent(out, depth + 1);
            writeValue(out, a[i], format, keys, depth + 1);
        }
        if (pretty) indent(out, depth);
        out.append(']');
        break;
    }
    case Value::Type::Object: {
        const Object& o = v.toObject();
        if (o.isEmpty()) {
            out.append("{}");
            break;
        }
        // Sorts indices, not members: the object is const and keeps its insertion order.
        std::vector<qsizetype> order(static_cast<std::size_t>(o.size()));
        for (qsizetype i = 0; i < o.size(); ++i) order[static_cast<std::size_t>(i)] = i;
        if (keys == Keys::Sorted)
            std::stable_sort(order.begin(), order.end(),
                             [&](qsizetype a, qsizetype b) { return Text::compareCodePoints(o.key(a), o.key(b)) < 0; });
        out.append('{');
        bool first = true;
        for (qsizetype i : order) {
            if (!first) out.append(',');
            first = false;
            if (pretty) indent(out, depth + 1);
            writeString(out, o.key(i));
            // PrettyWriter::key writes the same separator; the two must agree for their output to
            // look alike.
            out.append(pretty ? " : " : ":");
            writeValue(out, o.value(i), format, keys, depth + 1);
        }
        if (pretty) indent(out, depth);
        out.append('}');
        break;
    }
    }
}

}  // namespace

QByteArray write(const Value& value, Format format, Keys keys)
{
    QByteArray out;
    out.reserve(4096);
    writeValue(out, value, format, keys, 0);
    return out;
}

// Puts the comma, line break and indent before an item. m_empty has one entry per open container,
// true until its first item. For {"a": 1, "b": 2}, key a gets a line but no comma, the value 1
// follows its key directly because m_afterKey is set, and key b finds false and gets the comma.
void PrettyWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value has no container, hence no comma or line of its own.
    if (m_empty.empty()) return;
    if (!m_empty.back()) m_out.append(',');
    m_empty.back() = false;
    // m_depth is added to the nesting, which shifts each line of the output by that many levels.
    indent(m_out, static_cast<int>(m_empty.size()) + m_depth);
}

// Needs an open container, as back() on an empty list is undefined. The entry is popped before
// indenting, so the bracket lines up with the line that opened it.
void PrettyWriter::close(char bracket)
{
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (!empty) indent(m_out, static_cast<int>(m_empty.size()) + m_depth);
    m_out.append(bracket);
}

void PrettyWriter::beginObject()
{
    beforeValue();
    m_out.append('{');
    m_empty.push_back(true);
}

void PrettyWriter::endObject() { close('}'); }

void PrettyWriter::beginArray()
{
    beforeValue();
    m_out.append('[');
    m_empty.push_back(true);
}

void PrettyWriter::endArray() { close(']'); }

void PrettyWriter::key(const QString& name)
{
    beforeValue();
    writeString(m_out, name);
    m_out.append(" : ");
    // Tells the next beforeValue() to stay on this line, without a comma.
    m_afterKey = true;
}

void PrettyWriter::value(const QString& text)
{
    beforeValue();
    writeString(m_out, text);
}

void PrettyWriter::value(qint64 number)
{
    beforeValue();
    m_out.append(QByteArray::number(number));
}

void PrettyWriter::encoded(const QByteArray& value)
{
    beforeValue();
    // Appended as it is: the bytes must form one complete JSON value, already indented for this
    // place if they span lines.
    m_out.append(value);
}

Value fromQt(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return Value(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // 5.0 becomes the Integer 5, while 2.5 stays a Double. From 2^53 on, neighbouring integers
        // can share one double, so such numbers are not presented as exact integers.
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) return Value(static_cast<qint64>(d));
        return Value(d);
    }
    case QJsonValue::String: return Value(v.toString());
    case QJsonValue::Array: return fromQt(v.toArray());
    case QJsonValue::Object: return fromQt(v.toObject());
    case QJsonValue::Null:
    // JSON has no undefined, so it turns into null like Null itself.
    case QJsonValue::Undefined: break;
    }
    return Value();
}

Value fromQt(const QJsonObject& o)
{
    Object out;
    // QJsonObject iterates in key order, so the result is ordered by key, not as the source text
    // was.
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), fromQt(it.value()));
    return Value(std::move(out));
}

Value fromQt(const QJsonArray& a)
{
    Array out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) out.push_back(fromQt(v));
    return Value(std::move(out));
}

QJsonValue toQt(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: return QJsonValue(QJsonValue::Null);
    case Value::Type::Bool: return QJsonValue(v.toBool());
    case Value::Type::Integer: return QJsonValue(v.toInteger());
    case Value::Type::Double: return QJsonValue(v.toDouble());
    case Value::Type::String: return QJsonValue(v.toString());
    case Value::Type::Array: {
        QJsonArray a;
        for (const Value& e : v.toArray()) a.append(toQt(e));
        return a;
    }
    case Value::Type::Object: {
        QJsonObject o;
        const Object& src = v.toObject();
        // The insertion order is lost here, since QJsonObject keeps its own key order.
        for (qsizetype i = 0; i < src.size(); ++i) o.insert(src.key(i), toQt(src.value(i)));
        return o;
    }
    }
    return {};
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Well-formed JSON with another root, such as an array, is refused too; empty input already
    // fails as a parse error.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

std::optional<QString> string(const QJsonObject& o, const QString& key)
{
    // A missing key yields Undefined, which fails the type test, so absent and wrongly typed look
    // the same to the caller.
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<bool> boolean(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // Refuses instead of rounding: 3.0 gives 3, 3.5 gives nullopt. Exactly 2^53 still passes here,
    // unlike in fromQt.
    if (d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<qint64> integer(const QJsonObject& o, const QString& key) { return integer(o.value(key)); }

std::optional<double> number(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> stringList(const QJsonValue& v)
{
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        // One element of another type rejects the whole list: ["a", 1] gives nullopt, while []
        // gives an empty list.
        if (!e.isString()) return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QStringList> stringList(const QJsonObject& o, const QString& key) { return stringList(o.value(key)); }

}  // namespace Json
