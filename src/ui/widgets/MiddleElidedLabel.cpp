/*
 * Shows text on a limited number of lines by cutting characters out of its middle. elided() finds
 * the longest cut that fits by laying out trial texts, and both heightForWidth() and paintEvent()
 * lay out its result with the same helper, so the measured height matches what is drawn at that
 * width.
 */
#include "widgets/MiddleElidedLabel.h"

#include "foundation/Text.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Lays `text` out in lines of `width`; stops counting once a line past `limit` begins.
int wrappedLines(QTextLayout& layout, qreal width, int limit)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The result is at most limit + 1, which is enough to tell callers that the text does not
        // fit.
        if (++lines > limit) break;
    }
    layout.endLayout();
    return lines;
}

QString oneParagraph(const QString& text)
{
    QString flat = text;
    // QTextLayout handles a single paragraph, so a newline has to become a line separator to force
    // a break inside it.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return flat;
}

int lineCount(const QString& text, const QFont& font, int width, int limit)
{
    QTextLayout layout(oneParagraph(text), font);
    return wrappedLines(layout, width, limit);
}

}  // namespace

MiddleElidedLabel::MiddleElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(qMax(1, maxLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

QString MiddleElidedLabel::elided(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || lineCount(text, font, width, maxLines) <= maxLines) return text;
    const QStringList characters = Text::graphemes(text);
    const auto cut = [&characters](qsizetype kept) {
        // The head gets the odd character: of "abcdefghij", 5 kept characters give "abc…ij".
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept - head;
        return QStringList(characters.mid(0, head)).join(QString()) + QStringLiteral("…") +
               QStringList(characters.mid(characters.size() - tail)).join(QString());
    };
    // The most characters that still fit; the fitting cuts form a prefix of the counts.
    qsizetype low = 0;
    // The whole text has already failed to fit, so at least one character must go.
    qsizetype high = characters.size() - 1;
    while (low < high) {
        // Rounding up keeps the search moving: with low 3 and high 4, rounding down would try 3
        // again and never end. If no count fits, low stays 0 and the result is "…" alone.
        const qsizetype mid = (low + high + 1) / 2;
        if (lineCount(cut(mid), font, width, maxLines) <= maxLines) low = mid;
        else high = mid - 1;
    }
    return cut(low);
}

int MiddleElidedLabel::heightForWidth(int width) const
{
    if (m_text.isEmpty()) return fontMetrics().lineSpacing();
    // The lines' own heights: characters from fallback fonts (CJK) may make them taller.
    QTextLayout layout(oneParagraph(elided(m_text, font(), qMax(1, width), m_maxLines)), font());
    const int lines = qMin(m_maxLines, wrappedLines(layout, qMax(1, width), m_maxLines));
    // Each line is placed below the heights of those before it, so the bottom of the last one is
    // the total height.
    const QTextLine last = layout.lineAt(lines - 1);
    return static_cast<int>(std::ceil(last.y() + last.height()));
}

QSize MiddleElidedLabel::sizeHint() const
{
    const int natural = fontMetrics().horizontalAdvance(m_text);
    // A text 700 pixels long asks for 400 and the height of its wrapped lines; one of 150 asks for
    // just 150.
    return QSize(qMin(natural, 400), heightForWidth(qMin(natural, 400)));
}

QSize MiddleElidedLabel::minimumSizeHint() const { return QSize(fontMetrics().horizontalAdvance(QStringLiteral("M…M")), fontMetrics().lineSpacing()); }

void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout(oneParagraph(shownText()), font());
    wrappedLines(layout, width(), m_maxLines);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    layout.draw(&p, QPointF(0, 0));
}

void MiddleElidedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}
