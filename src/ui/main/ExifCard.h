#pragma once

#include "l10n/AppLanguage.h"
#include "main/DetailCard.h"

struct EXIFInfo;
struct VaultFile;

// The selected picture's colour model, resolution and keywords; or why there is nothing to show.
class ExifCard : public DetailCard {
    Q_OBJECT
public:
    explicit ExifCard(AppLanguage lang, QWidget* parent = nullptr);

    void setFile(const VaultFile& file, const EXIFInfo& exif);

    // The "not an image" or "nothing read" line; hidden while rows show.
    QLabel* notice() const { return m_notice; }
    QList<QWidget*> rows() const { return m_rows; }

private:
    AppLanguage m_lang;
    QLabel* m_notice;
    QList<QWidget*> m_rows;
};
