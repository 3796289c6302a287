#pragma once

#include "engines/LocalEngineModel.h"
#include "l10n/AppLanguage.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

// The recommended embedding model: a pull's progress, the ready label, or the download offer,
// with the last pull failure beside it.
class EmbedRecommendRow : public QWidget {
    Q_OBJECT
public:
    explicit EmbedRecommendRow(AppLanguage lang, QWidget* parent = nullptr);

    void sync(const LocalEngineModel& model);

    QProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* installedLabel() const { return m_installed; }
    QToolButton* downloadButton() const { return m_download; }
    QLabel* explainLabel() const { return m_explain; }
    QLabel* errorLabel() const { return m_error; }

Q_SIGNALS:
    void downloadRequested();

private:
    AppLanguage m_lang;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QWidget* m_installedBox = nullptr;
    QLabel* m_installed = nullptr;
    QToolButton* m_download = nullptr;
    QLabel* m_explain = nullptr;
    QLabel* m_error = nullptr;
};
