#pragma once

#include "vault/TagStat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the main window hands the tag canvas.
struct TagCanvasInputs {
    QList<TagStat> tags;           // all tags of the workspace, in the vault's order
    QStringList selectedNames;     // names of the tags selected in the window
    QList<TagStat> selectedTags;   // those tags
    std::optional<QString> latestDreamTitle;
    bool isBursting = false;       // the dream-burst reveal is playing
    std::optional<QString> burstTitle;
};
