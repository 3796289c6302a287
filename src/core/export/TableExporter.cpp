/*
 * Produces a CSV table of selected files. makeRows() joins each file with its note and reduces the
 * pair to plain values; csv() turns those rows into text, with all escaping kept there so that
 * rows hold the raw values. The same clock setting decides the month column's time zone and the
 * stamp in the proposed name.
 */
#include "export/TableExporter.h"

#include "assistant/MoneyParser.h"
#include "assistant/WorkplaceMemory.h"
#include "export/SummaryExporter.h"
#include "l10n/L10n.h"
#include "vault/VaultFile.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace TableExporter {

namespace {

// Doubling the quotes first does not disturb the test after it, since a field that had a quote
// still has one: a"b becomes "a""b".
QString quoted(QString field)
{
    field.replace(u'"', u"\"\""_s);
    const bool enclose = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
    return enclose ? u'"' + field + u'"' : field;
}

// Names and tags come from outside (imported file names): a leading "=", "+", "-", "@", tab or
// CR would make a spreadsheet evaluate the cell.
QString inert(const QString& field)
{
    static const QString starters = u"=+-@\t\r"_s;
    return !field.isEmpty() && starters.contains(field.front()) ? u'\'' + field : field;
}

}  // namespace

QList<Row> makeRows(const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes, const Clock& clock)
{
    // Only the first note of an id is kept. A file without one gets an empty text from the lookup
    // below, and that is what the parser receives.
    QHash<qint64, QString> texts;
    for (const auto& note : notes)
        if (note.fileID && !texts.contains(*note.fileID)) texts.insert(*note.fileID, note.text);

    QList<VaultFile> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(), [](const VaultFile& a, const VaultFile& b) { return a.id > b.id; });
    QList<Row> rows;
    rows.reserve(ordered.size());
    for (const VaultFile& f : ordered) {
        // The month is taken after conversion to the clock's zone: 31 January 23:30 UTC falls in
        // "2025-02" for a clock at UTC+9 in 2025.
        const QString month = QLocale::c().toString(f.archiveDate(clock).toTimeZone(clock.timeZone()), u"yyyy-MM"_s);
        rows.append({WorkplaceMemory::titleOf(f.filename), f.filePath, f.tags, month, MoneyParser::parse(texts.value(f.id)),
                     f.byteSize});
    }
    return rows;
}

QString csv(const QList<Row>& rows, AppLanguage lang)
{
    QStringList header;
    // The order of these keys must match the order of the fields in each row below.
    for (const char* key : {"export.colFile", "export.colPath", "export.colTags", "export.colMonth", "export.colAmount",
                            "export.colSize"})
        header << quoted(L10n::t(QString::fromLatin1(key), lang));
    QStringList lines{header.join(u',')};
    for (const Row& row : rows) {
        QStringList raws;
        for (const MoneyAmount& amount : row.amounts) raws << amount.raw;
        // inert() must run inside quoted(): "=1,2" first becomes "'=1,2" and is then enclosed for
        // its comma. The other way round, the leading quote would hide the "=" from the test.
        lines << QStringList{quoted(inert(row.filename)), quoted(inert(row.path)), quoted(inert(row.tags.join(u"; "_s))),
                             quoted(row.month), quoted(raws.join(u" / "_s)), QString::number(row.byteSize)}
                     .join(u',');
    }
    // Once encoded as UTF-8, the mark lets spreadsheet programs recognise the encoding of
    // non-ASCII names.
    return QChar(0xFEFF) + lines.join(u"\r\n"_s) + u"\r\n"_s;
}

QString proposedName(const Clock& clock) { return u"plivet-selection-"_s + SummaryExporter::stamp(clock) + u".csv"_s; }

}  // namespace TableExporter
