// Writing the unread dream into the workspace's "dreams" folder.
#include "dreams/DreamEngine.h"

#include "dreams/DreamWeaver.h"
#include "foundation/AtomicFile.h"
#include "foundation/WorkspaceGate.h"
#include "l10n/L10n.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// The folder with its parents; the file system's reason when it cannot be made.
std::optional<QString> makeFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (QFileInfo(folder).isDir()) return std::nullopt;
    const QString reason = error ? QString::fromStdString(error.message()) : QStringLiteral("Not a directory");
    return QStringLiteral("Cannot create folder %1: %2").arg(folder, reason);
}

}  // namespace

void DreamEngine::archiveLatest()
{
    if (!m_latest) return;
    setLastError(std::nullopt);
    // No "dreams" folder in a folder the user has not agreed to: the dream stays unread.
    if (!WorkspaceGate::shared().mayWrite(m_root)) return;
    const QString folder = QDir(m_root).filePath(QStringLiteral("dreams"));
    if (const auto failure = makeFolder(folder)) {
        setLastError(*failure);
        return;
    }
    const AppLanguage lang = m_context.ui();
    const QString name = DreamWeaver::filename(m_latest->dreamTitle, lang);
    const QString path = VaultPaths::uniqueURL(folder, name, *m_context.clock);
    QString error;
    if (!AtomicFile::write(path, DreamWeaver::markdown(*m_latest, lang, lang).toUtf8(), &error, false)) {
        setLastError(error);
        return;
    }
    popLatest();
    setLastMessage(L10n::t(QStringLiteral("msg.archived"), {VaultPaths::lastPathComponent(path)}, lang));
}
