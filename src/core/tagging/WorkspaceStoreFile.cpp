/*
 * Provides the path, folder, UUID and write rules shared by the stores that keep files in a
 * workspace's hidden folder. Folder checks combine the workspace gate with a test on resolved
 * paths, so a link leading outside the root is refused. Writing preserves a file it cannot
 * understand by having it moved aside first, and never creates the folder itself.
 */
#include "tagging/WorkspaceStoreFile.h"

#include "foundation/AtomicFile.h"
#include "foundation/Shortcuts.h"
#include "foundation/WorkspaceGate.h"

#include <QDir>
#include <QFileInfo>

namespace WorkspaceStoreFile {

QString hiddenPath(const QString& root, const QString& name)
{
    return QDir(root).filePath(QStringLiteral(".plivet/") + name);
}

bool hiddenFolderInsideRoot(const QString& root)
{
    // canonicalFilePath() resolves symbolic links and returns an empty string for a path that does
    // not exist, so a missing folder fails the test below.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(QDir(root).filePath(QStringLiteral(".plivet"))).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty()) return false;
    // The added slash stops a sibling from matching: with root /a/work, a folder resolving to
    // /a/work2/x would pass a bare prefix test.
    return canonicalFolder.startsWith(canonicalRoot + QLatin1Char('/'));
}

bool hiddenFolderWritable(const QString& root) { return WorkspaceGate::shared().mayWrite(root) && hiddenFolderInsideRoot(root); }

bool makeHiddenFolder(const QString& root)
{
    if (!WorkspaceGate::shared().mayWrite(root)) return false;
    // The result of mkpath is not needed: the check that follows fails if the folder is missing or
    // resolves outside the root.
    QDir().mkpath(QDir(root).filePath(QStringLiteral(".plivet")));
    return hiddenFolderInsideRoot(root);
}

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

}  // namespace

// Accepts only the plain 36-character form, with hyphens closing the groups of 8, 4, 4 and 4
// digits. QUuid::fromString() alone would also take braces and reports bad text as a null id, not
// as a failure.
std::optional<QUuid> parseUuid(const QString& text)
{
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != QLatin1Char('-') : !isHexDigit(c)) return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

bool writeKeepingUnreadable(const QString& path, const QByteArray& bytes,
                            const std::function<bool(const QByteArray&)>& decodes, qint64 maxBytes)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) return false;
    if (QFileInfo::exists(path)) {
        const auto existing = AtomicFile::read(path, maxBytes);
        // A file that cannot be read within maxBytes, or that the caller's decoder rejects, is set
        // aside before the write. Past this test the read has succeeded, so comparing its bytes is
        // valid; the comparison skips the write only while the shortcut is on.
        if (!existing || !decodes(*existing)) AtomicFile::moveAside(path);
        else if (Shortcuts::on(Shortcuts::unchangedWrites) && *existing == bytes) return true;
    }
    return AtomicFile::write(path, bytes, nullptr, /*createFolder=*/false);
}

}  // namespace WorkspaceStoreFile
