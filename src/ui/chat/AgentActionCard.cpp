/*
 * Builds the card from top to bottom in its constructor: the summary row, then a length for a
 * document or the preview and danger captions for a script, then the two buttons, which emit the
 * stored action and change nothing in the card. When a script's preview is cut, addScriptLines()
 * creates the button that shows it whole, and the constructor takes that button's existence as the
 * reason to disable Allow. showFullScript() enables Allow again and reports the action's id, so a
 * caller can pass shownWhole when it makes the card anew.
 */
#include "chat/AgentActionCard.h"

#include "chat/ChatStyle.h"
#include "chat/ChatSymbol.h"
#include "chat/ChatText.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ChatStyle::Tone;

namespace {

// Fixed, so a long script scrolls inside its box and does not stretch the card.
constexpr int kFullScriptHeight = 200;

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }
QString l10n(const char* key, const QStringList& args, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), args, lang); }

QString kindSymbol(AgentActionKind kind)
{
    switch (kind) {
    case AgentActionKind::createDocument: return QStringLiteral("square.and.pencil");
    case AgentActionKind::runScript: return QStringLiteral("exclamationmark.triangle.fill");
    // These kinds leave the switch and share the symbol returned below it, as would a kind the
    // switch does not list.
    case AgentActionKind::openFile:
    case AgentActionKind::revealFile:
    case AgentActionKind::notify: break;
    }
    return QStringLiteral("eye");
}

QLabel* caption(const QString& text, Tone tone, QWidget* parent) { return ChatStyle::label(text, StyleKit::caption(), tone, parent); }

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(StyleKit::buttonText(text), parent);
    button->setFont(StyleKit::smallControl());
    return button;
}

// The box comes with a layout because showFullScript() later adds the whole script to the same box
// as the preview.
RoundedBox* scriptBox(QWidget* parent)
{
    auto* box = new RoundedBox({Tone::red, 0.08, 6, std::nullopt, 0}, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    return box;
}

}  // namespace

AgentActionCard::AgentActionCard(const AgentAction& action, AppLanguage lang, bool shownWhole, QWidget* parent)
    : RoundedBox({Tone::secondary, 0.08, 10, std::nullopt, 0}, parent), m_action(action), m_lang(lang)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    const Tone symbolTone = action.kind == AgentActionKind::runScript ? Tone::red : Tone::secondary;
    // The symbol sits on the first line of the summary.
    auto* symbol = new ChatSymbol(kindSymbol(action.kind), 12, symbolTone, this);
    symbol->setContentsMargins(0, 2, 0, 0);
    title->addWidget(symbol, 0, Qt::AlignTop);
    m_summary = ChatStyle::label(action.summary(lang), StyleKit::callout(), Tone::primary, this);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->addWidget(m_summary, 1, Qt::AlignTop);
    column->addLayout(title);

    const QString danger = l10n("agent.riskDanger", lang);
    if (action.kind == AgentActionKind::runScript) column->addWidget(caption(danger, Tone::red, this));

    if (action.kind == AgentActionKind::createDocument && !action.body.isEmpty()) {
        // QString::size() counts UTF-16 units, so a single emoji could count as two or more; the
        // grapheme count is closer to what the reader sees.
        const QString length = QString::number(Text::graphemeCount(action.body));
        column->addWidget(caption(l10n("agent.docLength", {length}, lang), Tone::secondary, this));
    }
    if (action.kind == AgentActionKind::runScript) {
        addScriptLines(column);
        // The danger caption appears a second time, below the script, when title and body are both
        // given and differ after trimming. A title "ls" with the body "ls\n" counts as the same
        // text and adds no caption. The emptiness tests look at the untrimmed texts.
        const QString title = Text::trimmedWhitespaceAndNewlines(action.title);
        const QString body = Text::trimmedWhitespaceAndNewlines(action.body);
        if (!action.title.isEmpty() && !action.body.isEmpty() && title != body)
            column->addWidget(caption(danger, Tone::red, this));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_allow = smallButton(l10n("agent.allow", lang), this);
    m_deny = smallButton(l10n("agent.deny", lang), this);
    buttons->addWidget(m_allow);
    buttons->addWidget(m_deny);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Both handlers send the card's own copy of the action, since the constructor's reference may
    // be gone by the time of a click.
    connect(m_allow, &QPushButton::clicked, this, [this] { Q_EMIT allowRequested(m_action); });
    connect(m_deny, &QPushButton::clicked, this, [this] { Q_EMIT denyRequested(m_action); });

    // A script the card cuts short runs only once it has been read whole.
    if (m_showFull) {
        // This block has to follow both addScriptLines(), which sets m_showFull, and the creation
        // of the buttons, because showFullScript() uses m_allow.
        m_allow->setEnabled(false);
        // The signal emitted by this call reaches no outside receiver, as nobody can have
        // connected to a card still under construction.
        if (shownWhole) showFullScript();
    }
}

// Runs before the buttons exist, so it must not touch m_allow; it leaves that to the end of the
// constructor.
void AgentActionCard::addScriptLines(QVBoxLayout* column)
{
    column->addWidget(caption(l10n("agent.scriptBody", m_lang), Tone::secondary, this));
    m_previewBox = scriptBox(this);
    m_preview = new ChatText(m_previewBox);
    m_preview->setFont(StyleKit::fixedFont(10));
    ChatStyle::setTone(m_preview, Tone::primary);
    m_preview->setText(m_action.scriptPreview());
    m_previewBox->layout()->addWidget(m_preview);
    column->addWidget(m_previewBox);
    if (m_action.scriptPreviewIsCut()) {
        m_showFull = smallButton(l10n("agent.showFullScript", m_lang), this);
        m_showFull->setFlat(true);
        ChatStyle::setTone(m_showFull, Tone::accent);
        connect(m_showFull, &QPushButton::clicked, this, &AgentActionCard::showFullScript);
        column->addWidget(m_showFull, 0, Qt::AlignLeft);
    }
    const QString& script = m_action.scriptText();
    // The character count is taken from the script text that the full box shows, not from the
    // preview.
    const QString stats = l10n("agent.scriptStats", {QString::number(m_action.scriptLines()), QString::number(Text::graphemeCount(script))}, m_lang);
    column->addWidget(caption(stats, Tone::secondary, this));
}

void AgentActionCard::showFullScript()
{
    // A second call does nothing, so a card emits fullScriptShown() at most once. Cards of other
    // kinds have no preview box and return here too.
    if (m_fullScript || !m_previewBox) return;
    m_fullScript = new QPlainTextEdit(m_previewBox);
    m_fullScript->setReadOnly(true);
    m_fullScript->setFrameShape(QFrame::NoFrame);
    m_fullScript->setFont(StyleKit::fixedFont(10));
    m_fullScript->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The viewport and the base colour are both made see-through so that the red tint of the box
    // stays visible behind the script.
    m_fullScript->viewport()->setAutoFillBackground(false);
    QPalette p = m_fullScript->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    m_fullScript->setPalette(p);
    ChatStyle::setTone(m_fullScript, Tone::primary);
    m_fullScript->setPlainText(m_action.scriptText());
    m_fullScript->setFixedHeight(kFullScriptHeight);
    // Hidden rather than deleted, so the pointer from scriptPreview() stays valid.
    m_preview->hide();
    m_previewBox->layout()->addWidget(m_fullScript);
    if (m_showFull) m_showFull->hide();
    // Allow opens only after the whole text is in its box. The signal comes last, so a receiver
    // already finds scriptShownWhole() true.
    m_allow->setEnabled(true);
    Q_EMIT fullScriptShown(m_action.id);
}
