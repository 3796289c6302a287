/*
 * Puts the widgets for a running pull, an installed model, a download offer and a failed pull side
 * by side in one row and lets sync() show those that fit. The constructor creates them once, with
 * their fixed texts; sync() takes the row kind and the changing texts from a LocalEngineModel. A
 * click on the download button leaves as downloadRequested, so starting the pull is up to the
 * owner, who calls sync() again for the row to follow the model.
 */
#include "settings/EmbedRecommendRow.h"

#include "l10n/L10n.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

EmbedRecommendRow::EmbedRecommendRow(AppLanguage lang, QWidget* parent) : QWidget(parent), m_lang(lang)
{
    QHBoxLayout* row = SettingsRows::row(8);
    setLayout(row);

    m_bar = SettingsRows::progressBar(this, 240);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_percent = SettingsRows::caption(this);
    m_percent->setWordWrap(false);  // a short text: one line
    row->addWidget(m_percent, 0, Qt::AlignVCenter);

    m_installedBox = SettingsRows::rowWidget(this, 4);
    SettingsRows::rowOf(m_installedBox)
        ->addWidget(SettingsRows::symbol(m_installedBox, QStringLiteral("checkmark.circle.fill"), SettingsRows::green(), 10));
    m_installed = SettingsRows::caption(m_installedBox, SettingsRows::green(),
                                        L10n::t(QStringLiteral("settings.embedRecInstalled"), lang));
    m_installed->setWordWrap(false);
    SettingsRows::rowOf(m_installedBox)->addWidget(m_installed);
    row->addWidget(m_installedBox, 0, Qt::AlignVCenter);

    m_download = SettingsRows::button(this, QStringLiteral("arrow.down.circle"),
                                      L10n::t(QStringLiteral("settings.embedRecDownload"), lang));
    row->addWidget(m_download, 0, Qt::AlignVCenter);
    connect(m_download, &QToolButton::clicked, this, &EmbedRecommendRow::downloadRequested);
    m_explain = SettingsRows::caption(this, QColor(), L10n::t(QStringLiteral("settings.embedRecExplain"), lang));
    row->addWidget(m_explain, 1, Qt::AlignVCenter);

    m_error = SettingsRows::caption(this, SettingsRows::red());
    m_error->setObjectName(QStringLiteral("embedPullError"));
    // With a line spacing of 14 pixels the limit is 14 * 2 + 1 = 29.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2 + 1);  // two lines at most
    row->addWidget(m_error, 0, Qt::AlignVCenter);
    row->addStretch();
}

void EmbedRecommendRow::sync(const LocalEngineModel& model)
{
    const LocalEngineModel::State& state = model.state();
    const LocalEngineModel::RecommendRow shown = model.recommendRow();
    const bool pulling = shown == LocalEngineModel::RecommendRow::pulling;
    m_bar->setVisible(pulling);
    m_percent->setVisible(pulling);
    // The dereference needs embedPullProgress to hold a value, so recommendRow() must answer
    // pulling only while there is progress to show.
    if (pulling) SettingsRows::showProgress(m_bar, m_percent, *state.embedPullProgress, m_lang);
    m_installedBox->setVisible(shown == LocalEngineModel::RecommendRow::installed);
    m_download->setVisible(shown == LocalEngineModel::RecommendRow::offer);
    m_explain->setVisible(shown == LocalEngineModel::RecommendRow::offer);
    // The error follows its own field and not the row kind, so a failure can stand next to a new
    // download offer.
    m_error->setVisible(state.embedPullError.has_value());
    m_error->setText(state.embedPullError.value_or(QString()));
}
