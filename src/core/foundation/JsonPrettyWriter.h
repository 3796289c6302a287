#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace Json {

// Pretty output written piece by piece, byte for byte as write(…, Format::Pretty) gives it, for
// a document too large to build as a Value first. Members come in the order they are given.
// Defined beside the writer in Json.cpp, whose escaping it shares.
class PrettyWriter {
public:
    PrettyWriter() = default;
    // For a value made apart, to be placed with encoded() where `depth` containers are open.
    explicit PrettyWriter(int depth) : m_depth(depth) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const QString& name);
    void value(const QString& text);
    void value(qint64 number);
    // A value as a writer made for this place wrote it.
    void encoded(const QByteArray& value);
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    qsizetype size() const { return m_out.size(); }
    QByteArray take() { return std::move(m_out); }

private:
    void beforeValue();
    void close(char bracket);

    QByteArray m_out;
    std::vector<bool> m_empty;  // per open container: nothing written in it yet
    bool m_afterKey = false;
    int m_depth = 0;  // containers open around the first value
};

}  // namespace Json
