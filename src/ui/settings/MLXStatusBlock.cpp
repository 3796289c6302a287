/*
 * Shows how far the in-process model is on its way to being usable, with one prepared container
 * for each of four states. The constructor builds the four containers in a single column without
 * spacing, so hidden ones leave no gap. sync() asks the LocalEngineModel for the status, shows the
 * matching container and fills in its changing texts, taking progress, file name and error from
 * the model's store. The one action going the other way is Cancel, which calls the model directly.
 */
#include "settings/MLXStatusBlock.h"

#include "engines/LocalEngineModel.h"
#include "engines/MLXModelStore.h"
#include "l10n/L10n.h"
#include "settings/SettingsRows.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

using SettingsRows::rowOf;
using SettingsRows::rowWidget;

MLXStatusBlock::MLXStatusBlock(LocalEngineModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_lang(model.language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Downloading.
    m_downloading = SettingsRows::columnWidget(this, 4);
    QVBoxLayout* stack = SettingsRows::columnOf(m_downloading);
    QHBoxLayout* progress = SettingsRows::row(6);
    m_bar = SettingsRows::progressBar(m_downloading, 320);
    progress->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_percent = SettingsRows::caption(m_downloading);
    m_percent->setWordWrap(false);  // a short text: one line
    progress->addWidget(m_percent, 0, Qt::AlignVCenter);
    m_cancel = SettingsRows::button(m_downloading, QString(), L10n::t(QStringLiteral("settings.mlx.cancel"), m_lang));
    progress->addWidget(m_cancel, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    connect(m_cancel, &QToolButton::clicked, this, [this] { m_model.cancelMLXDownload(); });
    stack->addLayout(progress);
    m_file = new QLabel(m_downloading);
    m_file->setTextFormat(Qt::PlainText);
    m_file->setFont(StyleKit::systemFont(9));
    StyleKit::setTextColor(m_file, StyleKit::tertiary(m_file->palette()));
    m_file->setMaximumWidth(480);
    stack->addWidget(m_file);
    column->addWidget(m_downloading);

    // Failed.
    m_failed = rowWidget(this, 6);
    rowOf(m_failed)->addWidget(
        SettingsRows::symbol(m_failed, QStringLiteral("exclamationmark.triangle.fill"), SettingsRows::red()));
    m_error = SettingsRows::caption(m_failed, SettingsRows::red());
    // A word-wrapped label would grow with a long error and push the form down. With a line
    // spacing of 14 the label stops at 14 * 2 + 1 = 29 pixels.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2 + 1);  // two lines at most
    rowOf(m_failed)->addWidget(m_error, 1);
    column->addWidget(m_failed);

    // Ready.
    m_ready = rowWidget(this, 6);
    rowOf(m_ready)->addWidget(SettingsRows::dot(m_ready, SettingsRows::green()));
    m_readyText = SettingsRows::caption(m_ready);
    rowOf(m_ready)->addWidget(m_readyText, 1);
    column->addWidget(m_ready);

    // Not downloaded.
    m_notDownloaded = rowWidget(this, 6);
    rowOf(m_notDownloaded)
        ->addWidget(SettingsRows::symbol(m_notDownloaded, QStringLiteral("arrow.down.circle"), SettingsRows::orange()));
    rowOf(m_notDownloaded)
        ->addWidget(SettingsRows::caption(m_notDownloaded, SettingsRows::orange(),
                                          L10n::t(QStringLiteral("settings.mlx.notDownloaded"), m_lang)),
                    1);
    column->addWidget(m_notDownloaded);
}

void MLXStatusBlock::sync()
{
    const LocalEngineModel::MLXStatus status = m_model.mlxStatus();
    const MLXModelStore& store = m_model.mlx();
    // The status equals at most one of these values, so two rows are never shown together.
    m_downloading->setVisible(status == LocalEngineModel::MLXStatus::downloading);
    m_failed->setVisible(status == LocalEngineModel::MLXStatus::failed);
    m_ready->setVisible(status == LocalEngineModel::MLXStatus::ready);
    m_notDownloaded->setVisible(status == LocalEngineModel::MLXStatus::notDownloaded);
    switch (status) {
    case LocalEngineModel::MLXStatus::downloading: {
        // Progress may be absent even in this state; the bar then stands at 0.
        SettingsRows::showProgress(m_bar, m_percent, store.downloadProgress().value_or(0), m_lang);
        const QString file = store.downloadingFile();
        m_file->setVisible(!file.isEmpty());
        // The name is shortened against the fixed limit of 480, not the label's current width,
        // which may not be laid out yet. Cutting in the middle keeps the start and the file
        // extension readable, and the tooltip holds the full name.
        m_file->setText(m_file->fontMetrics().elidedText(file, Qt::ElideMiddle, m_file->maximumWidth()));
        m_file->setToolTip(file);
        break;
    }
    case LocalEngineModel::MLXStatus::failed:
        // A failure without a stored message clears the label, so an earlier error does not
        // linger.
        m_error->setText(store.lastError().value_or(QString()));
        break;
    case LocalEngineModel::MLXStatus::ready:
        m_readyText->setText(m_model.mlxReadyText());
        break;
    case LocalEngineModel::MLXStatus::notDownloaded:
        break;
    }
}
