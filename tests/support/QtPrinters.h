#pragma once

#include <QString>

#include <ostream>

// Readable failure messages: QString as UTF-8 text instead of a dump of its bytes (lists of
// strings print through it too).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
