/*
 * Supplies GoogleTest's PrintTo hook in the global namespace, where Qt's types live, because the
 * framework finds these overloads by argument-dependent lookup.
 */
#pragma once

// Readable failure messages for the Qt types these tests compare.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QDateTime& d, std::ostream* os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
