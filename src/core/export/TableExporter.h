#pragma once

#include "assistant/MoneyAmount.h"
#include "foundation/Clock.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

struct VaultFile;
namespace WorkplaceMemory {
struct Entry;
}

// The selection table export's text: a CSV row per file, newest first.
namespace TableExporter {

struct Row {
    QString filename;  // the display name: no hash prefix
    QString path;
    QStringList tags;
    QString month;                // "yyyy-MM" of the archive date
    QList<MoneyAmount> amounts;   // found in the file's note, in the text's order
    qint64 byteSize = 0;

    bool operator==(const Row&) const = default;
};

// Files by id, highest first; each file's amounts from the first note of its id.
QList<Row> makeRows(const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes,
                    const Clock& clock = Clock::system());
// Byte order mark, the localized header, one line per row, every line ended with CR LF. A name,
// path or tags field that a spreadsheet would run as a formula gets a leading "'".
QString csv(const QList<Row>& rows, AppLanguage lang);
// "plivet-selection-<stamp>.csv".
QString proposedName(const Clock& clock = Clock::system());

}  // namespace TableExporter
