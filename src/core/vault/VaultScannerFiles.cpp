// The file functions the scan shares with the ingest, the duplicate collapse and the imports.
#include "vault/VaultScanner.h"

#include "foundation/Sha256.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "tagging/Tag.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace VaultScanner {

namespace {

// Every member below `folder` that is not hidden, links not entered.
void collectMembers(const QString& folder, QList<QFileInfo>& out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        out.append(entry);
        if (entry.isDir() && !entry.isSymLink()) collectMembers(entry.filePath(), out);
    }
}

std::optional<QString> sha256Directory(const QString& folder)
{
    const QFileInfo info(folder);
    Sha256 hasher;
    if (!info.isReadable() || !info.isExecutable()) {
        hasher.update(info.absoluteFilePath().toUtf8());
        return hasher.finalizeHex();
    }
    hasher.update(VaultPaths::lastPathComponent(folder).toUtf8());
    QList<QFileInfo> members;
    collectMembers(folder, members);
    std::sort(members.begin(), members.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return Text::compareCodePoints(a.filePath(), b.filePath()) < 0;
    });
    for (const QFileInfo& member : std::as_const(members)) {
        // A link is not a regular file: it adds nothing, and nothing is read through it.
        if (member.isSymLink() || !member.isFile()) continue;
        hasher.update(relativePath(folder, member.filePath()).toUtf8());
        hasher.updateFromFile(member.filePath());
    }
    return hasher.finalizeHex();
}

const QSet<QString>& packageExtensions()
{
    static const QSet<QString> set{QStringLiteral("pages"), QStringLiteral("numbers"), QStringLiteral("key"),
                                   QStringLiteral("rtfd"),  QStringLiteral("bundle"),  QStringLiteral("app")};
    return set;
}

}  // namespace

std::optional<QString> sha256File(const QString& path)
{
    if (QFileInfo(path).isDir()) return sha256Directory(path);
    return Sha256::fileHex(path);
}

QString hexDigitsLowered(const QString& text)
{
    // Stored digests are mostly written so already: then the text is shared, not copied.
    const auto lowerHex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); };
    if (std::all_of(text.cbegin(), text.cend(), lowerHex)) return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')) out.append(c);
        else if (u >= u'A' && u <= u'F') out.append(QChar(u + (u'a' - u'A')));
    }
    return out;
}

bool hashesMatch(const QString& a, const QString& b)
{
    const QString x = hexDigitsLowered(a);
    const QString y = hexDigitsLowered(b);
    if (x.isEmpty() || y.isEmpty()) return false;
    if (x == y) return true;
    const qsizetype n = std::min(x.size(), y.size());
    if (n < 8) return false;
    return QStringView(x).left(n) == QStringView(y).left(n);
}

QString relativePath(const QString& root, const QString& file)
{
    const QString base = QDir::cleanPath(root);
    const QString path = QDir::cleanPath(file);
    QString rel = path;
    // A prefix only counts at a folder boundary: "/ws2/x" does not lie in "/ws".
    if (base == QLatin1String("/") || path == base || path.startsWith(base + u'/')) {
        rel = path.mid(base == QLatin1String("/") ? 0 : base.size());
        qsizetype b = 0;
        qsizetype e = rel.size();
        while (b < e && rel[b] == u'/') ++b;
        while (e > b && rel[e - 1] == u'/') --e;
        rel = rel.mid(b, e - b);
    }
    return VaultPaths::storedAssetRelative(rel);
}

QMap<QString, QString> tagLanguages(const QStringList& tags, const std::optional<QString>& docLang)
{
    QMap<QString, QString> out;
    for (const QString& tag : tags) {
        if (tag.isEmpty()) continue;
        if (docLang) {
            out.insert(tag, *docLang);
            continue;
        }
        const QString text = Text::trimmedWhitespaceAndNewlines(tag.left(4000));
        const std::optional<QString> lang = text.isEmpty() ? std::nullopt : Tag::detectLanguage(text);
        out.insert(tag, lang.value_or(QStringLiteral("und")));
    }
    return out;
}

bool takesKeywords(const QString& path)
{
    static const QSet<QString> extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
                                          QStringLiteral("tiff"), QStringLiteral("webp")};
    return extensions.contains(AutoTagger::pathExtension(path));
}

namespace {

// The mode a stored file or package should have (the owner may read it, and enter a folder),
// when that is not the one it has; none too for a link, which is never followed.
std::optional<mode_t> wantedMode(mode_t mode)
{
    if (S_ISLNK(mode)) return std::nullopt;
    const mode_t current = mode & 07777;
    const mode_t wanted = current | (S_ISDIR(mode) ? mode_t(0700) : mode_t(0600));
    if (wanted == current) return std::nullopt;
    return wanted;
}

std::optional<mode_t> wantedMode(const QByteArray& native)
{
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return std::nullopt;
    return wantedMode(st.st_mode);
}

}  // namespace

void prepareOpenableCopy(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (const std::optional<mode_t> wanted = wantedMode(native)) (void)::chmod(native.constData(), *wanted);
    // Files downloaded on this system carry no quarantine mark to remove.
}

bool isOpenableCopy(const QString& path) { return !wantedMode(QFile::encodeName(path)); }

bool isOpenableCopy(bool found, bool link, quint32 mode) { return !found || link || !wantedMode(mode_t(mode)); }

bool isFinderCopyName(const QString& name)
{
    const QString stem = VaultPaths::deletingPathExtension(name);
    if (!stem.endsWith(u')')) return false;
    qsizetype i = stem.size() - 2;
    const qsizetype digitsEnd = i;
    while (i >= 0 && stem[i].isDigit()) --i;
    if (i == digitsEnd) return false;  // no digit
    return i >= 1 && stem[i] == u'(' && stem[i - 1] == u' ';
}

bool isPackage(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && packageExtensions().contains(VaultPaths::pathExtension(path).toLower());
}

}  // namespace VaultScanner
