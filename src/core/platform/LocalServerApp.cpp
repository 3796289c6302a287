/*
 * Looks for the model server's program in a fixed list of places and starts it detached. The first
 * usable candidate wins, and launch and isInstalled both go through installedPath, so they apply
 * the same test.
 */
#include "platform/LocalServerApp.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace LocalServerApp {

QStringList candidatePaths()
{
    return {QStringLiteral("/usr/local/bin/ollama"), QStringLiteral("/usr/bin/ollama"),
            QDir::homePath() + QStringLiteral("/.local/bin/ollama")};
}

std::optional<QString> installedPath(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        // Both tests follow symbolic links, so a dangling link is passed over.
        if (info.isFile() && info.isExecutable()) return path;
    }
    return std::nullopt;
}

bool isInstalled(const QStringList& candidates) { return installedPath(candidates).has_value(); }

bool launch(const QStringList& candidates)
{
    const auto path = installedPath(candidates);
    if (!path) return false;
    // Detached start: the intermediate child calls setsid(), so the server leaves our session
    // and survives the application.
    QProcess process;
    process.setProgram(*path);
    process.setArguments({QStringLiteral("serve")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Keeps the server from holding on to whatever directory the application was started in.
    process.setWorkingDirectory(QDir::homePath());
    // True means the process was started, not that the server already answers requests.
    return process.startDetached();
}

QUrl downloadPage() { return QUrl(QStringLiteral("https://ollama.com/download")); }

}  // namespace LocalServerApp
