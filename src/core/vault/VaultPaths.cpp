/*
 * Turns names and stored paths of uncertain form into safe file names, workspace-relative paths
 * and absolute locations. Stored text is first reduced by storedAssetRelative; join then puts the
 * result under a root, and workspaceLocation puts it under a fixed display text. New files go
 * through sanitizeFilename before a hash prefix or a counter is added. The splitting helpers work
 * on text alone, so the same input gives the same parts whether or not the file exists.
 */
#include "vault/VaultPaths.h"

#include "foundation/Text.h"
#include "foundation/WorkspaceGate.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace VaultPaths {

namespace {

// Fixed text: a workspace opened elsewhere is still shown under this location.
const QString kDisplayRoot = QStringLiteral("~/Documents/PlivetWorkspace");

bool isUnsafeNameChar(char16_t c)
{
    switch (c) {
    case u'/': case u'\\': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

// Replaces every unsafe character and every line break (CR LF counting as one) by "_"; with
// `spaces`, U+0020 as well. Works on code units so that no combining mark can shield a slash.
QString replaceUnsafe(const QString& s, bool spaces)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // Skipping the line feed as well makes "a\r\nb" into "a_b" and not "a__b".
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            out.append(u'_');
            ++i;
        } else if (isUnsafeNameChar(c) || Text::isNewline(c) || (spaces && c == u' ')) {
            out.append(u'_');
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

// Text made up wholly of these characters comes back empty, which callers test for.
QString trimmedChars(const QString& s, QStringView chars)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && chars.contains(s[b])) ++b;
    while (e > b && chars.contains(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The index of the dot that starts the extension of a last path component, or -1.
qsizetype extensionDot(const QString& name)
{
    // A leading dot starts no extension, so ".profile" has none, while "a.tar.gz" has "gz". A dot
    // at the end gives an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return -1;
    if (dot == name.size() - 1 && dot == 1 && name[0] == u'.') return -1;  // ".."
    return dot;
}

// ".." is dropped, not resolved: "a/../b" gives a and b. This is what keeps join from climbing
// above its root.
QStringList pieces(const QString& path)
{
    QStringList out;
    for (const QString& p : path.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".") || p == QLatin1String("..")) continue;
        out.append(p);
    }
    return out;
}

bool exists(const QString& path)
{
    // A dangling symbolic link counts as taken: writing there would follow it.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString withExtension(const QString& stem, const QString& ext)
{
    return ext.isEmpty() ? stem : stem + u'.' + ext;
}

}  // namespace

QString defaultWorkspaceRoot() { return QDir::homePath() + QStringLiteral("/Documents/PlivetWorkspace"); }

const QSet<QString>& reservedTopLevelFolders() { return WorkspaceGate::ownTopLevelNames(); }

QString lastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/') --end;
    if (end == 1 && path[0] == u'/') return QStringLiteral("/");
    // The search starts at the last character kept, so "a/b/" finds the slash before b and gives
    // "b".
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString pathExtension(const QString& name)
{
    const QString last = lastPathComponent(name);
    const qsizetype dot = extensionDot(last);
    return dot < 0 ? QString() : last.mid(dot + 1);
}

// Folders go as well as the extension: "a/b.txt" gives "b".
QString deletingPathExtension(const QString& name)
{
    const QString last = lastPathComponent(name);
    const qsizetype dot = extensionDot(last);
    return dot < 0 ? last : last.left(dot);
}

QString sanitizeFilename(const QString& name)
{
    QString s = replaceUnsafe(lastPathComponent(name), false);
    // White space goes before dots, so " .env. " becomes "env". A name of dots alone, such as
    // "..", ends up empty and takes the default.
    s = trimmedChars(Text::trimmedWhitespaceAndNewlines(s), u".");
    return s.isEmpty() ? QStringLiteral("untitled.txt") : s;
}

QString uniqueURL(const QString& folder, const QString& filename, const Clock& clock)
{
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString name = sanitizeFilename(filename);
    if (!exists(base + name)) return base + name;
    const QString stem = deletingPathExtension(name);
    const QString ext = pathExtension(name);
    // "report.pdf" becomes "report (1).pdf", then "report (2).pdf"; the counter goes before the
    // extension so that the file type survives.
    for (int i = 1; i <= 9999; ++i) {
        const QString candidate = withExtension(stem + QStringLiteral(" (") + QString::number(i) + u')', ext);
        if (!exists(base + candidate)) return base + candidate;
    }
    const qint64 seconds = clock.now().toSecsSinceEpoch();
    return base + withExtension(stem + u'-' + QString::number(seconds), ext);
}

QString vaultRelative(const QString& contentHash, const QString& originalName, const QDateTime& date,
                      const Clock& clock)
{
    // The month folder depends on the zone: a moment late on 31 March in UTC can already be April
    // in the clock's zone.
    const QDate day = date.toTimeZone(clock.timeZone()).date();
    const QString prefix = VaultScanner::hashPrefix8(contentHash);
    const QString safe = sanitizeFilename(originalName);
    const QString stem = deletingPathExtension(safe);
    const QString ext = pathExtension(safe);
    // A name that carries this prefix already keeps it once: "0a1b2c3d_a.pdf" with the same hash
    // is not prefixed again.
    QString name = (prefix.isEmpty() || stem.startsWith(prefix + u'_')) ? stem : prefix + u'_' + stem;
    name = withExtension(name, ext);
    // All three values go in through one arg call, so a "%1" inside the file name is not taken for
    // a placeholder.
    return QStringLiteral("vault/%1/%2/%3")
        .arg(QString::number(day.year()), QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')), name);
}

QString markdownStem(const QString& filename)
{
    const QString stem = Text::graphemePrefix(deletingPathExtension(filename), 40);
    // Trimming comes last, so a cut that ends on a space leaves no trailing "_". "My report.pdf"
    // gives "My_report"; "__.pdf" gives an empty stem.
    return trimmedChars(replaceUnsafe(stem, true), u"._");
}

// The id keeps notes apart when two files share a stem, and it alone names the note when the stem
// is empty.
QString markdownRelative(qint64 fileId, const QString& filename)
{
    const QString stem = markdownStem(filename);
    const QString id = QString::number(fileId);
    return stem.isEmpty() ? QStringLiteral("workplace/file_%1.md").arg(id)
                          : QStringLiteral("workplace/file_%1_%2.md").arg(id, stem);
}

QString resolveMarkdownRelative(const QString& root, qint64 fileId, const QString& filename,
                                const std::optional<QString>& catalogPath)
{
    if (catalogPath && !catalogPath->isEmpty()) {
        // An empty reduction would name the root itself, which always exists.
        const QString rel = storedAssetRelative(*catalogPath);
        if (!rel.isEmpty() && exists(join(root, rel))) return rel;
    }
    const QString current = markdownRelative(fileId, filename);
    const QString id = QString::number(fileId);
    // The order is the preference: the name with the stem, the name with the id alone, then the
    // hidden folder. When none exists, the first is returned as the place for a new note.
    for (const QString& candidate : {current, QStringLiteral("workplace/file_%1.md").arg(id),
                                     QStringLiteral(".plivet/markdowns/file_%1.md").arg(id)}) {
        if (exists(join(root, candidate))) return candidate;
    }
    return current;
}

namespace {

QString storedAssetRelativeOf(const QString& path)
{
    QString text = path;
    text.replace(u'\\', u'/');
    text = Text::trimmedWhitespace(text);
    if (text.startsWith(QLatin1String("./"))) text = text.mid(2);
    const QStringList parts = pieces(text);

    static const QStringList anchors{QStringLiteral("vault"),  QStringLiteral("files"),
                                     QStringLiteral("workplace"), QStringLiteral("label"),
                                     QStringLiteral("dreams"), QStringLiteral("summaries"),
                                     QStringLiteral(".plivet")};
    // The order of the list decides, not the position in the path: "label/vault/a.pdf" gives
    // "vault/a.pdf". With backslashes already turned, "D:\PlivetWorkspace\vault\2024\03\a.pdf"
    // gives "vault/2024/03/a.pdf".
    for (const QString& anchor : anchors) {
        const qsizetype at = parts.indexOf(anchor);
        if (at >= 0) return parts.mid(at).join(u'/');
    }
    // Catches folders that are not anchors: "/home/PlivetWorkspace/research/a.md" gives
    // "research/a.md". A path that ends at the workspace folder gives empty text.
    const qsizetype ws = parts.indexOf(QStringLiteral("PlivetWorkspace"));
    if (ws >= 0) return parts.mid(ws + 1).join(u'/');
    // An absolute path with no known folder in it keeps just its last component; a relative one
    // keeps all its pieces.
    if (text.startsWith(u'/')) return parts.isEmpty() ? QString() : parts.last();
    return parts.join(u'/');
}

}  // namespace

QString storedAssetRelative(const QString& path)
{
    // A path stored as it should be is handed back itself: many records keep it, and one text is
    // then held for all of them.
    QString out = storedAssetRelativeOf(path);
    return out == path ? path : out;
}

QString join(const QString& root, const QString& relative)
{
    QString rel = storedAssetRelative(relative);
    // Text that reduces to nothing is tried again as written: "PlivetWorkspace" then names a
    // folder below the root, while ".." has no pieces left and gives the root itself.
    if (rel.isEmpty()) {
        rel = relative;
        rel.replace(u'\\', u'/');
        rel = trimmedChars(rel, u"/");
    }
    QString out = root;
    while (out.size() > 1 && out.endsWith(u'/')) out.chop(1);
    for (const QString& piece : pieces(rel)) {
        // A root of "/" keeps its slash above, so adding another here would double it.
        if (!out.endsWith(u'/')) out.append(u'/');
        out.append(piece);
    }
    return out;
}

QString workspaceLocation(const QString& relative)
{
    const QString rel = storedAssetRelative(relative);
    return rel.isEmpty() ? kDisplayRoot : kDisplayRoot + u'/' + rel;
}

}  // namespace VaultPaths
