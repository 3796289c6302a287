#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class LocalEngineModel;
class LocalField;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The in-process model's controls: the size menu with its speed estimate, the model id and
// mirror fields, the download button (or "Downloaded") and two hints.
class MLXModelBlock : public QWidget {
    Q_OBJECT
public:
    explicit MLXModelBlock(LocalEngineModel& model, QWidget* parent = nullptr);

    void sync();

    QToolButton* presetMenuButton() const { return m_presetButton; }
    QMenu* presetMenu() const { return m_presetMenu; }
    QLabel* speedLabel() const { return m_speed; }
    LocalField* modelField() const { return m_modelField; }
    LocalField* mirrorField() const { return m_mirrorField; }
    QWidget* downloadedLabel() const { return m_downloaded; }
    QPushButton* downloadButton() const { return m_download; }

private:
    LocalEngineModel& m_model;
    AppLanguage m_lang;
    QToolButton* m_presetButton = nullptr;
    QMenu* m_presetMenu = nullptr;
    QLabel* m_speed = nullptr;
    LocalField* m_modelField = nullptr;
    LocalField* m_mirrorField = nullptr;
    QWidget* m_downloaded = nullptr;
    QPushButton* m_download = nullptr;
};
