#pragma once

#include "vault/VaultFile.h"

#include <QList>
#include <QStringList>

#include <functional>

// What the chat reads of the main window when it asks a question, filled by the window's state
// (ContentViewState::chatContext()): each call reads the state as it is at that moment.
struct ChatContext {
    std::function<QStringList()> selectedTagNames;
    std::function<QList<VaultFile>()> visibleFiles;
    std::function<QList<VaultFile>()> compareFiles;
    std::function<QList<VaultFile>()> focusFilesForAsk;
    // Empties the set of files marked for comparison.
    std::function<void()> clearCompare;
};
