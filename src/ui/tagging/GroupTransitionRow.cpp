/*
 * Lays out a tag group's optional name and a capsule button for each of its tags, and turns a
 * click into a pick or clear callback. The held tag is fixed when the row is built: a click leaves
 * the row's own state and highlight alone, so a new highlight needs a new row. The buttons are
 * custom painted, and a dynamic property carries their held state out to isActive(), which sees
 * them as plain QAbstractButton pointers.
 */
#include "tagging/GroupTransitionRow.h"

#include "widgets/StyleKit.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Set and read under this one key; the two uses must agree, or isActive() gets an invalid property
// value and answers false for every button.
const char* kActiveProperty = "groupMemberActive";

// A member tag on a capsule: accent fill and white text when held, else a faint fill.
class CapsuleButton : public QAbstractButton {
public:
    CapsuleButton(const QString& text, bool active, QWidget* parent) : QAbstractButton(parent), m_active(active)
    {
        setText(text);
        setFont(StyleKit::caption());
        setProperty(kActiveProperty, active);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Padding of 9 on each side and 3 above and below: a text 40 wide in a font 14 high gives
        // 58 by 20. The Fixed size policy holds the button to this size.
        return QSize(fm.horizontalAdvance(text()) + 2 * 9, fm.height() + 2 * 3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        // Half a pixel in on each side, so the one-pixel outline falls inside the widget instead
        // of being cut at its edge. A height of 20 leaves 19, and so end radii of 9.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, m_active ? StyleKit::accent(pal) : StyleKit::primary(pal, 0.06));
        p.setPen(QPen(m_active ? StyleKit::accent(pal) : StyleKit::primary(pal, 0.16), 1));
        p.drawPath(capsule);
        p.setPen(m_active ? QColor(Qt::white) : StyleKit::primary(pal));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            p.setPen(QPen(StyleKit::accent(pal), 1.5));
            p.drawPath(capsule);
        }
    }

private:
    bool m_active;
};

}  // namespace

GroupTransitionRow::GroupTransitionRow(const TagGroup& group, const std::optional<QString>& activeMember,
                                       std::function<void(const QString&)> onPick, std::function<void()> onClear,
                                       QWidget* parent)
    : QWidget(parent), m_group(group), m_active(activeMember), m_onPick(std::move(onPick)), m_onClear(std::move(onClear))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!m_group.name.isEmpty()) {
        auto* name = new QLabel(m_group.name, this);
        name->setObjectName(QStringLiteral("groupName"));
        // A name such as "<b>x</b>" is shown as typed instead of being read as markup.
        name->setTextFormat(Qt::PlainText);
        name->setFont(StyleKit::caption());
        StyleKit::setTextColor(name, StyleKit::secondary(name->palette()));
        row->addWidget(name, 0, Qt::AlignVCenter);
    }
    for (const QString& tag : std::as_const(m_group.tags)) {
        auto* button = new CapsuleButton(tag, m_active && *m_active == tag, this);
        connect(button, &QAbstractButton::clicked, this, [this, tag] { clicked(tag); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
    }
    row->addStretch(1);
}

bool GroupTransitionRow::isActive(const QAbstractButton* button)
{
    return button && button->property(kActiveProperty).toBool();
}

void GroupTransitionRow::clicked(const QString& tag)
{
    // Tests that a tag is held before comparing; with none held, every click is a pick. An empty
    // callback makes its click do nothing.
    if (m_active && *m_active == tag) {
        if (m_onClear) m_onClear();
    } else if (m_onPick) {
        m_onPick(tag);
    }
}
