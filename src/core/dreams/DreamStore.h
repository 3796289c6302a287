#pragma once

#include "dreams/DreamConfig.h"
#include "dreams/DreamRecord.h"
#include "dreams/DreamStateFile.h"

#include <QList>
#include <QString>

// The three dream files in the workspace's hidden folder: ".plivet/dreams.json",
// ".plivet/dream-config.json" and ".plivet/dream-state.json", pretty-printed with sorted keys and
// written atomically. Writes create the folder first and fail silently; in a folder the workspace
// gate keeps closed they write nothing; a file already there that
// does not decode is moved aside (".bak" with a time stamp) rather than replaced. Reads never
// fail: a missing, unreadable or undecodable file gives the empty list or the defaults.
namespace DreamStore {

QString dreamsPath(const QString& root);
QString configPath(const QString& root);
QString statePath(const QString& root);

// The first 16 dreams, in list order, in a box of version 1.
void saveDreams(const QList<DreamRecord>& dreams, const QString& root);
void saveState(const DreamStateFile& state, const QString& root);
void saveConfig(const DreamConfig& config, const QString& root);

// The dreams in stored order, from a box or a bare array; records that do not decode are left
// out, and a dreams file read in part or not at all is reported (FileDamageReports).
QList<DreamRecord> loadDreams(const QString& root);
// The stored settings with the threshold and interval clamped, else the defaults as a whole.
DreamConfig loadConfig(const QString& root);
DreamStateFile loadState(const QString& root);

}  // namespace DreamStore
