/*
 * Decides whether a folder may be written to, by combining the agreements kept in memory with a
 * fresh look at the folder. agree records a normalised path, and mayWrite looks that up before it
 * reads the disk.
 */
#include "foundation/WorkspaceGate.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

WorkspaceGate& WorkspaceGate::shared()
{
    static WorkspaceGate gate;
    return gate;
}

const QSet<QString>& WorkspaceGate::ownTopLevelNames()
{
    static const QSet<QString> set{QStringLiteral("vault"),     QStringLiteral("label"),
                                   QStringLiteral("workplace"), QStringLiteral("dreams"),
                                   QStringLiteral("summaries"), QStringLiteral("research"),
                                   QStringLiteral("conversations"), QStringLiteral(".plivet")};
    return set;
}

bool WorkspaceGate::holdsUnorganisedFiles(const QString& folder)
{
    const QDir dir(folder);
    // A missing folder holds nothing, and a ".plivet" folder already marks a workspace; a plain
    // file of that name does not.
    if (!dir.exists() || QFileInfo(dir.filePath(QStringLiteral(".plivet"))).isDir()) return false;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(), [](const QString& name) { return !ownTopLevelNames().contains(name); });
}

bool WorkspaceGate::mayWrite(const QString& folder) const
{
    // No root is no workspace: a relative path would land wherever the process happens to run.
    if (folder.isEmpty()) return false;
    {
        // The lock covers only the set, so a slow directory listing does not hold up other
        // threads.
        const QMutexLocker lock(&m_mutex);
        if (m_agreed.contains(key(folder))) return true;
    }
    return !holdsUnorganisedFiles(folder);
}

void WorkspaceGate::agree(const QString& folder)
{
    const QMutexLocker lock(&m_mutex);
    m_agreed.insert(key(folder));
}

// Makes "/a/b/" and "/a/./b" the same key. Symbolic links are not resolved, so a linked path needs
// its own agreement.
QString WorkspaceGate::key(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }
