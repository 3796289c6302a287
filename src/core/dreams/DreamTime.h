#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The times stored in dream records and state: ISO 8601 internet date-times.
namespace DreamTime {

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds.
QString format(const QDateTime& time);
// "yyyy-MM-ddTHH:mm:ss" followed by "Z" or a "+HH:MM" / "-HH:MM" offset, nothing else: a text
// without a zone names no instant (Qt's own ISO reader would take it as local time).
std::optional<QDateTime> parse(const QString& text);

}  // namespace DreamTime
