#pragma once

#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QString>

#include <optional>

// What the main window asks of the dream engine, and nothing more: it points the engine at the
// open workspace, asks for automatic and requested weaves, and pops the unread dream. The
// application binds the real engine (WindowDreamsAdapter); tests pass a stand-in. Main thread.
class WindowDreams {
public:
    // The unread dream, as far as the window looks at it.
    struct Latest {
        QString id;
        QString title;
        bool operator==(const Latest&) const = default;
    };

    virtual ~WindowDreams() = default;

    virtual std::optional<Latest> latest() const = 0;
    // Marks the unread dream read; the next unread one becomes the latest.
    virtual void popLatest() = 0;
    // A weave on the user's request; returns at once, the engine reports its own failures.
    virtual void weaveManually(const QList<TagStat>& tags, const QList<VaultFile>& files) = 0;
    // A weave if the engine's automatic triggers allow one.
    virtual void maybeAutoWeave(const QList<TagStat>& tags, const QList<VaultFile>& files) = 0;
    // The workspace whose hidden folder holds the dream files; reload() reads them again.
    virtual void setRoot(const QString& root) = 0;
    virtual void reload() = 0;
};
