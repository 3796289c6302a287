/*
 * Measures and paints a button label as lines broken by a text layout, while the style supplies
 * the frame and its measures. Wrapped heights, content geometry and painting all go through
 * `layLabel` with the width from `labelWidth`, so the lines measured are the lines drawn. Hints
 * and heights are cached; a change of label, reserve, label visibility, font or style drops them
 * and makes the parent layout ask again. The rectangles are worked out from the current size at
 * each call.
 */
#include "widgets/WrappingButton.h"

#include "widgets/StyleKit.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

WrappingButton::WrappingButton(const QString& label, QWidget* parent) : QPushButton(parent)
{
    // Not Fixed: that would hold it at the height of one line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setLabel(label);
}

void WrappingButton::setLabel(const QString& label)
{
    // An empty label goes on even when nothing changed, so constructing with one still runs the
    // full set-up.
    if (label == m_label && !label.isEmpty()) return;
    m_label = label;
    syncText();
    forgetSizes();
}

void WrappingButton::forgetSizes()
{
    m_hint.reset();
    m_leastWidth.reset();
    m_heights.clear();
    updateGeometry();
    update();
}

void WrappingButton::syncText()
{
    // The button's own text is what it shows, for assistive technology; it is never drawn.
    QPushButton::setText(m_labelShown ? StyleKit::buttonText(m_label) : QString());
}

void WrappingButton::setLeadingReserve(int width)
{
    if (width == m_reserve) return;
    m_reserve = width;
    forgetSizes();
}

void WrappingButton::setLabelShown(bool shown)
{
    if (shown == m_labelShown) return;
    m_labelShown = shown;
    syncText();
    forgetSizes();
}

QSize WrappingButton::chrome() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int across = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                      style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this));
    if (menu()) across += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    const QSize text(0, fontMetrics().height());
    option.text.clear();
    // The style is asked for the height around one line of empty text; taking that line off leaves
    // the frame. A result of 30 for a line of 17 gives 13.
    const int down = style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this).height() - text.height();
    return {across, std::max(0, down)};
}

int WrappingButton::styledHeight() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = QStringLiteral("X");
    const QSize text(fontMetrics().horizontalAdvance(option.text), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this).height();
}

// A button 100 wide with 20 around the label and a reserve of 17 leaves 63; the result never goes
// below 0.
int WrappingButton::labelWidth(int buttonWidth) const { return std::max(0, buttonWidth - chrome().width() - m_reserve); }

QSizeF WrappingButton::layLabel(QTextLayout& layout, int width) const
{
    layout.setText(m_labelShown ? m_label : QString());
    layout.setFont(font());
    QTextOption option;
    // Breaks only where the text allows one; a piece wider than the line stays whole.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    // An empty or hidden label gives no lines and a zero size, which `paintEvent` takes as nothing
    // to draw.
    if (!layout.text().isEmpty()) {
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next `createLine`, as it decides where the next
            // line starts.
            line.setLineWidth(std::max(0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
    }
    layout.endLayout();
    return {widest, y};
}

QSize WrappingButton::sizeHint() const
{
    if (m_hint) return *m_hint;
    QStyleOptionButton option;
    initStyleOption(&option);
    const int text = m_labelShown ? StyleKit::lineWidth(font(), m_label) : 0;
    // The style's size for the whole label on one line (it holds text buttons at a least width).
    option.text = m_labelShown ? m_label : QString();
    const QSize styled = style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                                   QSize(text + m_reserve, fontMetrics().height()), this);
    // The style's width may be too small for label, reserve and frame together; taking the larger
    // one keeps the label on one line at the hinted width.
    const int width = std::max(styled.width(), text + m_reserve + chrome().width());
    m_hint = QSize(width, heightForWidth(width));
    return *m_hint;
}

QSize WrappingButton::minimumSizeHint() const
{
    if (!m_leastWidth) {
        // Laid out in no width at all, each line is one unbreakable piece.
        QTextLayout layout;
        m_leastWidth = int(std::ceil(layLabel(layout, 0).width())) + m_reserve + chrome().width();
    }
    return {*m_leastWidth, sizeHint().height()};
}

int WrappingButton::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd()) return *known;
    QTextLayout layout;
    const QSizeF block = layLabel(layout, labelWidth(width));
    // Three lines of 17 with 13 around them give 64; a single line gets at least the style's own
    // height.
    const int height = std::max(styledHeight(), chrome().height() + int(std::ceil(block.height())));
    // Keeps the cache small while the button is resized through many widths.
    if (m_heights.size() > 64) m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QRect WrappingButton::contentRect() const
{
    const QSize around = chrome();
    const QRect inner = rect().adjusted(around.width() / 2, around.height() / 2, -(around.width() - around.width() / 2),
                                        -(around.height() - around.height() / 2));
    QTextLayout layout;
    const int widest = int(std::ceil(layLabel(layout, labelWidth(width())).width()));
    // With an inner width of 80, a reserve of 17 and text 40 wide, the content is 57 and starts
    // (80 - 57) / 2 = 11 in.
    const int content = std::min(inner.width(), m_reserve + widest);
    // With a menu the indicator stands at the trailing edge: the content keeps to the rest.
    const int left = inner.left() + (inner.width() - content) / 2;
    return {left, inner.top(), content, inner.height()};
}

QRect WrappingButton::textRect() const
{
    const QRect content = contentRect();
    // Cutting off at most the content's width keeps the rectangle's width from going negative in a
    // very narrow button.
    return content.adjusted(std::min(m_reserve, content.width()), 0, 0, 0);
}

QStringList WrappingButton::shownLines() const
{
    QTextLayout layout;
    layLabel(layout, labelWidth(width()));
    QStringList out;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Trimmed because the space at a break belongs to the line before it.
        out.append(layout.text().mid(line.textStart(), line.textLength()).trimmed());
    }
    return out;
}

int WrappingButton::firstLineTop() const
{
    QTextLayout layout;
    const int block = int(std::ceil(layLabel(layout, labelWidth(width())).height()));
    const QRect area = textRect();
    // The font's height is the least block, so a hidden label still gives the place of one line.
    return area.top() + (area.height() - std::max(block, fontMetrics().height())) / 2;
}

void WrappingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Otherwise the style would draw the button's text itself, underneath the lines painted below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QTextLayout layout;
    layLabel(layout, labelWidth(width()));
    if (layout.lineCount() == 0) return;
    const QRect area = textRect();
    const int top = firstLineTop();
    // Each line centred; drawn whole, never clipped to a line box measured in the main font.
    for (int i = 0; i < layout.lineCount(); ++i) {
        // `lineAt` gives a handle into the layout, so moving it moves the line that `draw` paints.
        QTextLine line = layout.lineAt(i);
        line.setPosition(QPointF((area.width() - line.naturalTextWidth()) / 2, line.position().y()));
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    layout.draw(&painter, QPointF(area.left(), top));
}

void WrappingButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forgetSizes();
}
