#pragma once

#include "l10n/AppLanguage.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// A labelled text field of the engine settings, at most 480 wide: a caption over the field. With
// choices it also offers a menu of them ("Pick from N models installed here"); choosing one is an
// edit with that text. Every edit by the user is reported as typed.
class LocalField : public QWidget {
    Q_OBJECT
public:
    LocalField(const QString& title, const QString& placeholder, AppLanguage lang, QWidget* parent = nullptr);

    // Shows `value` unless the field already holds it (keeps the cursor while typing).
    void setValue(const QString& value);
    QString value() const;
    // The menu entries, in order; none hides the menu.
    void setChoices(const QStringList& choices);
    QStringList choices() const { return m_choices; }

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* menuButton() const { return m_menuButton; }

    static constexpr int kMaxWidth = 480;

Q_SIGNALS:
    void edited(const QString& text);

private:
    AppLanguage m_lang;
    QLabel* m_title = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_choices;
};
