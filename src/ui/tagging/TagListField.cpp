/*
 * Turns typed text into tags and keeps one chip widget per tag in front of the text field. The
 * private line edit hands Return and Escape to commit and removeLast through callbacks, while each
 * text change goes to draftEdited, which looks for commas. After construction, every change of the
 * list ends in assign, which stores it, rebuilds the chips and then emits tagsChanged. A chip
 * remembers only its index, which stays right because all chips are rebuilt on each change.
 */
#include "tagging/TagListField.h"

#include "foundation/Text.h"
#include "tagging/WrapLayout.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <functional>

namespace {

// The text field: Return and Escape are the field's own commands and go no further (a dialog
// around it must not take them as its default or cancel button). Its ideal width follows the
// text, never below the minimum.
class DraftEdit : public QLineEdit {
public:
    std::function<void()> onReturn;
    std::function<void()> onEscape;

    explicit DraftEdit(QWidget* parent) : QLineEdit(parent)
    {
        setFrame(false);
        setFont(StyleKit::callout());
        setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The size hint depends on the text, so the layout must be told to ask again after each
        // change; otherwise the field would keep its old width while the user types.
        connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override
    {
        // An empty field is measured by its placeholder. A text 100 pixels wide gives 108; one 30
        // wide gives 38 and is raised to the minimum of 70.
        const QString shown = text().isEmpty() ? placeholderText() : text();
        const int textWidth = fontMetrics().horizontalAdvance(shown) + 8;
        return QSize(qMax(TagListField::kMinimumDraftWidth, textWidth), QLineEdit::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The base class does not see these keys, so QLineEdit emits no returnPressed for
            // them; the callback is the only notice.
            if (onReturn) onReturn();
            event->accept();
            return;
        case Qt::Key_Escape:
            if (onEscape) onEscape();
            event->accept();
            return;
        default:
            QLineEdit::keyPressEvent(event);
        }
    }
};

// One tag: its text and a remove button on an accent-tinted capsule.
class Chip : public QWidget {
public:
    Chip(const QString& text, std::function<void()> onRemove, QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 6, 3);
        row->setSpacing(4);
        auto* label = new QLabel(text, this);
        label->setFont(StyleKit::callout());
        // Tags are user text: one with angle brackets must show as typed and not be read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("chipText"));
        row->addWidget(label, 0, Qt::AlignVCenter);
        auto* remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("chipRemove"));
        remove->setAutoRaise(true);
        remove->setFixedSize(14, 14);
        remove->setIconSize(QSize(8, 8));
        remove->setIcon(StyleKit::symbolIcon(QStringLiteral("xmark"), 8, StyleKit::primary(palette(), 0.75)));
        // Clicking the button must not take the keyboard focus from the text field.
        remove->setFocusPolicy(Qt::NoFocus);
        // The surrounding field sets an I-beam cursor, which children inherit unless they set
        // their own.
        remove->setCursor(Qt::ArrowCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        connect(remove, &QToolButton::clicked, this, std::move(onRemove));
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward, so that the 1-pixel stroke centred on the path lies inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor fill = StyleKit::accent(palette());
        fill.setAlphaF(0.18f);
        QColor stroke = StyleKit::accent(palette());
        stroke.setAlphaF(0.35f);
        p.fillPath(capsule, fill);
        p.setPen(QPen(stroke, 1));
        p.drawPath(capsule);
    }
};

}  // namespace

// Builds the first chips through rebuildChips and not through assign, so the initial tags cause no
// tagsChanged. The text field goes into the layout first, and the chips are then inserted before
// it.
TagListField::TagListField(const QString& placeholder, const QStringList& tags, QWidget* parent)
    : QWidget(parent), m_tags(tags), m_layout(new WrapLayout(kSpacing)), m_edit(new DraftEdit(this))
{
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    setLayout(m_layout);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusProxy(m_edit);
    setCursor(Qt::IBeamCursor);

    // The cast holds because the initialiser list creates m_edit as a DraftEdit; the header knows
    // it only as a QLineEdit.
    auto* edit = static_cast<DraftEdit*>(m_edit);
    edit->setPlaceholderText(placeholder);
    edit->onReturn = [this] { commit(); };
    edit->onEscape = [this] { removeLast(); };
    connect(m_edit, &QLineEdit::textChanged, this, &TagListField::draftEdited);
    m_layout->addWidget(m_edit);
    rebuildChips();
}

QString TagListField::placeholder() const { return m_edit->placeholderText(); }

void TagListField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
    // A new placeholder emits no textChanged, so the width is refreshed by hand.
    m_edit->updateGeometry();
}

QString TagListField::draft() const { return m_edit->text(); }

void TagListField::setTags(const QStringList& tags)
{
    // An equal list causes neither a rebuild nor a signal, so an owner that writes the list back
    // from tagsChanged does not start a loop.
    if (tags == m_tags) return;
    assign(tags);
}

void TagListField::assign(const QStringList& tags)
{
    // List and chips are up to date before the signal goes out, so a listener that calls tags()
    // sees the new state.
    m_tags = tags;
    rebuildChips();
    Q_EMIT tagsChanged(m_tags);
}

void TagListField::removeAt(int index)
{
    if (index < 0 || index >= m_tags.size()) return;
    QStringList next = m_tags;
    next.removeAt(index);
    assign(next);
}

QStringList TagListField::split(const QString& text)
{
    QStringList out;
    QString piece;
    const auto flush = [&] {
        const QString trimmed = Text::trimmedWhitespace(piece);
        if (!trimmed.isEmpty()) out.append(trimmed);
        piece.clear();
    };
    // By characters as the user sees them: a comma carrying a combining mark is no comma.
    for (const QString& g : Text::graphemes(text)) {
        if (g == QLatin1String(",") || g == QStringLiteral("\uFF0C")) {
            flush();
        } else {
            piece += g;
        }
    }
    // The text after the last comma is a piece too. "a, ,b" yields "a" and "b": the blank middle
    // piece trims to nothing and is dropped.
    flush();
    return out;
}

void TagListField::commit()
{
    const QString tag = Text::trimmedWhitespace(m_edit->text());
    // The whole text becomes one tag, without going through split. The field is cleared even if it
    // held only white space; the textChanged this causes reaches draftEdited, which finds no comma
    // and returns.
    if (!tag.isEmpty()) assign(m_tags + QStringList{tag});
    m_edit->clear();
}

void TagListField::draftEdited(const QString& text)
{
    const QStringList chars = Text::graphemes(text);
    if (!chars.contains(QStringLiteral(",")) && !chars.contains(QStringLiteral("\uFF0C"))) return;
    const QStringList parts = split(text);
    // "red,blue" adds two tags, "red," adds one and "," alone adds none; the field is emptied in
    // all three cases.
    if (!parts.isEmpty()) assign(m_tags + parts);
    m_edit->clear();
}

void TagListField::removeLast()
{
    // With text in the field Escape changes nothing, so a tag is not lost while a draft is being
    // typed.
    if (!m_edit->text().isEmpty() || m_tags.isEmpty()) return;
    QStringList next = m_tags;
    next.removeLast();
    assign(next);
}

void TagListField::rebuildChips()
{
    // A chip may be the sender of the click that got us here: it goes once the event is done.
    for (QWidget* chip : std::as_const(m_chips)) {
        // Taken out of the layout at once, because the widget itself lives on until the event loop
        // deletes it.
        m_layout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < m_tags.size(); ++i) {
        auto* chip = new Chip(m_tags.at(i), [this, i] { removeAt(i); }, this);
        // Index i keeps the chips in tag order and pushes the text field to the end.
        m_layout->insertWidget(i, chip);
        // A child created under a visible parent starts hidden, and the layout skips hidden
        // widgets.
        chip->show();
        m_chips.append(chip);
    }
    updateGeometry();
}

int TagListField::heightForWidth(int width) const { return qMax(kMinimumHeight, m_layout->heightForWidth(width)); }

QSize TagListField::sizeHint() const
{
    QSize s = m_layout->sizeHint();
    s.setHeight(qMax(kMinimumHeight, s.height()));
    return s;
}

QSize TagListField::minimumSizeHint() const
{
    QSize s = m_layout->minimumSize();
    s.setHeight(qMax(kMinimumHeight, s.height()));
    return s;
}

void TagListField::mousePressEvent(QMouseEvent* event)
{
    // Presses that no child handles arrive here, so a click on the blank area lets the user type.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TagListField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, StyleKit::primary(palette(), 0.06));
    p.setPen(QPen(StyleKit::primary(palette(), 0.14), 1));
    p.drawPath(path);
}
