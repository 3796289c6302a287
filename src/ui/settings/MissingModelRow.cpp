/*
 * Warns about a missing model and offers one replacement. setMissing fills the row and remembers
 * the first alternative; a click on the button emits apply with that name and changes nothing
 * itself, leaving the switch to the receiver.
 */
#include "settings/MissingModelRow.h"

#include "l10n/L10n.h"
#include "settings/SettingsRows.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

MissingModelRow::MissingModelRow(AppLanguage lang, QWidget* parent) : QWidget(parent), m_lang(lang)
{
    QHBoxLayout* row = SettingsRows::row(6);
    setLayout(row);
    row->addWidget(SettingsRows::symbol(this, QStringLiteral("exclamationmark.triangle.fill"), SettingsRows::orange()),
                   0, Qt::AlignVCenter);
    m_message = SettingsRows::wrappingCaption(this, SettingsRows::orange());
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    m_use = SettingsRows::button(this, QString(), QString());
    row->addWidget(m_use, 0, Qt::AlignVCenter);
    // The name is read at the time of the click, so one connection serves each later setMissing.
    connect(m_use, &QToolButton::clicked, this, [this] { Q_EMIT apply(m_alternative); });
}

void MissingModelRow::setMissing(const LocalEngineModel::MissingModel& missing)
{
    m_message->setText(L10n::t(QStringLiteral("settings.modelMissing"), {missing.model}, m_lang));
    // value(0) gives an empty string for an empty list instead of failing; the button is hidden in
    // that case, so the empty name cannot be clicked.
    m_alternative = missing.alternatives.value(0);
    m_use->setVisible(!missing.alternatives.isEmpty());
    m_use->setText(StyleKit::buttonText(L10n::t(QStringLiteral("settings.modelMissingUse"), {m_alternative}, m_lang)));
}
