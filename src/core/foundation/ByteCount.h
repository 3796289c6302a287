#pragma once

#include <QLocale>
#include <QString>

// Byte counts as the desktop shows file sizes: decimal units (1 KB = 1000 bytes), whole
// kilobytes, one decimal for megabytes and two for larger units, trailing zeros dropped
// ("512 bytes", "12 KB", "4.7 MB", "2.3 GB"). The number is written in `locale` (its decimal
// separator); the unit names are the same in every language.
namespace ByteCount {

QString file(qint64 bytes, const QLocale& locale = QLocale::c());

}  // namespace ByteCount
