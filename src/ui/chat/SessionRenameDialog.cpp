/*
 * Prompts for a session's new title, while the controller keeps the text being edited. The field
 * starts from the controller's text and sends each user edit straight back, so accepting carries
 * no text: it only asks the controller to confirm, and rejecting asks it to cancel.
 */
#include "chat/SessionRenameDialog.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SessionRenameDialog::SessionRenameDialog(ChatController& chat, QWidget* parent)
    : QDialog(parent)
    , m_chat(chat)
{
    const AppLanguage lang = chat.language();
    const QString title = L10n::t(QStringLiteral("sessions.renameTitle"), lang);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    column->addWidget(ChatStyle::label(title, StyleKit::headline(), ChatStyle::Tone::primary, this, false));
    m_field = new QLineEdit(chat.renameText(), this);
    m_field->setPlaceholderText(L10n::t(QStringLiteral("sessions.menu.rename"), lang));
    m_field->setMinimumWidth(260);
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(StyleKit::buttonText(L10n::t(QStringLiteral("common.cancel"), lang)), this);
    m_ok = new QPushButton(StyleKit::buttonText(L10n::t(QStringLiteral("common.ok"), lang)), this);
    m_ok->setDefault(true);
    StyleKit::makeProminent(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);

    // textEdited fires for the user's typing and not for setText(), so the controller hears only
    // of real edits.
    connect(m_field, &QLineEdit::textEdited, &chat, &ChatController::setRenameText);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Queued with the controller as receiver: the call runs after the dialog has finished closing,
    // and captures nothing of the dialog, which may be deleted by then.
    connect(this, &QDialog::accepted, &chat, [c = &chat] { c->confirmRename(); }, Qt::QueuedConnection);
    connect(this, &QDialog::rejected, &chat, [c = &chat] { c->cancelRename(); }, Qt::QueuedConnection);
}
