/*
 * Lays out a symbol, an elided text and a clear button in one tinted row. The bar holds no
 * selection of its own: the owner supplies the text, and a click on the button is only passed on
 * as a signal. Language and theme changes touch the button alone, through its tooltip and its
 * icon.
 */
#include "chat/ChatScopeBar.h"

#include "chat/ChatSymbol.h"
#include "l10n/L10n.h"
#include "widgets/MiddleElidedLabel.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

using ChatStyle::Tone;

namespace {

constexpr int kSymbol = 11;

}  // namespace

ChatScopeBar::ChatScopeBar(AppLanguage lang, QWidget* parent) : RoundedBox({Tone::accent, 0.12, 6, std::nullopt, 0}, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    row->addWidget(new ChatSymbol(QStringLiteral("doc.on.doc"), kSymbol, Tone::primary, this), 0, Qt::AlignVCenter);
    m_text = new MiddleElidedLabel(2, this);
    m_text->setFont(StyleKit::caption());
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(kSymbol + 1, kSymbol + 1));
    m_clear->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QToolButton::clicked, this, &ChatScopeBar::clearRequested);
    // Both calls use m_clear, so they have to come after the button is made.
    refreshIcon();
    setLanguage(lang);
}

void ChatScopeBar::setText(const QString& text) { m_text->setText(text); }

QString ChatScopeBar::text() const { return m_text->text(); }

// Only the tooltip is translated here; text given to setText() stays as it is until the owner sets
// it again.
void ChatScopeBar::setLanguage(AppLanguage lang) { m_clear->setToolTip(L10n::t(QStringLiteral("compare.clear"), lang)); }

void ChatScopeBar::refreshIcon()
{
    // The colour is fixed into the icon when it is made, so a palette change needs a new one. Its
    // size, 11 + 1 = 12, matches the button's icon size.
    m_clear->setIcon(SystemSymbol::icon(QStringLiteral("xmark.circle.fill"), kSymbol + 1, ChatStyle::color(Tone::secondary, palette())));
}

void ChatScopeBar::changeEvent(QEvent* event)
{
    RoundedBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshIcon();
}
