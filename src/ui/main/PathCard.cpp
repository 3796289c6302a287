/*
 * Shows a file's name and path details on a card with buttons to open and reveal it. The
 * constructor builds the fixed part, namely header, name and hint; setFile then fills in the name
 * and replaces the rows below, and may be called again for another file. m_rows holds just the
 * replaceable rows, so the fixed part survives a change.
 */
#include "main/PathCard.h"

#include "main/WrappingText.h"

#include "l10n/L10n.h"
#include "vault/VaultFile.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/StyleKit.h"
#include "widgets/WrappingButton.h"
#include "window/ContentViewState.h"
#include "window/DetailRows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PathCard::PathCard(AppLanguage lang, std::function<void()> onOpen, std::function<void()> onReveal, QWidget* parent)
    : DetailCard(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("pathCard"));
    // The title, then the two buttons together at the trailing edge; in a narrow column they go
    // under the title rather than squeeze it.
    auto* header = new ControlFlowLayout(6);
    header->addWidget(headline(L10n::t(QStringLiteral("detail.title"), lang), this));
    auto* actions = new QWidget(this);
    auto* buttons = new ControlFlowLayout(6, actions);
    m_open = new WrappingButton(L10n::t(QStringLiteral("detail.openCopy"), lang), actions);
    m_reveal = new WrappingButton(L10n::t(QStringLiteral("detail.finder"), lang), actions);
    buttons->addWidget(m_open);
    buttons->addWidget(m_reveal);
    buttons->setGapBefore(0);
    header->addWidget(actions);
    // Index 1 is the widget holding both buttons, after the title at 0, so the two move as one.
    header->setGapBefore(1);
    column()->addLayout(header);
    m_name = new WrappingText(QString(), StyleKit::systemFont(15, QFont::DemiBold), false, this);
    column()->addWidget(m_name);
    column()->addWidget(note(L10n::t(QStringLiteral("detail.copyHint"), lang), true, this));
    // Both callbacks are called without a check, so the owner must pass ones that are not empty.
    connect(m_open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] { onOpen(); });
    connect(m_reveal, &QPushButton::clicked, this, [onReveal = std::move(onReveal)] { onReveal(); });
}

void PathCard::setFile(const VaultFile& file, const EXIFInfo& exif)
{
    m_name->setText(ContentViewState::displayName(file.filename));
    for (QWidget* row : std::as_const(m_rows)) {
        // deleteLater waits for the event loop, so the old rows are hidden first; otherwise they
        // would stand in the column together with the new ones for a moment.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const DetailRows::Row& row : DetailRows::pathRows(file, exif, m_lang)) {
        QWidget* shown = labeled(row.first, row.second, this);
        // Rows are added at the end of the column, which keeps them below the hint and in the
        // order pathRows gives.
        column()->addWidget(shown);
        m_rows.append(shown);
    }
}
