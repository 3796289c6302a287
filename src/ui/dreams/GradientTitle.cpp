/*
 * Draws a wrapping title by joining the outlines of its glyphs into one path and filling that path
 * with a gradient. Measuring and painting both go through layOut(), so for the same width and font
 * the height reported to the parent layout matches the lines painted. A new text or font asks the
 * parent layout for new geometry; the path itself is rebuilt on every paint and not kept.
 */
#include "dreams/GradientTitle.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// Lays `text` out in lines of `width` and returns the height they take.
qreal layOut(QTextLayout& layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout(), as textPath() reads the glyph runs later.
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // y is the sum of the heights so far: three lines of 20 start at 0, 20 and 40, and 60 is
        // returned.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

GradientTitle::GradientTitle(const QLinearGradient& gradient, QWidget* parent) : QWidget(parent), m_gradient(gradient)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GradientTitle::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QPainterPath GradientTitle::textPath(int width) const
{
    QTextLayout layout(m_text, font());
    layOut(layout, width);
    QPainterPath path;
    // Each run carries the font that holds its glyphs, so fallback fonts (Han, kana) draw too.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
    }
    return path;
}

int GradientTitle::heightForWidth(int width) const
{
    if (m_text.isEmpty()) return 0;
    QTextLayout layout(m_text, font());
    // Rounded up so that a fraction of the last line is not cut off: 40.2 becomes 41. A width of
    // zero or less is laid out as 1.
    return int(std::ceil(layOut(layout, qMax(width, 1))));
}

QSize GradientTitle::sizeHint() const
{
    // The advance is a whole number while the layout measures in fractions; the spare pixel keeps
    // a title that just fits from wrapping.
    const int width = QFontMetrics(font()).horizontalAdvance(m_text) + 1;
    return {width, heightForWidth(width)};
}

// One font height wide, so a layout may squeeze the title far below its one-line width and let it
// wrap.
QSize GradientTitle::minimumSizeHint() const { return {QFontMetrics(font()).height(), 0}; }

void GradientTitle::paintEvent(QPaintEvent*)
{
    const QPainterPath path = textPath(width());
    // Also true for a text of blanks alone, whose glyphs have no outline.
    if (path.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient is laid over the path's own bounds: from the first ink to the last.
    p.fillPath(path, QBrush(m_gradient));
}

void GradientTitle::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}
