/*
 * Scales a byte count down by thousands until its rounded figure fits below 1000 or the units run
 * out, then joins sign, figure and unit. The sign is set apart first, so negative counts scale as
 * positive ones do.
 */
#include "foundation/ByteCount.h"

#include <array>
#include <cmath>

namespace ByteCount {

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

// `value` rounded to `digits` decimals, without trailing zeros.
QString number(double value, int digits, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', digits);
    // A whole number leaves here with its zeros: chopping would turn 120 into 12.
    if (digits == 0) return text;
    const QString point = plain.decimalPoint();
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
    return text;
}

}  // namespace

QString file(qint64 bytes, const QLocale& locale)
{
    if (bytes == 0) return QStringLiteral("Zero KB");
    // Converted before taking the absolute value, since the lowest qint64 has no positive
    // counterpart.
    const double magnitude = std::abs(static_cast<double>(bytes));
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    if (magnitude < 1000)
        return sign + QString::number(static_cast<qint64>(magnitude)) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    double value = magnitude;
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        value /= 1000.0;
        // 1,234,567 bytes round to 1235 in the KB pass, which is too many; the MB pass has scale
        // 10 and gives 1.2.
        const double scale = std::pow(10.0, kUnits[i].fractionDigits);
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes round to 1000 KB: that is 1 MB.
        if (rounded < 1000.0 || i + 1 == kUnits.size())
            return sign + number(rounded, kUnits[i].fractionDigits, locale) + QLatin1Char(' ') +
                   QLatin1String(kUnits[i].name);
    }
    return {};
}

}  // namespace ByteCount
