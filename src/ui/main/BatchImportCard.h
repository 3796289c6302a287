#pragma once

#include "l10n/AppLanguage.h"
#include "main/DetailCard.h"

class ArchiveDropZone;
class ContentViewState;
class QProgressBar;

// The Files tab's first card: what a batch import takes, then its progress while one runs, else
// the drop zone for archives, folders and files. Its texts are its own, in English, Japanese and
// both Chinese scripts (English for the other languages).
class BatchImportCard : public DetailCard {
    Q_OBJECT
public:
    explicit BatchImportCard(ContentViewState& state, QWidget* parent = nullptr);

    static QString titleText(AppLanguage lang);
    static QString descriptionText(AppLanguage lang);
    static QString zoneText(AppLanguage lang);

    QLabel* title() const { return m_title; }
    QLabel* description() const { return m_description; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* status() const { return m_status; }
    ArchiveDropZone* dropZone() const { return m_zone; }

private:
    void refresh();

    ContentViewState& m_state;
    QLabel* m_title;
    QProgressBar* m_progress;
    QLabel* m_status;
    QLabel* m_description;
    ArchiveDropZone* m_zone;
};
