#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

// Whether this program may create or change anything in a workspace folder. A folder that holds
// the user's own things and is not a workspace yet is left exactly as it is, not even ".plivet"
// is made in it, until the user agrees to have it organised. Every writer into a workspace (the
// store, the dreams, the chat, the lexicon, the labels, the references, the caches) asks here
// before it creates a folder or writes a file under the root.
//
// The answer is read from the folder each time: the layout made after a "yes" gives it its
// ".plivet", which makes it a workspace for every later run. A "no" is not recorded anywhere, so
// a declined folder stays closed for every scan, rescan and restart until the user agrees.
// Thread-safe.
class WorkspaceGate {
public:
    // The one gate of the process.
    static WorkspaceGate& shared();

    // The top-level entries that are the workspace's own: "vault", "label", "workplace", "dreams",
    // "summaries", "research", "conversations", ".plivet".
    static const QSet<QString>& ownTopLevelNames();
    // Whether the folder waits for the user's agreement before anything is done in it: it exists,
    // has no ".plivet" folder, and holds something (not hidden) besides the workspace's own
    // top-level entries.
    static bool holdsUnorganisedFiles(const QString& folder);

    // True unless the folder holds unorganised files and the user has not agreed to it in this
    // run. A folder that does not exist yet, or holds nothing of the user's, may be laid out.
    bool mayWrite(const QString& folder) const;
    // The user agreed to have the folder organised; holds until the process ends.
    void agree(const QString& folder);

private:
    static QString key(const QString& folder);

    mutable QMutex m_mutex;
    QSet<QString> m_agreed;
};
