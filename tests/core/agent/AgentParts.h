#pragma once

#include "agent/AgentAction.h"
#include "vault/FolderOpener.h"

#include <QStringList>

// The folder opener of a desktop: the test only records what would have opened.
struct RecordingFolders : FolderOpener {
    QStringList opened;
    void openFolder(const QString& path) override { opened.append(path); }
};

inline AgentAction makeAction(AgentActionKind kind, const QString& title, const QString& body = {},
                              const QString& target = {})
{
    AgentAction a;
    a.kind = kind;
    a.title = title;
    a.body = body;
    a.target = target;
    return a;
}
