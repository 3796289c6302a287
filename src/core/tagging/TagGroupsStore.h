#pragma once

#include "tagging/TagGroup.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The tag groups of the open workspace, kept in ".plivet/tag_groups.json" (compact JSON). The
// vault store binds it after every scan and reads `groups` whenever it sets a file's tags; the
// rules sheet assigns the kept groups and saves. Main thread only, synchronous file access.
class TagGroupsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<TagGroup> groups READ groups WRITE setGroups NOTIFY groupsChanged)

public:
    static TagGroupsStore& shared();
    // Unbound, not loaded, no groups.
    explicit TagGroupsStore(QObject* parent = nullptr);

    QList<TagGroup> groups() const { return m_groups; }
    // Replaces the list in memory; writes nothing.
    void setGroups(const QList<TagGroup>& groups);

    // Binding to the root already bound does nothing (the file is not read again); another root
    // is bound and its file loaded at once. A missing or unreadable file gives no groups.
    void bind(const QString& root);
    // Writes the list, once a load has completed for a bound root. The hidden folder is not
    // created; failures are ignored and leave the list in memory as it is.
    void save();

    // root + "/.plivet/tag_groups.json".
    static QString filePath(const QString& root);

Q_SIGNALS:
    void groupsChanged();

private:
    void load();
    bool hasRoot() const { return m_root && !m_root->isEmpty(); }

    QList<TagGroup> m_groups;
    std::optional<QString> m_root;
    bool m_loaded = false;
};
