/*
 * Shows text at its full height on a rounded background, with an optional note below. The
 * constructor fills an inner plain-text view, which sets its own fixed height whenever its width
 * changes, so wrapping decides how tall the panel gets. The view draws no background; the panel's
 * paintEvent() supplies fill and border for text and note together.
 */
#include "main/PreviewTextPanel.h"

#include "widgets/StyleKit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

constexpr qreal kRadius = 12;
constexpr int kTextPadding = 14;

// A read-only text view without scroll bars whose height follows the laid-out text at its width.
class FittedTextView : public QPlainTextEdit {
public:
    explicit FittedTextView(QWidget* parent) : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setBackgroundVisible(false);
        QPalette colours = palette();
        // Lets the panel's rounded fill show through. Only this view's palette changes, so the
        // panel still paints with its own Base colour.
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
        document()->setDocumentMargin(0);
    }

    // Adds up the blocks, because a plain-text layout gives its document height in lines, not
    // pixels. Three blocks of 16.5 make 49.5, rounded up to 50; with no frame and the 2 spare
    // pixels the view gets 52.
    void fit()
    {
        qreal height = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            height += blockBoundingRect(block).height();
        setFixedHeight(static_cast<int>(std::ceil(height)) + 2 * frameWidth() + 2);
    }

protected:
    // Laid out again only for a new width: the whole text is laid out once per width.
    void resizeEvent(QResizeEvent* event) override
    {
        // The base comes first: it rewraps the text to the new width, which fit() then measures.
        // The height set there causes another resize, but at the same width, so it ends.
        QPlainTextEdit::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) fit();
    }
};

}  // namespace

PreviewTextPanel::PreviewTextPanel(const QString& text, const QFont& font, const QString& note, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* view = new FittedTextView(this);
    m_view = view;
    view->setFont(font);
    // Font and text go in before the layout gives the view its width, since fit() runs only when
    // the width changes.
    view->setPlainText(text);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    padded->addWidget(view);
    stack->addLayout(padded);
    if (!note.isEmpty()) {
        m_note = new QLabel(note, this);
        m_note->setFont(StyleKit::caption());
        m_note->setWordWrap(true);
        StyleKit::setTextColor(m_note, StyleKit::secondary(palette()));
        m_note->setContentsMargins(kTextPadding, 8, kTextPadding, 8);
        stack->addWidget(m_note);
    }
}

QString PreviewTextPanel::text() const { return m_view->toPlainText(); }
QFont PreviewTextPanel::textFont() const { return m_view->font(); }
QString PreviewTextPanel::note() const { return m_note ? m_note->text() : QString(); }

void PreviewTextPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inside, kRadius, kRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(StyleKit::primary(palette(), 0.08), 1));
    painter.drawPath(shape);
}
