/*
 * Mirrors the vault's last notice in a line of text with a dismiss button. The row keeps no state
 * of its own: the button clears the notice in the vault, and lastNoticeChanged leads to refresh,
 * which sets text and visibility. The vault is held by reference and must outlive the row.
 */
#include "main/NoticeRow.h"

#include "app/AppAppearance.h"
#include "l10n/L10n.h"
#include "settings/SettingsRows.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

NoticeRow::NoticeRow(VaultManager& vault, AppLanguage lang, QWidget* parent) : QWidget(parent), m_vault(vault)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    m_text = new QLabel(this);
    m_text->setFont(StyleKit::caption());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the width hint lets the text shrink and wrap in a narrow column instead of forcing
    // the row wider.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SettingsRows::setColor(m_text, SettingsRows::orange());
    row->addWidget(m_text, 1, Qt::AlignTop);
    row->addSpacing(4);

    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setIconSize(QSize(9, 9));
    const QString dismiss = L10n::t(QStringLiteral("ingest.dismiss"), lang);
    m_dismiss->setToolTip(dismiss);
    m_dismiss->setAccessibleName(dismiss);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_vault.setLastNotice(std::nullopt); });

    connect(&m_vault, &VaultManager::lastNoticeChanged, this, &NoticeRow::refresh);
    restyle(false);
    // The signal reports changes alone, so a notice the vault already holds needs this first call.
    refresh();
}

// The icon is made in one fixed colour, so it has to be made again when the appearance changes.
void NoticeRow::restyle(bool dark)
{
    const QPalette palette = AppAppearance::palette(dark);
    m_dismiss->setIcon(SystemSymbol::icon(QStringLiteral("xmark"), 9, StyleKit::secondary(palette)));
}

// Without a parent, an absent notice still hides the row explicitly, so it stays hidden when a
// parent is shown later; a present one leaves the visibility to that parent.
void NoticeRow::refresh()
{
    const std::optional<QString>& notice = m_vault.lastNotice();
    m_text->setText(notice.value_or(QString()));
    // Without a parent yet, showing would make it a window of its own.
    if (parentWidget() || !notice) setVisible(notice.has_value());
}
