#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// Our JSON writer. Workspace files must come out byte for byte as the stored files other tools
// and earlier versions wrote: pretty form with two-space indent and `"key" : value`, "/" escaped
// as "\/", non-ASCII text as UTF-8, empty containers as [] and {}. Objects keep insertion order
// unless the caller asks for keys sorted by code point.
namespace Json {

class Value;
using Array = std::vector<Value>;

class Object {
public:
    Object() = default;
    Object(std::initializer_list<std::pair<QString, Value>> members);

    // Replaces an existing member in place, else appends.
    Object& insert(const QString& key, Value value);
    bool contains(const QString& key) const;
    const Value* find(const QString& key) const;
    void remove(const QString& key);
    bool isEmpty() const { return m_keys.isEmpty(); }
    qsizetype size() const { return m_keys.size(); }
    const QString& key(qsizetype i) const { return m_keys[i]; }
    const Value& value(qsizetype i) const;

    bool operator==(const Object& other) const;

private:
    // Two parallel lists rather than pairs: a pair would need Value complete here.
    QStringList m_keys;
    std::vector<Value> m_values;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    Value(int i) : m_v(static_cast<qint64>(i)) {}
    Value(unsigned i) : m_v(static_cast<qint64>(i)) {}
    Value(long i) : m_v(static_cast<qint64>(i)) {}
    Value(long long i) : m_v(static_cast<qint64>(i)) {}
    Value(unsigned long i) : m_v(static_cast<qint64>(i)) {}
    Value(unsigned long long i) : m_v(static_cast<qint64>(i)) {}
    Value(double d) : m_v(d) {}
    Value(const QString& s) : m_v(s) {}
    Value(const char* utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(const QStringList& list);
    Value(Array a) : m_v(std::move(a)) {}
    Value(Object o) : m_v(std::move(o)) {}

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;
    QString toString() const;
    const Array& toArray() const;
    const Object& toObject() const;

    bool operator==(const Value& other) const { return m_v == other.m_v; }

private:
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> m_v;
};

enum class Format { Pretty, Compact };
enum class Keys { AsInserted, Sorted };

QByteArray write(const Value& value, Format format, Keys keys = Keys::AsInserted);

// Conversions to and from Qt's model (whose objects are always key-sorted).
Value fromQt(const QJsonValue& v);
Value fromQt(const QJsonObject& o);
Value fromQt(const QJsonArray& a);
QJsonValue toQt(const Value& v);

// Strict readers: nullopt when the text is not JSON of the expected shape or a member is missing
// or of another type. Numbers are integers only when integral.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
std::optional<QJsonArray> parseArray(const QByteArray& bytes);
std::optional<QString> string(const QJsonObject& o, const QString& key);
std::optional<bool> boolean(const QJsonObject& o, const QString& key);
std::optional<qint64> integer(const QJsonObject& o, const QString& key);
std::optional<double> number(const QJsonObject& o, const QString& key);
std::optional<QStringList> stringList(const QJsonObject& o, const QString& key);
std::optional<QStringList> stringList(const QJsonValue& v);
std::optional<qint64> integer(const QJsonValue& v);

}  // namespace Json
