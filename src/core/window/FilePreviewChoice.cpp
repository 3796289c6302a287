/*
 * Picks one presentation for a stored file through a chain of tests with early returns, so their
 * order decides when a file would pass several. It also normalises the paths that previews
 * compare.
 */
#include "window/FilePreviewChoice.h"

#include "tagging/AutoTagger.h"
#include "vault/VaultFile.h"

#include <QDir>

namespace FilePreviewChoice {

QString currentPath(const QString& path)
{
    // An empty path stays empty; made absolute, it would become the current folder.
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

bool isPictureCandidate(const VaultFile& file)
{
    return AutoTagger::isImage(file.physicalURL);
}

Presentation choose(const VaultFile& file, bool hasPicture)
{
    const QString& url = file.physicalURL;
    if (hasPicture && isPictureCandidate(file)) return Presentation::picture;
    if (file.isHTML()) return Presentation::html;
    // The stored path, the file's name and its relative path are each tried, and one match is
    // enough.
    if (AutoTagger::isPlainText(url) || AutoTagger::isPlainTextName(file.filename) || AutoTagger::isPlainTextName(file.filePath))
        return Presentation::text;
    if (AutoTagger::isPDF(url)) return Presentation::pdf;
    if (AutoTagger::isEPUB(url) || AutoTagger::isEpubName(file.filename) || AutoTagger::isEpubName(file.filePath))
        return Presentation::epub;
    if (AutoTagger::isIWork(url)) return Presentation::iwork;
    if (AutoTagger::isOffice(url)) return Presentation::document;
    return Presentation::unknownText;
}

}  // namespace FilePreviewChoice
