#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class QLabel;
class QToolButton;
class VaultManager;

// The vault store's notice (skipped duplicates and the like): the text in orange, wrapping as it
// needs, and a button that dismisses it. Shown while the store holds a notice; dismissing it
// here clears the store's one notice wherever else it shows. The owner gives the padding and
// the background.
class NoticeRow : public QWidget {
    Q_OBJECT
public:
    NoticeRow(VaultManager& vault, AppLanguage lang, QWidget* parent = nullptr);

    QLabel* text() const { return m_text; }
    QToolButton* dismissButton() const { return m_dismiss; }

    void restyle(bool dark);

private:
    void refresh();

    VaultManager& m_vault;
    QLabel* m_text;
    QToolButton* m_dismiss;
};
