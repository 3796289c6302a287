/*
 * Answers what kind of file a path names and which strings may become tags. Most kind tests look
 * the lower-cased extension up in a set and consult ContentType only when that does not settle the
 * matter; isZIP reads the leading bytes instead. Tag strings flow through uniqued, which gets a
 * verdict per string from trimming, length, isRejected and the stopwords, then drops repeats.
 * Verdicts are remembered in per-thread tables while the tagResolution shortcut is on, which works
 * because they depend on the text alone.
 */
#include "tagging/AutoTagger.h"

#include "foundation/AtomicFile.h"
#include "foundation/IcuRegex.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "platform/ContentType.h"

#include <QChar>
#include <QFile>
#include <QHash>

#include <initializer_list>
#include <utility>

namespace AutoTagger {

namespace {

// Decodes as Latin-1, so the lists passed in must stay within that range; the extensions below are
// plain ASCII.
QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* w : words) set.insert(QString::fromLatin1(w));
    return set;
}

std::optional<ContentType> contentType(const QString& path) { return ContentType::ofFile(path); }

bool anyCodePoint(const QString& s, bool (*test)(char32_t))
{
    // toUcs4 joins surrogate pairs, so digits outside the basic plane are tested as whole
    // characters and not as two halves.
    for (char32_t c : s.toUcs4())
        if (test(c)) return true;
    return false;
}

bool isDecimalDigit(char32_t c) { return QChar::isDigit(c); }

}  // namespace

const QSet<QString>& imageExtensions()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid while the program runs.
    static const QSet<QString> set = setOf({"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "tif", "tiff", "bmp", "arw",
                                            "nef", "cr2", "cr3", "dng", "raf", "orf", "rw2", "nrw", "pef", "sr2"});
    return set;
}

const QSet<QString>& officeExtensions()
{
    static const QSet<QString> set = setOf({"doc", "docx", "docm", "dot", "dotx", "rtf", "xls", "xlsx", "xlsm", "xlsb",
                                            "xlt", "xltx", "ppt", "pptx", "pptm", "pps", "ppsx", "pot", "potx"});
    return set;
}

const QSet<QString>& iWorkExtensions()
{
    static const QSet<QString> set = setOf({"pages", "numbers", "key"});
    return set;
}

const QSet<QString>& epubExtensions()
{
    static const QSet<QString> set = setOf({"epub"});
    return set;
}

const QSet<QString>& plainTextExtensions()
{
    static const QSet<QString> set = setOf({"txt", "text", "md", "markdown", "csv", "tsv", "json", "html", "htm", "xml",
                                            "log", "yaml", "yml", "toml", "ini", "cfg", "conf"});
    return set;
}

const QSet<QString>& htmlExtensions()
{
    static const QSet<QString> set = setOf({"html", "htm", "xhtml"});
    return set;
}

const QSet<QString>& zipPackageDocumentExtensions()
{
    static const QSet<QString> set =
        setOf({"docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xlsb", "xltx", "xltm", "pptx", "pptm", "ppsx",
               "ppsm", "potx", "potm", "odt", "ods", "odp", "odg", "odf", "epub", "pages", "numbers", "key"});
    return set;
}

// Works on the text of the path alone. "/a/Doc.Pages/" gives "pages", while "/a/.profile",
// "/a/name." and "/a.b/c" all give an empty string.
QString pathExtension(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;  // a folder path may end in "/"
    // Searching back from end - 1 skips the trailing slashes. Without any slash the result is -1
    // and the name starts at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    const qsizetype nameStart = slash + 1;
    // This may find a dot in a parent folder, or none at all; both lie before nameStart and are
    // turned away by the test below.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'), end - 1);
    // A leading dot names a hidden file, not an extension.
    if (dot <= nameStart || dot == end - 1) return {};
    return Text::lowercased(path.mid(dot + 1, end - dot - 1));
}

bool isPDF(const QString& path)
{
    if (pathExtension(path) == QLatin1String("pdf")) return true;
    const auto type = contentType(path);
    return type && type->conformsTo(ContentType::pdf);
}

bool isOffice(const QString& path)
{
    if (officeExtensions().contains(pathExtension(path))) return true;
    const auto type = contentType(path);
    if (!type) return false;
    if (type->conformsTo(ContentType::spreadsheet) || type->conformsTo(ContentType::presentation)) return true;
    // Word-processing types are matched by pieces of their identifier, as in
    // "org.openxmlformats.wordprocessingml.document". The comparison is case-sensitive.
    const QString id = type->identifier();
    return id.contains(QLatin1String("word")) || id.contains(QLatin1String("excel")) ||
           id.contains(QLatin1String("powerpoint")) || id.contains(QLatin1String("openxmlformats"));
}

bool isIWork(const QString& path)
{
    if (iWorkExtensions().contains(pathExtension(path))) return true;
    const auto type = contentType(path);
    return type && type->identifier().startsWith(QLatin1String("com.apple.iwork"));
}

bool isEPUB(const QString& path)
{
    if (epubExtensions().contains(pathExtension(path))) return true;
    const auto type = contentType(path);
    if (!type) return false;
    // The identifier is compared first because that needs no declared type; conformance is asked
    // only once the EPUB type is known to be declared.
    if (type->identifier() == ContentType::epub) return true;
    return ContentType::isDeclared(ContentType::epub) && type->conformsTo(ContentType::epub);
}

bool isEpubName(const QString& name)
{
    return epubExtensions().contains(pathExtension(Text::trimmedWhitespaceAndNewlines(name)));
}

bool isImage(const QString& path)
{
    if (imageExtensions().contains(pathExtension(path))) return true;
    const auto type = contentType(path);
    return type && (type->conformsTo(ContentType::image) || type->conformsTo(ContentType::rawImage));
}

bool isHTML(const QString& path)
{
    // The last component carries the path's extension, so one test covers both.
    if (htmlExtensions().contains(pathExtension(path))) return true;
    const auto type = contentType(path);
    return type && type->conformsTo(ContentType::html);
}

bool isPlainTextName(const QString& nameOrPath)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(nameOrPath);
    if (plainTextExtensions().contains(pathExtension(trimmed))) return true;
    // The suffix test catches names for which pathExtension finds no extension: ".json" counts as
    // a hidden file there, yet ends in ".json" and is accepted here.
    const QString lower = Text::lowercased(trimmed);
    for (const QString& ext : plainTextExtensions())
        if (lower.endsWith(QLatin1Char('.') + ext)) return true;
    return false;
}

bool isPlainText(const QString& path)
{
    if (isPlainTextName(path)) return true;
    const auto type = contentType(path);
    if (!type) return false;
    // These refusals must stay ahead of the accepting tests, so that a type conforming to both RTF
    // and plain text still ends as false.
    if (type->conformsTo(ContentType::rtf) || type->conformsTo(ContentType::pdf)) return false;
    if (type->conformsTo(ContentType::plainText) || type->conformsTo(ContentType::utf8PlainText) ||
        type->conformsTo(ContentType::commaSeparatedText) || type->conformsTo(ContentType::html))
        return true;
    const QString id = type->identifier();
    if (id == ContentType::json || id == ContentType::yaml) return true;
    return id.contains(QLatin1String("markdown"));
}

bool isZIP(const QString& path)
{
    const QString ext = pathExtension(path);
    // Both extension answers come before any disk access: "zip" is accepted unopened, and a "docx"
    // is refused although its bytes would match the signature below.
    if (ext == QLatin1String("zip")) return true;
    if (zipPackageDocumentExtensions().contains(ext)) return false;
    // Opened only when regular: a pipe would wait for a writer.
    QFile file;
    if (!AtomicFile::openRegular(file, path)) return false;
    const QByteArray head = file.read(4);
    file.close();
    // The first signature opens an archive with entries; the second is the end record, which is
    // all an empty archive holds. A file shorter than four bytes equals neither.
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

// Makes spelling variants meet in one key: " Hoja de_Cálculo " becomes "hojadecálculo". Hyphens,
// tabs and other inner characters stay.
QString compactForm(const QString& tag)
{
    QString compact = Text::lowercased(Text::trimmedWhitespaceAndNewlines(tag));
    compact.remove(QLatin1Char(' '));
    compact.remove(QLatin1Char('_'));
    return compact;
}

namespace {

// Runs the rules in turn, and the first that applies decides. Dates and years are matched on the
// trimmed text, because their separators matter; kind words, brands and camera names on the
// compact form, so that spaces and underscores cannot hide them.
bool rejected(const QString& text)
{
    static const IcuRegex yearMonthHan(QStringLiteral("^\\d{4}年\\d{1,2}月$"));
    static const IcuRegex numericDate(QStringLiteral("^\\d{4}[-/.]\\d{1,2}([-/.]\\d{1,2})?$"));
    static const IcuRegex fourDigits(QStringLiteral("^\\d{4}$"));
    // There is no end anchor, so anything may follow the digits: "IMG_1234 copy" is tested as
    // "img1234copy" and matches.
    static const IcuRegex cameraName(QStringLiteral("^(dsc|dscn|img|dcim|mov)[-_]?\\d+"));
    static const IcuRegex hashPrefix(QStringLiteral("^[a-f0-9]{8}"));

    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) return true;
    const QString compact = compactForm(trimmed);
    if (fileKindWords().contains(compact)) return true;
    if (yearMonthHan.contains(trimmed)) return true;
    if (numericDate.contains(trimmed)) return true;
    // ICU's \d takes decimal digits of any script, so the value is computed only for ASCII ones.
    // "2024" is rejected here, while "1989" lies outside the range and goes on to the remaining
    // rules.
    if (fourDigits.contains(trimmed)) {
        // Only ASCII digits have an integer value here; other decimal digits go on.
        bool ascii = true;
        int year = 0;
        for (QChar c : trimmed) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ascii = false;
                break;
            }
            year = year * 10 + (c.unicode() - '0');
        }
        if (ascii && year >= 1990 && year <= 2100) return true;
    }
    for (const QString& brand : cameraBrands())
        if (compact.contains(brand)) return true;
    if (cameraName.contains(compact)) return true;
    // Covers names whose digits do not directly follow the prefix: "img beach 3" becomes
    // "imgbeach3", which cameraName misses.
    if (compact.startsWith(QLatin1String("img")) && anyCodePoint(compact, isDecimalDigit)) return true;
    // Eight hex characters alone may be an ordinary word or number, so an underscore is required
    // too. It is looked for in the trimmed text, since the compact form has lost it:
    // "3fa85f64_report" is rejected, "3fa85f64" is not.
    if (hashPrefix.contains(compact)) return trimmed.contains(QLatin1Char('_'));
    return false;
}

}  // namespace

bool isRejected(const QString& text)
{
    // Asked of the same few tags for every file of a workspace; the answer depends on the text
    // alone.
    if (!Shortcuts::on(Shortcuts::tagResolution)) return rejected(text);
    // One table per thread needs no lock. The key is the text as given, so differently padded
    // spellings take separate entries.
    thread_local QHash<QString, bool> known;
    if (const auto it = known.constFind(text); it != known.constEnd()) return *it;
    const bool answer = rejected(text);
    // Emptying the whole table at 4096 entries bounds its memory; a lost entry is merely worked
    // out again.
    if (known.size() >= 4096) known.clear();
    known.insert(text, answer);
    return answer;
}

namespace {

// What the normaliser makes of one tag on its own: kept or not, and as which text and key.
struct TagVerdict {
    // Stays false on the early return in verdictOf, where the key is left empty as well.
    bool kept = false;
    QString trimmed;
    QString key;  // lower-cased: duplicates are told by it
};

TagVerdict verdictOf(const QString& tag)
{
    TagVerdict v;
    v.trimmed = Text::trimmedWhitespaceAndNewlines(tag);
    // Length is counted in graphemes, so an accented letter or emoji built from several code
    // points counts once. Exactly 32 still passes.
    if (v.trimmed.isEmpty() || Text::graphemeCount(v.trimmed) > 32) return v;
    v.key = Text::lowercased(v.trimmed);
    v.kept = !isRejected(v.trimmed) && !stopwords().contains(v.key);
    return v;
}

// The verdict on a tag depends on its text alone, and a workspace repeats few tags over many files.
TagVerdict knownVerdict(const QString& tag)
{
    thread_local QHash<QString, TagVerdict> known;
    if (const auto it = known.constFind(tag); it != known.constEnd()) return *it;
    TagVerdict v = verdictOf(tag);
    if (known.size() >= 4096) known.clear();
    known.insert(tag, v);
    return v;
}

}  // namespace

// Keeps input order and the trimmed first spelling. With limit 2, "Tokyo", "tokyo ", "the",
// "Paris" gives "Tokyo" and "Paris": the second repeats the key "tokyo" and the third is a
// stopword.
QStringList uniqued(const QStringList& tags, std::optional<int> limit)
{
    const bool remember = Shortcuts::on(Shortcuts::tagResolution);
    QSet<QString> seen;
    QStringList result;
    for (const QString& tag : tags) {
        // This is a copy of the remembered verdict, so the moves below cannot empty the table's
        // entry.
        TagVerdict v = remember ? knownVerdict(tag) : verdictOf(tag);
        if (!v.kept || seen.contains(v.key)) continue;
        seen.insert(std::move(v.key));
        result.append(std::move(v.trimmed));
        // Tested after an append, so a limit is meaningful from 1 upward; ranked passes none when
        // its setting is below 1.
        if (limit && result.size() >= *limit) break;
    }
    return result;
}

bool containsCjkJunkParticle(const QString& text)
{
    static const QString particles = QStringLiteral("的着了们这那啊呀吧吗呢嘛");
    bool han = false;
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            han = true;
            break;
        }
    // The particles all lie in the range tested above, so a text without such a character needs no
    // further search.
    if (!han) return false;
    // Two ordinary nouns that contain 的. Only the whole text is exempt; a longer text containing
    // either one goes on to the particle test.
    if (text == QStringLiteral("目的") || text == QStringLiteral("标的")) return false;
    for (QChar c : text)
        if (particles.contains(c)) return true;
    return false;
}

// Text wins over tags. With blank text, tags "a" and "b" give "标签：a、b"; with neither, the result
// is empty.
QString markdownBody(const QString& /*stem*/, const QStringList& tags, const QString& extractedText)
{
    const QString body = Text::trimmedWhitespaceAndNewlines(extractedText);
    if (!body.isEmpty()) return body;
    if (tags.isEmpty()) return {};
    return QStringLiteral("标签：") + tags.join(QStringLiteral("、"));
}

}  // namespace AutoTagger
