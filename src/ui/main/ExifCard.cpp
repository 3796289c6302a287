/*
 * Keeps one notice line for the card's whole life and rebuilds the rows below it on each setFile,
 * hiding the notice when it builds them.
 */
#include "main/ExifCard.h"

#include "extract/EXIFInfo.h"
#include "l10n/L10n.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultFile.h"
#include "window/DetailRows.h"

#include <QLabel>
#include <QVBoxLayout>

ExifCard::ExifCard(AppLanguage lang, QWidget* parent) : DetailCard(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("exifCard"));
    column()->addWidget(headline(L10n::t(QStringLiteral("exif.title"), lang), this));
    m_notice = note(QString(), false, this);
    column()->addWidget(m_notice);
}

void ExifCard::setFile(const VaultFile& file, const EXIFInfo& exif)
{
    for (QWidget* row : std::as_const(m_rows)) {
        // Hidden at once because deleteLater frees the row only back in the event loop; until then
        // it would still show beside the new rows.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const bool image = AutoTagger::isImage(file.physicalURL);
    // The kind decides the message, so a non-image reads "exif.notImage" even when its data is
    // empty too.
    if (!image || exif == EXIFInfo::empty()) {
        m_notice->setText(L10n::t(QString::fromLatin1(image ? "exif.empty" : "exif.notImage"), m_lang));
        m_notice->show();
        return;
    }
    m_notice->hide();
    for (const DetailRows::Row& row : DetailRows::exifRows(exif, m_lang)) {
        QWidget* shown = labeled(row.first, row.second, this);
        column()->addWidget(shown);
        m_rows.append(shown);
    }
}
