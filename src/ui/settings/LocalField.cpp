/*
 * Pairs a captioned line edit with an optional pick menu and turns both ways of changing the text
 * into the one edited signal. Typing arrives through the line edit's own signal, while a menu pick
 * sets the text and emits edited itself. setValue changes the text silently, so an owner can write
 * stored values back without starting a loop.
 */
#include "settings/LocalField.h"

#include "l10n/L10n.h"
#include "settings/SettingsRows.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

LocalField::LocalField(const QString& title, const QString& placeholder, AppLanguage lang, QWidget* parent)
    : QWidget(parent), m_lang(lang)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title = SettingsRows::caption(this, QColor(), title);
    column->addWidget(m_title);

    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setMaximumWidth(kMaxWidth);
    m_edit->setAccessibleName(title);
    // No alignment: the field takes the column's width up to its greatest.
    column->addWidget(m_edit);
    // textEdited fires for typing but not for setText, which is what keeps setValue silent.
    connect(m_edit, &QLineEdit::textEdited, this, &LocalField::edited);

    m_menuButton = new QToolButton(this);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuButton->setFont(StyleKit::caption());
    m_menuButton->setIconSize(QSize(10, 10));
    m_menuButton->setIcon(SystemSymbol::icon(QStringLiteral("square.grid.2x2"), 10, StyleKit::accent(palette())));
    m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(m_menuButton);
    m_menuButton->setMenu(m_menu);
    m_menuButton->hide();
    column->addWidget(m_menuButton, 0, Qt::AlignLeft);
}

void LocalField::setValue(const QString& value)
{
    if (m_edit->text() != value) m_edit->setText(value);
}

QString LocalField::value() const { return m_edit->text(); }

void LocalField::setChoices(const QStringList& choices)
{
    // isVisibleTo tells whether the button would show once this field is shown, so the test also
    // holds while the field is hidden. Equal choices leave the menu alone; clear() would delete
    // its actions, even under an open menu.
    if (choices == m_choices && m_menuButton->isVisibleTo(this) == !choices.isEmpty()) return;
    m_choices = choices;
    m_menu->clear();
    for (const QString& name : choices) {
        QAction* action = m_menu->addAction(StyleKit::buttonText(name));
        // The name is captured by value because the list it came from may be gone when the entry
        // is picked.
        connect(action, &QAction::triggered, this, [this, name] {
            m_edit->setText(name);
            Q_EMIT edited(name);
        });
    }
    m_menuButton->setText(StyleKit::buttonText(
        L10n::t(QStringLiteral("settings.localModelPick"), {QString::number(choices.size())}, m_lang)));
    m_menuButton->setVisible(!choices.isEmpty());
}
