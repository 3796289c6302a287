/*
 * Turns a stored file and its metadata into caption-and-value rows, looking each caption up by key
 * in the given language. pathRows starts with four rows from the file and adds what the metadata
 * holds, while exifRows draws on the metadata alone and may return an empty list. Neither keeps
 * any state.
 */
#include "window/DetailRows.h"

#include "extract/EXIFInfo.h"
#include "foundation/ByteCount.h"
#include "l10n/L10n.h"
#include "vault/VaultFile.h"

namespace DetailRows {

namespace {

QString t(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

}  // namespace

QList<Row> pathRows(const VaultFile& file, const EXIFInfo& exif, AppLanguage lang)
{
    QList<Row> rows{
        {t("detail.workspaceFile", lang), file.displayPath()},
        {t("detail.relative", lang), file.filePath},
        {t("detail.note", lang), file.markdownDisplayPath()},
        {t("detail.size", lang), ByteCount::file(file.byteSize)},
    };
    if (exif.camera) rows.append({t("detail.camera", lang), *exif.camera});
    if (exif.capturedAt) rows.append({t("detail.captured", lang), *exif.capturedAt});
    // One side alone says nothing useful, so the row needs both.
    if (exif.width && exif.height)
        rows.append({t("detail.pixels", lang), QString::number(*exif.width) + QChar(0x00D7) + QString::number(*exif.height)});
    return rows;
}

QList<Row> exifRows(const EXIFInfo& exif, AppLanguage lang)
{
    QList<Row> rows;
    if (exif.colorModel) rows.append({t("exif.color", lang), *exif.colorModel});
    // The format rounds to a whole number: 71.99 is shown as 72. The caption is the same in every
    // language.
    if (exif.dpi) rows.append({QStringLiteral("DPI"), QString::asprintf("%.0f", *exif.dpi)});
    if (!exif.keywords.isEmpty()) rows.append({t("exif.keywords", lang), exif.keywords.join(QChar(0x3001))});
    return rows;
}

}  // namespace DetailRows
