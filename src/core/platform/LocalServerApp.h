#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The local model server's program on this machine: where it is looked for, whether it is
// there, starting it, and the vendor's page to get it from.
namespace LocalServerApp {

// "/usr/local/bin/ollama", "/usr/bin/ollama", then "~/.local/bin/ollama", in that order.
QStringList candidatePaths();
// The first of `candidates` that is an executable regular file (a link to one counts).
std::optional<QString> installedPath(const QStringList& candidates = candidatePaths());
bool isInstalled(const QStringList& candidates = candidatePaths());

// Starts the installed program with the one argument "serve" in a session of its own, its
// standard streams on /dev/null, without a shell; it outlives this process. False when no
// program is installed or it could not be started.
bool launch(const QStringList& candidates = candidatePaths());

// The vendor's download page (https).
QUrl downloadPage();

}  // namespace LocalServerApp
