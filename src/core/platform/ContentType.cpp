/*
 * Finds the content type of a file or a MIME name: the shared MIME database names the type, and a
 * static table, applied to that type and its ancestors, turns it into an identifier and a
 * conformance list. File questions go through a cache of the asking thread, then a callback that
 * may know earlier answers, and last to the sniffing itself, which also looks inside plain zip
 * files. The cache exists only while an owning scope object lives on that thread; without one,
 * each question is sniffed anew. MIME-name questions keep a separate memo.
 */
#include "platform/ContentType.h"

#include "foundation/Shortcuts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Parents have to be written out in full, because addRow does not look up the rows of the parents:
// Markdown lists public.plain-text and also public.text and public.data.
struct Row {
    const char* mime;
    const char* identifier;
    const char* parents;  // identifiers it conforms to, blank-separated
};

// MIME types of the shared database and the identifiers the file-kind questions know them by.
// Types not listed get a dynamic identifier and conform through their MIME ancestors.
constexpr Row kRows[] = {
    {"application/octet-stream", "public.data", ""},
    {"inode/directory", "public.folder", "public.directory public.item"},
    {"application/pdf", "com.adobe.pdf", "public.composite-content public.data"},
    {"text/plain", "public.plain-text", "public.text public.data"},
    {"text/html", "public.html", "public.text public.data"},
    {"application/xml", "public.xml", "public.text public.data"},
    {"application/xhtml+xml", "public.xhtml", "public.xml public.text public.data"},
    {"text/csv", "public.comma-separated-values-text", "public.delimited-values-text public.text public.data"},
    {"text/tab-separated-values", "public.tab-separated-values-text", "public.delimited-values-text public.text public.data"},
    {"text/markdown", "net.daringfireball.markdown", "public.plain-text public.text public.data"},
    {"application/json", "public.json", "public.text public.data"},
    {"application/x-yaml", "public.yaml", "public.text public.data"},
    {"application/rtf", "public.rtf", "public.text public.data"},
    {"application/zip", "public.zip-archive", "public.archive public.data"},
    {"application/epub+zip", "org.idpf.epub.zip", "public.zip-archive public.composite-content public.data"},
    {"application/vnd.apple.pages", "com.apple.iwork.pages.sffpages", "public.composite-content public.data"},
    {"application/vnd.apple.numbers", "com.apple.iwork.numbers.sffnumbers", "public.spreadsheet public.data"},
    {"application/vnd.apple.keynote", "com.apple.iwork.keynote.sffkey", "public.presentation public.data"},
    {"application/msword", "com.microsoft.word.doc", "public.composite-content public.data"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "org.openxmlformats.wordprocessingml.document", "public.composite-content public.zip-archive public.data"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template",
     "org.openxmlformats.wordprocessingml.template", "public.composite-content public.zip-archive public.data"},
    {"application/vnd.ms-excel", "com.microsoft.excel.xls", "public.spreadsheet public.data"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "org.openxmlformats.spreadsheetml.sheet",
     "public.spreadsheet public.zip-archive public.data"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template", "org.openxmlformats.spreadsheetml.template",
     "public.spreadsheet public.zip-archive public.data"},
    {"application/vnd.ms-powerpoint", "com.microsoft.powerpoint.ppt", "public.presentation public.data"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     "org.openxmlformats.presentationml.presentation", "public.presentation public.zip-archive public.data"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow",
     "org.openxmlformats.presentationml.slideshow", "public.presentation public.zip-archive public.data"},
    {"application/vnd.openxmlformats-officedocument.presentationml.template",
     "org.openxmlformats.presentationml.template", "public.presentation public.zip-archive public.data"},
    {"application/vnd.oasis.opendocument.text", "org.oasis-open.opendocument.text", "public.composite-content public.data"},
    {"application/vnd.oasis.opendocument.spreadsheet", "org.oasis-open.opendocument.spreadsheet", "public.spreadsheet public.data"},
    {"application/vnd.oasis.opendocument.presentation", "org.oasis-open.opendocument.presentation",
     "public.presentation public.data"},
    {"image/jpeg", "public.jpeg", "public.image public.data"},
    {"image/png", "public.png", "public.image public.data"},
    {"image/gif", "com.compuserve.gif", "public.image public.data"},
    {"image/tiff", "public.tiff", "public.image public.data"},
    {"image/bmp", "com.microsoft.bmp", "public.image public.data"},
    {"image/webp", "org.webmproject.webp", "public.image public.data"},
    {"image/heif", "public.heif", "public.image public.data"},
    {"image/svg+xml", "public.svg-image", "public.image public.data"},
    {"image/x-dcraw", "public.camera-raw-image", "public.image public.data"},
};

// The pointers stay valid because kRows has static storage. The map is built once, at the first
// call, and only read afterwards, so threads can share it. Were a MIME name listed twice, the
// later row would win.
const QHash<QString, const Row*>& rowsByMime()
{
    static const QHash<QString, const Row*> map = [] {
        QHash<QString, const Row*> m;
        for (const Row& r : kRows) m.insert(QString::fromLatin1(r.mime), &r);
        return m;
    }();
    return map;
}

// Keeps the first position of a repeated entry, so the order in which callers add identifiers is
// the order of the list.
void addUnique(QStringList& list, const QString& s)
{
    if (!list.contains(s)) list.append(s);
}

// Puts the row's own identifier before its parents. The PDF row appends com.adobe.pdf,
// public.composite-content and public.data; an empty parents string, as for
// application/octet-stream, adds nothing more.
void addRow(QStringList& conformance, const Row& row)
{
    addUnique(conformance, QString::fromLatin1(row.identifier));
    for (const QString& p : QString::fromLatin1(row.parents).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        addUnique(conformance, p);
}

// The document kind of a zip file by its members, or an empty string: an EPUB book names its
// type in a first member "mimetype", an Office Open XML document lists "[Content_Types].xml"
// beside its part folder. Only member names (and that one short member) are read, and only the
// first few hundred entries.
QString zipDocumentMime(const QString& path)
{
    // The deleter frees the reader on every return below, early ones included.
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    if (!a) return {};
    archive_read_support_format_zip(a.get());
    const QByteArray native = QFile::encodeName(path);
    if (archive_read_open_filename(a.get(), native.constData(), 64 * 1024) != ARCHIVE_OK) return {};
    bool contentTypes = false;
    QString kind;
    archive_entry* entry = nullptr;
    // Besides the limit of 512 entries, any status other than ARCHIVE_OK ends the loop, so the end
    // of the archive and a damaged header both lead to the empty answer unless a kind was returned
    // before.
    for (int i = 0; i < 512 && archive_read_next_header(a.get(), &entry) == ARCHIVE_OK; ++i) {
        const char* raw = archive_entry_pathname(entry);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // Only the first entry counts. The expected text has 20 characters, so 64 bytes leave room
        // for a trailing newline, which trimmed() drops; a read error gives a negative count and
        // the entry is then treated like any other.
        if (i == 0 && name == QLatin1String("mimetype")) {
            char buffer[64];
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n > 0 && QByteArray(buffer, static_cast<qsizetype>(n)).trimmed() == "application/epub+zip")
                return QStringLiteral("application/epub+zip");
        }
        if (name == QLatin1String("[Content_Types].xml")) contentTypes = true;
        // The first part folder met decides the kind, and later ones cannot change it.
        if (kind.isEmpty()) {
            if (name.startsWith(QLatin1String("word/")))
                kind = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
            else if (name.startsWith(QLatin1String("xl/")))
                kind = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
            else if (name.startsWith(QLatin1String("ppt/")))
                kind = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation");
        }
        // Both signs are needed, in either order: with "[Content_Types].xml" at entry 0 and
        // "word/document.xml" at entry 2, the answer comes at entry 2. A zip that merely has a
        // "word/" folder runs on to the empty answer.
        if (contentTypes && !kind.isEmpty()) return kind;
        archive_read_data_skip(a.get());
    }
    return {};
}

}  // namespace

namespace {

using TypeCache = QHash<QString, std::optional<ContentType>>;

// Returns a reference so that the scope can set and clear the pointer. Null means that no cache is
// open on this thread.
TypeCache*& threadCache()
{
    thread_local TypeCache* cache = nullptr;
    return cache;
}

}  // namespace

// A scope opened inside another finds the cache there and does not become its owner, so the end of
// the inner one leaves the outer one's answers in place.
ContentType::CacheScope::CacheScope()
{
    if (!Shortcuts::on(Shortcuts::typeCache) || threadCache()) return;
    threadCache() = new TypeCache;
    m_owner = true;
}

// Must run on the thread that built the scope, since it deletes the calling thread's cache.
// Resetting the pointer makes later questions sniff again instead of reaching freed memory.
ContentType::CacheScope::~CacheScope()
{
    if (!m_owner) return;
    delete threadCache();
    threadCache() = nullptr;
}

namespace {

const ContentType::CacheScope::Earlier*& threadEarlier()
{
    thread_local const ContentType::CacheScope::Earlier* earlier = nullptr;
    return earlier;
}

}  // namespace

// Keeps only the address of the callable, which therefore has to outlive this object. The previous
// pointer is restored at the end, so nested objects must end in reverse order on the same thread.
ContentType::CacheScope::AskingFirst::AskingFirst(const Earlier& earlier) : m_before(threadEarlier())
{
    threadEarlier() = &earlier;
}

ContentType::CacheScope::AskingFirst::~AskingFirst() { threadEarlier() = m_before; }

// The outer optional tells whether the cache holds the path, the inner one is the remembered
// answer, which may itself be "no type". It neither sniffs nor asks the callback.
std::optional<std::optional<ContentType>> ContentType::CacheScope::held(const QString& path)
{
    const TypeCache* cache = threadCache();
    if (!cache) return std::nullopt;
    const auto found = cache->constFind(path);
    if (found == cache->constEnd()) return std::nullopt;
    return *found;
}

std::optional<ContentType> ContentType::ofFile(const QString& path)
{
    TypeCache* cache = threadCache();
    if (!cache) return sniffed(path);
    const auto found = cache->constFind(path);
    if (found != cache->constEnd()) return *found;
    // Reached only with an open cache. An engaged outer optional counts as an answer even if the
    // inner one is empty. The callback must not end the scope that owns the cache, because the
    // pointer is used again right after it.
    if (const CacheScope::Earlier* earlier = threadEarlier()) {
        if (std::optional<std::optional<ContentType>> known = (*earlier)(path)) {
            cache->insert(path, *known);
            return *known;
        }
    }
    // A missing type is stored too, so a file created after the first question stays without a
    // type until the scope ends.
    std::optional<ContentType> type = sniffed(path);
    cache->insert(path, type);
    return type;
}

std::optional<ContentType> ContentType::sniffed(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return std::nullopt;
    static const QMimeDatabase db;
    QMimeType mime = db.mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    if (!mime.isValid()) return std::nullopt;
    if (mime.name() == QLatin1String("application/zip") && info.isFile()) {
        const QString document = zipDocumentMime(path);
        if (!document.isEmpty()) {
            // If the database does not know the refined name, the plain zip type is kept.
            const QMimeType refined = db.mimeTypeForName(document);
            if (refined.isValid()) mime = refined;
        }
    }
    return fromMime(mime);
}

// Unknown names are remembered as well, and the memo lasts as long as the thread, independent of
// any cache scope.
std::optional<ContentType> ContentType::forMimeType(const QString& mimeName)
{
    // The database takes one lock for every question, which threads asking at once queue on; the
    // names asked for are few.
    thread_local QHash<QString, std::optional<ContentType>> told;
    if (const auto at = told.constFind(mimeName); at != told.constEnd()) return *at;
    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(mimeName);
    std::optional<ContentType> type = mime.isValid() ? std::optional<ContentType>(fromMime(mime)) : std::nullopt;
    told.insert(mimeName, type);
    return type;
}

bool ContentType::isDeclared(const QString& identifier)
{
    for (const Row& r : kRows)
        if (identifier == QLatin1String(r.identifier)) return true;
    return false;
}

ContentType ContentType::fromMime(const QMimeType& mime)
{
    ContentType type;
    type.m_mimeName = mime.name();
    const auto& rows = rowsByMime();
    const Row* own = rows.value(type.m_mimeName);
    // A type without a row, say image/x-example, becomes "dyn.image/x-example".
    type.m_identifier = own ? QString::fromLatin1(own->identifier) : QStringLiteral("dyn.") + type.m_mimeName;
    addUnique(type.m_conformance, type.m_identifier);
    // The type itself comes before its ancestors, so its own row sets the start of the list.
    // Markdown's row already gives public.plain-text, public.text and public.data, and a
    // text/plain ancestor then adds nothing new.
    QStringList lineage{type.m_mimeName};
    lineage += mime.allAncestors();
    for (const QString& name : lineage) {
        if (const Row* row = rows.value(name)) addRow(type.m_conformance, *row);
        // The name prefix lets an image or text type without a row still conform to the general
        // kind.
        if (name.startsWith(QLatin1String("image/"))) addUnique(type.m_conformance, image);
        if (name.startsWith(QLatin1String("text/"))) addUnique(type.m_conformance, QStringLiteral("public.text"));
    }
    return type;
}
