/*
 * Reads an image file's metadata into an EXIFInfo and rewrites its keywords. Reading asks the
 * metadata library first and lets the image decoders, libheif or the raw file header supply size,
 * colour model and density; if the library throws, those sources answer alone. Raw values pass
 * through coercion functions that turn blank or unusable input into nothing. Writing edits a copy
 * beside the original, reopens it to compare keywords and pictures, renames it over the original
 * when both agree, and returns a fresh read. Reading and writing both start with prepareLibrary,
 * because it sets up state for the whole process.
 */
#include "extract/EXIFManager.h"

#include "extract/DocumentExtractor.h"
#include "extract/EXIFError.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUuid>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace EXIFManager {

namespace {

// Keywords have two homes: IPTC holds one dataset per keyword, XMP one array under a single key.
// setKeywords fills both where the format allows it, and keywordsEntry pairs them up again.
const char* const kKeywordsKey = "Iptc.Application2.Keywords";
const char* const kCharsetKey = "Iptc.Envelope.CharacterSet";
const char* const kSubjectKey = "Xmp.dc.subject";
// ISO 2022 escape sequence that marks IPTC text as UTF-8.
const char* const kUtf8Marker = "\x1b%G";
// The IPTC standard holds a keyword to 64 bytes; XMP has no limit and keeps the whole of it.
constexpr qsizetype kIptcKeywordBytes = 64;

// A function-local static, so the address handed to the XMP toolkit is that of one mutex shared by
// all threads.
std::mutex& xmpMutex()
{
    static std::mutex m;
    return m;
}

// The toolkit calls this back around its own work; data is the pointer given to
// XmpParser::initialize, so it must really be a std::mutex.
void lockXmp(void* data, bool lock)
{
    auto* m = static_cast<std::mutex*>(data);
    if (lock) m->lock();
    else m->unlock();
}

// Once per process: no diagnostics on the terminal, HEIF files readable, and the XMP toolkit
// (not thread-safe by itself) serialised, since images are read from several threads at once.
void prepareLibrary()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it has finished, so none of them
    // opens an image before HEIF support and the XMP lock are in place.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize(lockXmp, &xmpMutex());
    });
}

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Metadata text is meant to be UTF-8 (or ASCII); older writers used Latin-1.
QString decodeText(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
    // UTF-8 has to be tried first: Latin-1 gives every byte a character and so cannot fail. A lone
    // byte E9 is not valid UTF-8 and becomes "é" through the fallback.
    if (auto utf8 = TextDecoding::utf8(raw)) return *utf8;
    return QString::fromLatin1(raw);
}

// A missing tag gives an invalid QVariant, which stringValue turns into nullopt, so callers need
// no check of their own.
QVariant exifText(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return {};
    return decodeText(it->toString());
}

// Dots per inch from the EXIF tags. A missing, zero or non-finite value gives nothing, which sends
// read() on to headerResolution. Without a unit tag the number is taken as per inch; with unit 3,
// 100 per centimetre becomes 254.
std::optional<double> exifResolution(const Exiv2::ExifData& exif)
{
    const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    if (x == exif.end() || x->count() < 1) return std::nullopt;
    double value = x->toFloat(0);
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unit != exif.end() && unit->count() >= 1 && unit->toLong(0) == 3) value *= 2.54;  // per centimetre
    return value;
}

// The density a JPEG's JFIF header or a PNG's pHYs chunk declares, when it names a unit.
std::optional<double> headerResolution(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only the first 64 KiB are looked at, so a density declared further in counts as absent.
    const QByteArray head = file.read(64 * 1024);
    // Both formats store numbers with the high byte first. The casts to quint8 matter because char
    // may be signed, and a byte such as FF would otherwise spread its sign bits over the result.
    // Bytes 01 2C give 1 * 256 + 44 = 300. The lambdas check no bounds; callers must have compared
    // the size first.
    auto u16 = [&](qsizetype at) {
        return (static_cast<quint32>(static_cast<quint8>(head[at])) << 8) | static_cast<quint8>(head[at + 1]);
    };
    auto u32 = [&](qsizetype at) { return (u16(at) << 16) | u16(at + 2); };
    if (head.startsWith("\xFF\xD8")) {
        // The JFIF segment, when present, is the first one.
        if (head.size() >= 18 && static_cast<quint8>(head[2]) == 0xFF && static_cast<quint8>(head[3]) == 0xE0 &&
            head.mid(6, 5) == QByteArray("JFIF\0", 5)) {
            const int units = static_cast<quint8>(head[13]);
            const double density = u16(14);
            if (density > 0 && units == 1) return density;
            if (density > 0 && units == 2) return density * 2.54;
        }
        return std::nullopt;
    }
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the
        // data and a 4-byte checksum, hence the step of 12 plus length. The walk ends at IDAT
        // because pHYs has to come before the pixel data.
        qsizetype at = 8;
        while (at + 8 <= head.size()) {
            const quint32 length = u32(at);
            const QByteArray type = head.mid(at + 4, 4);
            if (type == "IDAT" || type == "IEND") break;
            // The data is two 4-byte densities and a unit byte, so relative to the chunk the
            // horizontal one is at 8 and the unit at 16. Unit 1 is per metre: 11811 * 0.0254 gives
            // about 300 dpi.
            if (type == "pHYs" && length >= 9 && at + 8 + 9 <= head.size()) {
                const double perUnit = u32(at + 8);
                if (perUnit > 0 && static_cast<quint8>(head[at + 16]) == 1) return perUnit * 0.0254;  // per metre
                return std::nullopt;
            }
            // The next chunk would lie beyond the bytes read. Stopping here also keeps a huge
            // declared length out of the position arithmetic.
            if (length > static_cast<quint32>(head.size())) break;
            at += 12 + static_cast<qsizetype>(length);
        }
    }
    return std::nullopt;
}

// Judged from the format the decoder would deliver, so every valid format outside the three grey
// cases, indexed ones included, reports "RGB".
std::optional<QString> colorModelOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid: return std::nullopt;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8: return QStringLiteral("Gray");
    default: return QStringLiteral("RGB");
    }
}

// The facts are independent: a decoder may know the colour model but not the size. All three
// absent means that the file could not be read as an image.
struct HeaderFacts {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> colorModel;
};

// What the image decoders read from the headers, without decoding pixels.
HeaderFacts decoderFacts(const QString& path)
{
    HeaderFacts facts;
    QImageReader reader(path);
    if (!reader.canRead()) return facts;
    const QSize size = reader.size();
    if (size.isValid()) {
        facts.width = size.width();
        facts.height = size.height();
    }
    facts.colorModel = colorModelOf(reader.imageFormat());
    return facts;
}

// The pictures in the file as the decoder counts them; 0 when it cannot tell. A reader of its own:
// some handlers count pages from wherever the last question left the file, and some read the
// whole file to count, which only the check after a write needs.
int imageCount(const QString& path)
{
    QImageReader counter(path);
    // The decoder may answer with a negative number on failure; that becomes 0.
    return std::max(0, counter.imageCount());
}

// HEIF files: the primary image's size as its boxes declare it.
HeaderFacts heifFacts(const QString& path)
{
    HeaderFacts facts;
    // The context is freed on every path after this point, and the handle is released before it.
    // The colour model is set to "RGB" for any primary image that opens, not read from the file.
    heif_context* context = heif_context_alloc();
    if (!context) return facts;
    const std::string file = nativePath(path);
    if (heif_context_read_from_file(context, file.c_str(), nullptr).code == heif_error_Ok) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok && handle) {
            facts.width = heif_image_handle_get_width(handle);
            facts.height = heif_image_handle_get_height(handle);
            facts.colorModel = QStringLiteral("RGB");
            heif_image_handle_release(handle);
        }
    }
    heif_context_free(context);
    return facts;
}

// Decides by the first 64 bytes, not by the extension. Files of a brand libheif recognises but
// does not support still count as HEIF; an uncertain answer does not.
bool isHeif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(64);
    const auto result = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<int>(head.size()));
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

// A keyword as IPTC stores it: UTF-8, cut to 64 bytes at the end of a whole character (a code
// point, when one character alone is longer).
QByteArray iptcKeyword(const QString& keyword)
{
    const QByteArray utf8 = keyword.toUtf8();
    if (utf8.size() <= kIptcKeywordBytes) return utf8;
    QByteArray out;
    // Adds whole characters while they fit and stops at the first that does not, so the result is
    // always a prefix of the keyword. With 33 times "é" at 2 bytes each, 32 are kept, exactly 64
    // bytes.
    for (const QString& character : Text::graphemes(keyword)) {
        const QByteArray bytes = character.toUtf8();
        if (out.size() + bytes.size() > kIptcKeywordBytes) break;
        out += bytes;
    }
    // Reached when the very first character is longer than 64 bytes, for instance a letter with a
    // long run of combining marks. Cutting between code points still leaves valid UTF-8 and a
    // keyword that is not empty.
    if (out.isEmpty()) {
        for (const char32_t c : keyword.toUcs4()) {
            const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
            if (out.size() + bytes.size() > kIptcKeywordBytes) break;
            out += bytes;
        }
    }
    return out;
}

QStringList xmpSubjects(const Exiv2::XmpData& xmp)
{
    QStringList out;
    const auto subject = xmp.findKey(Exiv2::XmpKey(kSubjectKey));
    if (subject == xmp.end()) return out;
    const long count = subject->count();
    for (long i = 0; i < count; ++i) out.append(QString::fromStdString(subject->toString(i)));
    return out;
}

// The keywords entry as the file stores it: one keyword per IPTC dataset, a list however many
// there are, each a keyword of its own whatever it holds. A keyword cut to the IPTC limit comes
// back whole from the XMP subject it was written with. Files that carry no IPTC keywords but XMP
// subjects give those.
QVariant keywordsEntry(const Exiv2::IptcData& iptc, const Exiv2::XmpData& xmp)
{
    const QStringList subjects = xmpSubjects(xmp);
    QVariantList list;
    // Marks subjects already paired. Two long keywords with the same first 64 bytes are stored as
    // equal datasets; the first takes the first matching subject and the second the next one, so
    // neither is lost.
    QList<bool> taken(subjects.size(), false);
    for (auto it = iptc.begin(); it != iptc.end(); ++it) {
        if (it->key() != kKeywordsKey) continue;
        QString keyword = decodeText(it->toString());
        for (qsizetype i = 0; i < subjects.size(); ++i) {
            // Only a longer subject whose own cut equals the dataset is taken. A keyword of 70
            // letters "a" is stored as 64, and the 70-letter subject, cut again, matches and
            // replaces it. A keyword that was never cut keeps its IPTC text.
            if (taken[i] || subjects[i].size() <= keyword.size() || iptcKeyword(subjects[i]) != keyword.toUtf8()) continue;
            keyword = subjects[i];
            taken[i] = true;
            break;
        }
        list.append(keyword);
    }
    if (!list.isEmpty()) return list;
    // An invalid QVariant says there are no keywords at all; keywords() turns it into an empty
    // list.
    if (subjects.isEmpty()) return {};
    for (const QString& subject : subjects) list.append(subject);
    return list;
}

// The stored IPTC keyword datasets, decoded, for the check after a write.
QStringList storedKeywordDatasets(const QString& path)
{
    // Opens the file anew, so the answer comes from what reached the disk and not from the image
    // object that wrote it. Library exceptions pass through to the caller.
    auto image = Exiv2::ImageFactory::open(nativePath(path));
    image->readMetadata();
    QStringList out;
    const Exiv2::IptcData& iptc = image->iptcData();
    for (auto it = iptc.begin(); it != iptc.end(); ++it)
        if (it->key() == kKeywordsKey) out.append(decodeText(it->toString()));
    return out;
}

bool canWrite(int type, Exiv2::MetadataId kind)
{
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(type, kind);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

// Replaces the keywords in memory; nothing reaches the file until the caller runs writeMetadata.
// An empty list removes the entries and adds none. Without withXmp the XMP data stays as it was.
void setKeywords(Exiv2::Image& image, const QStringList& keywords, bool withXmp)
{
    Exiv2::IptcData& iptc = image.iptcData();
    for (auto it = iptc.begin(); it != iptc.end();) {
        // erase returns the entry after the removed one, so the iterator may advance only in the
        // other branch; otherwise neighbouring keywords would be skipped.
        if (it->key() == kKeywordsKey) it = iptc.erase(it);
        else ++it;
    }
    if (!keywords.isEmpty()) {
        // Declares the text as UTF-8, which iptcKeyword produces, so that other readers do not
        // take it for an older character set.
        iptc[kCharsetKey] = std::string(kUtf8Marker);
        const Exiv2::IptcKey key(kKeywordsKey);
        for (const QString& keyword : keywords) {
            Exiv2::StringValue value(iptcKeyword(keyword).toStdString());
            // Keywords are a repeatable dataset: each add appends another entry, in list order,
            // and copies the value, so the local variable may go.
            iptc.add(key, &value);
        }
    }
    if (!withXmp) return;
    Exiv2::XmpData& xmp = image.xmpData();
    const auto old = xmp.findKey(Exiv2::XmpKey(kSubjectKey));
    // The old array goes first. Subjects left over from it could otherwise be matched to new
    // keywords by keywordsEntry.
    if (old != xmp.end()) xmp.erase(old);
    if (!keywords.isEmpty()) {
        Exiv2::XmpArrayValue bag(Exiv2::xmpBag);
        // Each read call appends one element to the array, uncut, which is what lets keywordsEntry
        // restore a keyword shortened for IPTC.
        for (const QString& keyword : keywords) bag.read(keyword.toStdString());
        xmp.add(Exiv2::XmpKey(kSubjectKey), &bag);
    }
}

// QChar::isDigit would also accept digits of other scripts; intValue wants 0 to 9 alone.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Booleans are left out on purpose of the list: true is not read as 1 but falls through to the
// text path, where it gives nothing.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

}  // namespace

// ---- Coercion

std::optional<QString> stringValue(const QVariant& value)
{
    QString text;
    // Only text and bytes are accepted. QVariant could convert a number to text as well, but here
    // that gives nullopt, as does text made of blanks alone.
    if (value.typeId() == QMetaType::QString) text = value.toString();
    else if (value.typeId() == QMetaType::QByteArray) text = QString::fromUtf8(value.toByteArray());
    else return std::nullopt;
    text = Text::trimmedWhitespaceAndNewlines(text);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<qint64> intValue(const QVariant& value)
{
    if (isNumber(value)) {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            // Fractions are dropped towards zero: 3.9 gives 3 and -3.9 gives -3. The limits lie
            // just inside the 64-bit range of about 9.22e18, because casting a double outside that
            // range is undefined.
            const double d = std::trunc(value.toDouble());
            if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
            return static_cast<qint64>(d);
        }
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            const qulonglong u = value.toULongLong();
            // Larger unsigned values would turn negative in a qint64, so they are refused.
            if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
            return static_cast<qint64>(u);
        }
        return value.toLongLong();
    }
    const auto text = stringValue(value);
    if (!text) return std::nullopt;
    qsizetype start = 0;
    // One leading sign is allowed. A sign alone fails the next check, since start is then 1 and so
    // is the size.
    if (text->startsWith(QLatin1Char('+')) || text->startsWith(QLatin1Char('-'))) start = 1;
    if (start >= text->size()) return std::nullopt;
    // The whole text must be digits: "12px" and "1 000" give nothing rather than a partial number.
    for (qsizetype i = start; i < text->size(); ++i)
        if (!isAsciiDigit(text->at(i))) return std::nullopt;
    bool ok = false;
    const qint64 n = text->toLongLong(&ok, 10);
    if (!ok) return std::nullopt;  // overflow
    return n;
}

std::optional<double> doubleValue(const QVariant& value)
{
    if (isNumber(value)) return value.toDouble();
    const auto text = stringValue(value);
    if (!text) return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as decimal mark whatever the user's settings are, so "72.5"
    // reads the same everywhere.
    const double d = QLocale::c().toDouble(*text, &ok);
    if (!ok) return std::nullopt;
    return d;
}

// Flattens an entry to trimmed texts in stored order. List elements that are not text, or are
// blank, are skipped without failing the rest, and repeated keywords stay; cleanedKeywords is
// where repeats are dealt with.
QStringList keywords(const QVariant& entry)
{
    QStringList out;
    if (!entry.isValid()) return out;
    if (entry.typeId() == QMetaType::QVariantList || entry.typeId() == QMetaType::QStringList) {
        for (const QVariant& element : entry.toList()) {
            if (element.typeId() != QMetaType::QString && element.typeId() != QMetaType::QByteArray) continue;
            if (auto text = stringValue(element)) out.append(*text);
        }
        return out;
    }
    // One text is one keyword: a ";" in it is part of the keyword ("salt;pepper").
    if (auto text = stringValue(entry)) out.append(*text);
    return out;
}

QStringList cleanedKeywords(const QStringList& input)
{
    // Trimming comes before the search for repeats, so "sea" and " sea " arrive there as the same
    // text.
    QStringList trimmed;
    for (const QString& raw : input) {
        const QString keyword = Text::trimmedWhitespaceAndNewlines(raw);
        if (!keyword.isEmpty()) trimmed.append(keyword);
    }
    return DocumentExtractor::uniqued(trimmed);
}

// ---- Dates

namespace {

// build() relies on the group numbers: 1 to 3 are year, month and day, 4 to 6 hour, minute and
// second, and 7 the zone. A new pattern must keep this order and set both flags to match its
// groups.
struct DatePattern {
    QRegularExpression pattern;
    bool hasTime;
    bool hasZone;  // a zone designator group follows the seconds
};

// The stored forms, each matching the whole text: date parts, then time parts, then a zone.
const QList<DatePattern>& localPatterns()
{
    static const QList<DatePattern> patterns{
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4}):([0-9]{2}):([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$)")), true, false},
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4}):([0-9]{2}):([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|[+-][0-9]{2}:[0-9]{2}(?::[0-9]{2})?)$)")),
         true, true},
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})$)")), true, false},
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$)")), true, false},
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4}):([0-9]{2}):([0-9]{2})$)")), false, false},
        {QRegularExpression(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})$)")), false, false},
    };
    return patterns;
}

// Seconds east of UTC of "Z", "+09:00", "+0900" or "+09:00:00"; nothing when out of range.
std::optional<int> zoneOffset(const QString& zone)
{
    if (zone == QLatin1String("Z")) return 0;
    // Without sign and colons the parts sit at fixed places. "-05:30" becomes "0530", which is 5 *
    // 3600 + 30 * 60 = 19800, returned as -19800.
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.mid(0, 2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    const int seconds = digits.size() > 4 ? digits.mid(4, 2).toInt() : 0;
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    const int offset = hours * 3600 + minutes * 60 + seconds;
    return zone.startsWith(QLatin1Char('-')) ? -offset : offset;
}

// Turns matched digits into a moment. The patterns check only the shape, so a date such as
// 2023:02:30 or 0000:00:00 is refused here by QDate, and hour 25 by QTime. A date without a time
// means midnight.
std::optional<QDateTime> build(const QRegularExpressionMatch& m, bool hasTime, const QString& zone, int msec)
{
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (hasTime) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
        if (!time.isValid()) return std::nullopt;
    }
    // Text without a zone is taken as local time on this machine, so the same text may name a
    // different instant elsewhere.
    if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
    const auto offset = zoneOffset(zone);
    if (!offset) return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
}

}  // namespace

std::optional<QDateTime> parseDate(const std::optional<QString>& text)
{
    if (!text) return std::nullopt;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty()) return std::nullopt;

    for (const DatePattern& p : localPatterns()) {
        const auto m = p.pattern.match(trimmed);
        if (!m.hasMatch()) continue;
        // A match with impossible values does not end the search; the remaining forms are still
        // tried, and nullopt is returned when none yields a date.
        if (auto date = build(m, p.hasTime, p.hasZone ? m.captured(7) : QString(), 0)) return date;
    }

    // The internet date-time form, with fractional seconds, then without.
    static const QRegularExpression withFraction(
        QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]+)(Z|[+-][0-9]{2}:?[0-9]{2})$)"));
    static const QRegularExpression plain(
        QStringLiteral(R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|[+-][0-9]{2}:?[0-9]{2})$)"));
    if (const auto m = withFraction.match(trimmed); m.hasMatch()) {
        // Padding and cutting to three digits gives milliseconds: "5" becomes "500", and "12345"
        // becomes "123", cut and not rounded.
        const int msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
        if (auto date = build(m, true, m.captured(8), msec)) return date;
    }
    if (const auto m = plain.match(trimmed); m.hasMatch()) {
        if (auto date = build(m, true, m.captured(7), 0)) return date;
    }
    return std::nullopt;
}

// ---- Reading

EXIFInfo read(const QString& path)
{
    // Has to come before the open below, since HEIF files are recognised only once BMFF support is
    // on.
    prepareLibrary();
    if (!QFileInfo(path).isFile()) return EXIFInfo::empty();

    EXIFInfo info;
    try {
        auto image = Exiv2::ImageFactory::open(nativePath(path));
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();

        // Make and model are each trimmed and may be missing; either one alone becomes the camera,
        // without a stray blank.
        const auto make = stringValue(exifText(exif, "Exif.Image.Make"));
        const auto model = stringValue(exifText(exif, "Exif.Image.Model"));
        QStringList camera;
        if (make) camera.append(*make);
        if (model) camera.append(*model);
        if (!camera.isEmpty()) info.camera = camera.join(QLatin1Char(' '));

        // The time the picture was taken is preferred; the general DateTime tag, which editing
        // programs may change, serves only when it is absent or blank.
        info.capturedAt = stringValue(exifText(exif, "Exif.Photo.DateTimeOriginal"));
        if (!info.capturedAt) info.capturedAt = stringValue(exifText(exif, "Exif.Image.DateTime"));

        info.keywords = keywords(keywordsEntry(image->iptcData(), image->xmpData()));

        const bool heif = image->imageType() == Exiv2::ImageType::bmff;
        const HeaderFacts facts = heif ? heifFacts(path) : decoderFacts(path);
        // For other formats the library's own size wins and the decoder's is the substitute when
        // either side is 0. HEIF files take the size of their primary image from libheif.
        if (!heif && image->pixelWidth() > 0 && image->pixelHeight() > 0) {
            info.width = intValue(image->pixelWidth());
            info.height = intValue(image->pixelHeight());
        } else {
            info.width = facts.width;
            info.height = facts.height;
        }
        info.colorModel = facts.colorModel;
        // The EXIF density has precedence; the file header is opened only when there is none.
        info.dpi = exifResolution(exif);
        if (!info.dpi) info.dpi = headerResolution(path);
        return info;
    } catch (const std::exception&) {
        // Not a format the metadata library knows (or a damaged one): the decoders may still
        // read its size.
    }
    // The library gave no image type to go by, so the file's first bytes decide who reads it.
    const HeaderFacts facts = isHeif(path) ? heifFacts(path) : decoderFacts(path);
    // Neither a size nor a colour model means that no decoder knew the file, so it counts as not
    // an image.
    if (!facts.width && !facts.colorModel) return EXIFInfo::empty();
    // The exception may have come after some fields were filled; they are dropped so that the
    // result rests on the decoders alone.
    info = EXIFInfo();
    info.width = facts.width;
    info.height = facts.height;
    info.colorModel = facts.colorModel;
    info.dpi = headerResolution(path);
    return info;
}

// ---- Writing

EXIFInfo writeKeywords(const QStringList& requested, const QString& path)
{
    prepareLibrary();
    const QStringList cleaned = cleanedKeywords(requested);

    // Opening the original serves only to learn its type and tell the errors apart; nothing is
    // written through this object.
    int type = Exiv2::ImageType::none;
    bool opened = false;
    if (QFileInfo(path).isFile()) {
        try {
            auto image = Exiv2::ImageFactory::open(nativePath(path));
            type = image->imageType();
            opened = true;
        } catch (const std::exception&) {
        }
    }
    if (!opened) {
        // An image that can be shown but whose metadata cannot be rewritten here.
        if (QFileInfo(path).isFile() && (isHeif(path) || QImageReader(path).canRead())) throw EXIFError::cannotWrite();
        throw EXIFError::cannotOpen(path);
    }
    if (type == Exiv2::ImageType::none) throw EXIFError::unsupportedType();
    // IPTC must be writable because the check after the write compares IPTC datasets. XMP is
    // optional and is just left out where the format cannot take it.
    if (!canWrite(type, Exiv2::mdIptc)) throw EXIFError::cannotWrite();

    const QFileInfo original(path);
    // The copy lies in the same folder so that the final rename stays on one file system and
    // replaces the original in one step. The fresh UUID avoids clashes, and the suffix is kept for
    // decoders that go by it: photo.jpg gives a hidden name ending in ".tmp.jpg".
    const QString temp = original.absolutePath() + QStringLiteral("/.") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp.") +
                         original.suffix();
    auto discard = [&] { QFile::remove(temp); };

    if (!QFile::copy(path, temp)) {
        // A copy that broke off may have left a partial file behind.
        discard();
        throw EXIFError::cannotWrite();
    }
    try {
        auto image = Exiv2::ImageFactory::open(nativePath(temp));
        image->readMetadata();
        setKeywords(*image, cleaned, canWrite(type, Exiv2::mdXmp));
        image->writeMetadata();
    } catch (const std::exception&) {
        discard();
        throw EXIFError::cannotWrite();
    }

    // The copy must hold exactly the keywords asked for (as IPTC holds them) and still the same
    // pictures.
    QStringList stored;
    // The expected list goes through the same cut as the written one; comparing whole keywords
    // would reject every write with one above 64 bytes. Order and number must agree as well.
    for (const QString& keyword : cleaned) stored.append(QString::fromUtf8(iptcKeyword(keyword)));
    bool sound = false;
    try {
        // If the copy cannot be read back, sound stays false and the write is given up like any
        // other mismatch.
        sound = storedKeywordDatasets(temp) == stored;
    } catch (const std::exception&) {
    }
    if (sound) {
        // Size and number of pictures must be the same in original and copy. Where the decoder can
        // read neither, both sides are empty and equal, and the keyword comparison decides.
        const HeaderFacts before = decoderFacts(path);
        const HeaderFacts after = decoderFacts(temp);
        sound = before.width == after.width && before.height == after.height && imageCount(path) == imageCount(temp);
    }
    if (!sound) {
        discard();
        throw EXIFError::cannotWrite();
    }

    // Up to this call the original has not been touched, so each earlier exit leaves it as it was.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        // The reason is taken before discard, because removing the copy may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        throw FileError(reason);
    }
    // Returns what the file now holds, so the caller sees the keywords as a later read would give
    // them.
    return read(path);
}

}  // namespace EXIFManager
