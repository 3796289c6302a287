/*
 * Shows one turn either as a question or as an answer; the role picks the builder once, in the
 * constructor. An answer's parts sit in a column layout inside the box, while a question has no
 * layout and placeParts() positions it by hand from questionWidth(). A new state of the turn
 * passes through setTurn() to refresh(), which fills the texts, hides the parts without content
 * and calls updateGeometry(), so that the surrounding layout asks for the height again.
 */
#include "chat/ChatBubble.h"

#include "chat/ChatDisclosureButton.h"
#include "chat/ChatStyle.h"
#include "chat/ChatSymbol.h"
#include "chat/ChatText.h"
#include "chat/RoundedBox.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using ChatStyle::Tone;

namespace {

// The question's width, height and placement all reckon with this padding by hand, so the three
// have to use the same value.
constexpr int kPadding = 10;
constexpr int kQuestionInset = 48;  // the least free space left of a question
constexpr int kSymbol = 11;

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

// The items "12" and "3.5" become "12 · 3.5".
QString unverifiedLine(const QStringList& items) { return items.join(QStringLiteral(" · ")); }

// A row of a symbol and a wrapping caption, aligned at their tops.
QWidget* symbolRow(const QString& symbol, Tone tone, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* mark = new ChatSymbol(symbol, kSymbol, tone, row);
    layout->addWidget(mark, 0, Qt::AlignTop);
    // The caption may arrive without a parent; from here on the row owns it and deletes it.
    text->setParent(row);
    ChatStyle::setTone(text, tone);
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

}  // namespace

ChatBubble::ChatBubble(const ChatTurn& turn, AppLanguage lang, bool thinkingOpen, QWidget* parent)
    : QWidget(parent), m_turn(turn), m_lang(lang)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (turn.role == ChatRole::user) buildQuestion();
    else buildAnswer(thinkingOpen);
    // The builders leave the content empty, so this call is needed to fill it and to hide what the
    // turn lacks.
    refresh();
}

void ChatBubble::buildQuestion()
{
    m_box = new RoundedBox({Tone::accent, 0.18, 12, std::nullopt, 0}, this);
    m_content = new ChatText(m_box);
    m_content->setFont(StyleKit::callout());
    ChatStyle::setTone(m_content, Tone::primary);
}

void ChatBubble::buildAnswer(bool thinkingOpen)
{
    m_box = new RoundedBox({Tone::secondary, 0.08, 12, std::nullopt, 0}, this);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(4);

    m_thinkingGroup = new QWidget(m_box);
    auto* thinking = new QVBoxLayout(m_thinkingGroup);
    thinking->setContentsMargins(0, 0, 0, 0);
    thinking->setSpacing(4);
    m_thinkingToggle = new ChatDisclosureButton(m_thinkingGroup);
    thinking->addWidget(m_thinkingToggle, 0, Qt::AlignLeft);
    // toggled() fires for setChecked() as well as for a click, so both ways of opening the group
    // pass through setThinkingOpen().
    connect(m_thinkingToggle, &QAbstractButton::toggled, this, [this](bool open) {
        setThinkingOpen(open);
        Q_EMIT thinkingToggled(open);
    });
    column->addWidget(m_thinkingGroup);

    m_content = new ChatText(m_box);
    m_content->setFont(StyleKit::callout());
    ChatStyle::setTone(m_content, Tone::primary);
    column->addWidget(m_content);

    m_unverifiedBox = new RoundedBox({Tone::orange, 0.12, 8, Tone::orange, 0.35}, m_box);
    auto* warning = new QVBoxLayout(m_unverifiedBox);
    warning->setContentsMargins(8, 8, 8, 8);
    warning->setSpacing(4);
    QFont heading = StyleKit::caption();
    heading.setWeight(QFont::DemiBold);
    m_unverifiedHeading = ChatStyle::label(QString(), heading, Tone::orange, nullptr);
    warning->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"), Tone::orange, m_unverifiedHeading,
                                 m_unverifiedBox));
    m_unverifiedText = new ChatText(m_unverifiedBox);
    m_unverifiedText->setFont(StyleKit::caption());
    ChatStyle::setTone(m_unverifiedText, Tone::orange);
    warning->addWidget(m_unverifiedText);
    column->addWidget(m_unverifiedBox);

    m_corpusText = ChatStyle::label(QString(), StyleKit::caption(), Tone::secondary, nullptr);
    m_corpusRow = symbolRow(QStringLiteral("doc.text.magnifyingglass"), Tone::secondary, m_corpusText, m_box);
    column->addWidget(m_corpusRow);

    retranslate();
    // Checking the toggle runs the handler above, which creates the thinking text. The bubble's
    // own signal goes unheard here because nobody can be connected to it yet.
    if (thinkingOpen) m_thinkingToggle->setChecked(true);
}

void ChatBubble::setThinkingOpen(bool open)
{
    // The text widget is made at the first opening, so an answer whose thinking stays closed never
    // pays for one. refresh() skips the missing widget until then, which is why the current
    // thinking is set here; afterwards refresh() keeps it up to date even while it is closed.
    if (open && !m_thinkingText) {
        m_thinkingText = new ChatText(m_thinkingGroup);
        m_thinkingText->setFont(StyleKit::caption());
        ChatStyle::setTone(m_thinkingText, Tone::secondary);
        m_thinkingGroup->layout()->addWidget(m_thinkingText);
        m_thinkingText->setText(m_turn.thinking);
    }
    if (m_thinkingText) m_thinkingText->setVisible(open);
    updateGeometry();
}

// A question has no toggle and counts as closed.
bool ChatBubble::thinkingOpen() const { return m_thinkingToggle && m_thinkingToggle->isChecked(); }

void ChatBubble::setTurn(const ChatTurn& turn)
{
    // The new turn must have the role of the first one: refresh() goes by the new role, and the
    // parts of an answer exist only if buildAnswer() made them.
    m_turn = turn;
    refresh();
}

void ChatBubble::refresh()
{
    m_content->setText(m_turn.content);
    m_content->setHidden(m_turn.content.isEmpty());
    if (m_turn.role == ChatRole::assistant) {
        m_thinkingGroup->setHidden(m_turn.thinking.isEmpty());
        if (m_thinkingText) m_thinkingText->setText(m_turn.thinking);
        m_unverifiedBox->setHidden(m_turn.unverified.isEmpty());
        m_unverifiedText->setText(unverifiedLine(m_turn.unverified));
        m_corpusRow->setHidden(!m_turn.corpusHasHoles);
    }
    updateGeometry();
    // Called directly because a question's bubble may need a new width while the row keeps its
    // size, and then no resize event would come to place it.
    placeParts();
}

void ChatBubble::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    m_lang = lang;
    retranslate();
}

void ChatBubble::retranslate()
{
    // A question has no translated text, and its label pointers are null.
    if (m_turn.role != ChatRole::assistant) return;
    m_thinkingToggle->setText(l10n("ai.thinkingProcess", m_lang));
    m_thinkingToggle->updateGeometry();
    m_unverifiedHeading->setText(l10n("ai.unverified", m_lang));
    m_corpusText->setText(l10n("ai.corpusHole", m_lang));
    updateGeometry();
}

int ChatBubble::questionWidth(int width) const
{
    // In a row of 400 the bubble may be 352 wide, which leaves 332 for the text; a text with an
    // ideal width of 100 gives a bubble of 120. The lower bound keeps one pixel for the text in a
    // narrow row: a row of 60 gives 21 instead of 12.
    const int widest = qMax(kPadding * 2 + 1, width - kQuestionInset);
    return qMin(widest, m_content->idealWidth(widest - 2 * kPadding) + 2 * kPadding);
}

int ChatBubble::heightForWidth(int width) const
{
    if (m_turn.role == ChatRole::user) {
        // isHidden() reads the flag refresh() has set, so the answer is right even before the
        // bubble is on screen, where isVisible() would be false. The text is measured at the width
        // placeParts() gives it; otherwise its lines would wrap differently from the height
        // reserved.
        const int text = m_content->isHidden() ? 0 : m_content->heightForWidth(questionWidth(width) - 2 * kPadding);
        return text + 2 * kPadding;
    }
    // An answer's box spans the whole row, so the width is passed on unchanged.
    return m_box->heightForWidth(width);
}

QSize ChatBubble::sizeHint() const
{
    // A width of 0 would give no useful height, so 360 takes its place.
    const int w = width() > 0 ? width() : 360;
    return QSize(w, heightForWidth(w));
}

void ChatBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void ChatBubble::placeParts()
{
    if (m_turn.role == ChatRole::user) {
        const int w = questionWidth(width());
        // Flush with the right edge: in a row of 400 a bubble of 120 starts at x = 280, and its
        // text is 100 wide.
        m_box->setGeometry(width() - w, 0, w, height());
        m_content->setGeometry(kPadding, kPadding, w - 2 * kPadding, height() - 2 * kPadding);
    } else {
        m_box->setGeometry(0, 0, width(), height());
    }
}
