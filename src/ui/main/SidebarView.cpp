/*
 * Builds the sidebar column and keeps its middle and bottom parts in step with the vault. The
 * vault's signals lead to showScanning(), which picks the page of the stack, and to showError(),
 * which fills or hides the error line. The batch-deletion alert runs through a flag of the window
 * state: raising it makes the presenter build and open the alert, and closing the alert lowers it
 * again. Header, tag list and notice row look after their own content and are only passed the
 * appearance here.
 */
#include "main/SidebarView.h"

#include "main/NoticeRow.h"
#include "main/SearchHeader.h"
#include "main/SheetPresenter.h"
#include "main/SidebarWidthProbe.h"
#include "main/TagListPane.h"

#include "app/AppAppearance.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/SettingsRows.h"
#include "store/VaultManager.h"
#include "widgets/BusySpinner.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Clamps first, then rounds to the nearest pixel; as both limits are whole numbers, rounding can't
// leave the range. 250.5 gives 251, and 900 gives 460.
int SidebarView::idealWidth(double stored)
{
    return static_cast<int>(std::lround(std::clamp(stored, double(kMinimumWidth), double(kMaximumWidth))));
}

SidebarView::SidebarView(ContentViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_lang(state.language().language())
{
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SearchHeader(m_state, this);
    column->addWidget(m_header);
    column->addWidget(StyleKit::divider(this));

    // Both pages exist from the start and the stack shows one at a time, so the tag list isn't
    // rebuilt after a scan.
    m_body = new QStackedWidget(this);
    m_tags = new TagListPane(m_state, m_body);
    m_body->addWidget(m_tags);
    m_scanning = new QWidget(m_body);
    auto* scanning = new QVBoxLayout(m_scanning);
    scanning->setContentsMargins(16, 16, 16, 16);
    scanning->setSpacing(8);
    scanning->addStretch(1);
    m_spinner = new BusySpinner(20, m_scanning);
    scanning->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_scanningLabel = new QLabel(L10n::t(QStringLiteral("sidebar.scanning"), m_lang), m_scanning);
    m_scanningLabel->setFont(StyleKit::callout());
    m_scanningLabel->setTextFormat(Qt::PlainText);
    m_scanningLabel->setWordWrap(true);
    m_scanningLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scanning->addWidget(m_scanningLabel);
    scanning->addStretch(1);
    m_body->addWidget(m_scanning);
    column->addWidget(m_body, 1);

    m_notice = new NoticeRow(m_state.vault(), m_lang, this);
    column->addWidget(m_notice);

    m_error = new QLabel(this);
    m_error->setFont(StyleKit::caption());
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(8, 8, 8, 8);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsRows::setColor(m_error, SettingsRows::red());
    column->addWidget(m_error);

    // The probe holds no reference to the state, just these two functions: one reads the stored
    // width for its comparison, the other writes a committed one.
    m_probe = new SidebarWidthProbe(
        {[this] { return m_state.storedSidebarWidth(); }, [this](double w) { m_state.setStoredSidebarWidth(w); }},
        kMinimumWidth, kMaximumWidth, this);

    // The three functions build the alert, lower the flag once it has closed, and act on the
    // answer. The answer is handled before the flag goes down.
    m_alert = new SheetPresenter(
        this, [this](QWidget* host) { return makeBatchAlert(host); },
        [this](bool shown) { m_state.setTagBatchConfirm(shown); },
        [this](QDialog& dialog, int) {
            // The cast holds because makeBatchAlert() is the presenter's only source of dialogs.
            auto& alert = static_cast<QMessageBox&>(dialog);
            // The decision rests on the clicked button's role, not on the result number, which is
            // not a standard button code for custom buttons. If no button was clicked the role is
            // InvalidRole and nothing is deleted.
            if (alert.buttonRole(alert.clickedButton()) == QMessageBox::DestructiveRole) m_state.deleteBatchTags();
        },
        this);
    connect(&m_state, &ContentViewState::tagBatchConfirmChanged, m_alert, &SheetPresenter::present);

    // Both signals lead to the same method because the visible page depends on both values
    // together.
    connect(&m_state.vault(), &VaultManager::isScanningChanged, this, &SidebarView::showScanning);
    connect(&m_state.vault(), &VaultManager::awaitingAnswerChanged, this, &SidebarView::showScanning);
    connect(&m_state.vault(), &VaultManager::lastErrorChanged, this, &SidebarView::showError);
    showScanning();
    showError();
    restyle(false);
}

// Null while no alert is open, as qobject_cast passes a null pointer through.
QMessageBox* SidebarView::batchAlert() const { return qobject_cast<QMessageBox*>(m_alert->dialog()); }

QMessageBox* SidebarView::makeBatchAlert(QWidget* host) const
{
    auto* alert = new QMessageBox(host);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(L10n::t(QStringLiteral("tags.batch.confirmTitle"), m_lang));
    // The number of tags is taken when the alert is built; an open alert doesn't follow later
    // changes of the selection.
    alert->setInformativeText(L10n::t(QStringLiteral("tags.batch.confirmMsg"),
                                      {QString::number(m_state.tagBatchSelection().size())}, m_lang));
    alert->addButton(StyleKit::buttonText(L10n::t(QStringLiteral("sidebar.deleteTagAction"), m_lang)),
                     QMessageBox::DestructiveRole);
    QPushButton* cancel =
        alert->addButton(StyleKit::buttonText(L10n::t(QStringLiteral("common.cancel"), m_lang)), QMessageBox::RejectRole);
    // Cancel answers both Return and Escape, so a stray key press can't delete the tags.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

void SidebarView::showScanning()
{
    const VaultManager& vault = m_state.vault();
    // While the question waits nothing is being merged or scanned: the folder waits for the user.
    const bool waiting = vault.awaitingAnswer();
    m_scanningLabel->setText(
        L10n::t(waiting ? QStringLiteral("sidebar.awaitingAnswer") : QStringLiteral("sidebar.scanning"), m_lang));
    m_spinner->setVisible(!waiting);
    // Waiting alone is enough to replace the tag list: with isScanning() false and a question
    // open, the page shows its text without the spinner.
    m_body->setCurrentWidget(vault.isScanning() || waiting ? m_scanning : static_cast<QWidget*>(m_tags));
}

void SidebarView::showError()
{
    const std::optional<QString>& error = m_state.vault().lastError();
    m_error->setText(error.value_or(QString()));
    // Visibility follows the presence of an error, not its text, so an error with an empty message
    // still shows the line.
    m_error->setVisible(error.has_value());
}

// Hands the appearance down to the child views. The error line is left out: its red is set once in
// the constructor.
void SidebarView::restyle(bool dark)
{
    const QPalette palette = AppAppearance::palette(dark);
    // Dark: the window background under the whole column; light: whatever lies behind it.
    const QColor background = dark ? palette.color(QPalette::Window) : QColor(Qt::transparent);
    StyleKit::setBackground(this, background);
    StyleKit::setTextColor(m_scanningLabel, StyleKit::secondary(palette));
    StyleKit::setTextColor(m_spinner, palette.color(QPalette::WindowText));
    m_header->restyle(dark);
    m_tags->restyle(dark);
    m_notice->restyle(dark);
}
