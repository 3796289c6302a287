/*
 * Builds the files, notes and fixed moment that the export tests share, with set dates so that
 * expected texts can be written out in full.
 */
#pragma once

#include "assistant/WorkplaceMemory.h"
#include "vault/VaultFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// A stored file under `root` with the name and folder given; the note path follows the id.
inline VaultFile exportFile(qint64 id, const QString& filename, const QString& folder, const QStringList& tags,
                            const QString& root = QStringLiteral("/nowhere"))
{
    // The path relative to the root is what exports show, for example vault/2024/05/report.pdf;
    // the absolute one puts the root before it. Nothing is created on disk.
    const QString relative = folder + QLatin1Char('/') + filename;
    VaultFile f = VaultFile::located(id, root + QLatin1Char('/') + relative, relative,
                                     QStringLiteral("workplace/file_%1.md").arg(id));
    f.filename = filename;
    f.tags = tags;
    // The same instant as exportMoment, so a file's date and the export's date agree unless a test
    // changes one.
    f.createdAt = QDateTime(QDate(2024, 5, 1), QTime(7, 30), Qt::UTC);
    return f;
}

// A note tied to a file by id; without `captured` it has no EXIF capture time.
inline WorkplaceMemory::Entry exportNote(qint64 id, const QString& vaultPath, const QString& text,
                                         std::optional<QString> captured = std::nullopt)
{
    WorkplaceMemory::Entry e;
    e.fileID = id;
    e.vaultPath = vaultPath;
    e.text = text;
    e.exifCaptured = std::move(captured);
    return e;
}

// 2024-05-01 07:30 UTC, seen from Tokyo: 16:30 local.
inline const QDateTime& exportMoment()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid,
    // also for other statics made from it.
    static const QDateTime moment(QDate(2024, 5, 1), QTime(7, 30), Qt::UTC);
    return moment;
}
