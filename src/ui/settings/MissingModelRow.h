#pragma once

#include "engines/LocalEngineModel.h"
#include "l10n/AppLanguage.h"

#include <QWidget>

class QLabel;
class QToolButton;

// The warning that a stored model name is not installed on the server, with a button that
// uses the first installed alternative instead.
class MissingModelRow : public QWidget {
    Q_OBJECT
public:
    explicit MissingModelRow(AppLanguage lang, QWidget* parent = nullptr);

    void setMissing(const LocalEngineModel::MissingModel& missing);

    QLabel* message() const { return m_message; }
    // Hidden when there is no alternative.
    QToolButton* useButton() const { return m_use; }

Q_SIGNALS:
    // The alternative the user chose.
    void apply(const QString& name);

private:
    AppLanguage m_lang;
    QLabel* m_message = nullptr;
    QToolButton* m_use = nullptr;
    QString m_alternative;
};
