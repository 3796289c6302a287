#include "foundation/Json.h"

#include "foundation/Text.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Json {

Object::Object(std::initializer_list<Member> members)
{
    for (const Member& m : members) insert(m.first, m.second);
}

Object& Object::insert(const QString& key, Value value)
{
    for (Member& m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return *this;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return *this;
}

bool Object::contains(const QString& key) const { return find(key) != nullptr; }

const Value* Object::find(const QString& key) const
{
    for (const Member& m : m_members)
        if (m.first == key) return &m.second;
    return nullptr;
}

void Object::remove(const QString& key)
{
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(), [&](const Member& m) { return m.first == key; }),
                    m_members.end());
}

bool Object::operator==(const Object& other) const { return m_members == other.m_members; }

Value::Value(const QStringList& list)
{
    Array a;
    a.reserve(list.size());
    for (const QString& s : list) a.emplace_back(s);
    m_v = std::move(a);
}

bool Value::toBool() const { return type() == Type::Bool ? std::get<bool>(m_v) : false; }

qint64 Value::toInteger() const
{
    if (type() == Type::Integer) return std::get<qint64>(m_v);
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
    static const Array empty;
    return type() == Type::Array ? std::get<Array>(m_v) : empty;
}

const Object& Value::toObject() const
{
    static const Object empty;
    return type() == Type::Object ? std::get<Object>(m_v) : empty;
}

namespace {

void writeString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray& out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");  // JSON has no NaN or infinity
        return;
    }
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        out.append(QByteArray::number(static_cast<qint64>(d)));
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<qsizetype>(res.ptr - buf));
}

void indent(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(QByteArray(depth * 2, ' '));
}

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
        std::vector<const Object::Member*> members;
        members.reserve(o.size());
        for (const auto& m : o.members()) members.push_back(&m);
        if (keys == Keys::Sorted)
            std::stable_sort(members.begin(), members.end(), [](const Object::Member* a, const Object::Member* b) {
                return Text::compareCodePoints(a->first, b->first) < 0;
            });
        out.append('{');
        bool first = true;
        for (const Object::Member* m : members) {
            if (!first) out.append(',');
            first = false;
            if (pretty) indent(out, depth + 1);
            writeString(out, m->first);
            out.append(pretty ? " : " : ":");
            writeValue(out, m->second, format, keys, depth + 1);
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
    writeValue(out, value, format, keys, 0);
    return out;
}

Value fromQt(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return Value(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) return Value(static_cast<qint64>(d));
        return Value(d);
    }
    case QJsonValue::String: return Value(v.toString());
    case QJsonValue::Array: return fromQt(v.toArray());
    case QJsonValue::Object: return fromQt(v.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return Value();
}

Value fromQt(const QJsonObject& o)
{
    Object out;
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
        for (const auto& m : v.toObject().members()) o.insert(m.first, toQt(m.second));
        return o;
    }
    }
    return {};
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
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
        if (!e.isString()) return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QStringList> stringList(const QJsonObject& o, const QString& key) { return stringList(o.value(key)); }

}  // namespace Json
