/*
 * Fills a record from a stored file's places and works out what follows from them: the paths to
 * show, the month it is filed under and whether it is HTML. These answers are computed from the
 * current fields on each call, so a changed path needs no cache cleared. The month is read from
 * folder names, with createdAt as the fallback wherever they do not give a usable date.
 */
#include "vault/VaultFile.h"

#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/LocalCalendar.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <limits>

namespace {

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<qint64> parseInteger(const QString& s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    // Empty text and a lone sign hold no digits and are refused.
    if (i == s.size()) return std::nullopt;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const qint64 digit = c - u'0';
        // Accumulate negatively so that the most negative value fits.
        if (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_sub_overflow(v, digit, &v)) return std::nullopt;
    }
    if (negative) return v;
    // Digits of 9223372036854775808 without a minus also end at the minimum, which has no positive
    // counterpart to negate to.
    if (v == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -v;
}

bool isHtmlExtension(const QString& name)
{
    const QString ext = Text::lowercased(VaultPaths::pathExtension(name));
    return ext == QLatin1String("html") || ext == QLatin1String("htm") || ext == QLatin1String("xhtml");
}

}  // namespace

// createdAt stays an invalid date here, so archiveDate has no usable fallback until the caller
// sets it.
VaultFile VaultFile::located(qint64 id, const QString& physicalURL, const QString& filePath, const QString& markdownPath)
{
    VaultFile f;
    f.id = id;
    f.filename = VaultPaths::lastPathComponent(physicalURL);
    f.filePath = filePath;
    f.physicalURL = physicalURL;
    f.markdownPath = markdownPath;
    return f;
}

QString VaultFile::displayPath() const { return VaultPaths::workspaceLocation(filePath); }

QString VaultFile::markdownDisplayPath() const { return VaultPaths::workspaceLocation(markdownPath); }

QDateTime VaultFile::archiveDate(const Clock& clock) const
{
    // "vault/2024/05/a.pdf" splits into vault, 2024, 05 and a.pdf, so the year is part 1 and the
    // month part 2.
    const QStringList parts = filePath.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 3) return createdAt;
    const std::optional<qint64> year = parseInteger(parts[1]);
    const std::optional<qint64> month = parseInteger(parts[2]);
    if (!year || !month || *month < 1 || *month > 12) return createdAt;
    const std::optional<QDateTime> start =
        LocalCalendar::startOfDay(LocalCalendar::date(*year, *month, 1), clock.timeZone());
    return start ? *start : createdAt;
}

bool VaultFile::isHTML() const
{
    if (AutoTagger::isHTML(physicalURL)) return true;
    if (isHtmlExtension(filename)) return true;
    // A stored name without its leading hash digits.
    const QString last = VaultPaths::lastPathComponent(filename);
    return VaultScanner::filenameHash8(last) && isHtmlExtension(last.mid(9));
}
