/*
 * Steps an integer through two buttons and keeps their enabled state in line with the value and
 * the range. Both setters and a step end in the same refresh, while only a step clamps and emits.
 */
#include "widgets/Stepper.h"

#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

Stepper::Stepper(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_down(new QToolButton(this)), m_up(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_label);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    for (QToolButton* b : {m_down, m_up}) {
        b->setFont(StyleKit::smallControl());
        b->setFixedSize(18, 18);
        // Tab reaches the buttons, but a click doesn't take the focus from where it was.
        b->setFocusPolicy(Qt::TabFocus);
        pair->addWidget(b);
    }
    m_down->setObjectName(QStringLiteral("decrement"));
    m_up->setObjectName(QStringLiteral("increment"));
    m_down->setText(QStringLiteral("\u2212"));
    m_up->setText(QStringLiteral("+"));
    row->addLayout(pair);
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    updateButtons();
}

void Stepper::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    updateButtons();
}

void Stepper::setValue(int value)
{
    m_value = value;
    updateButtons();
}

void Stepper::stepBy(int direction)
{
    // With value 95, step 10 and maximum 100, a step up gives 100, not 105.
    const int next = direction > 0 ? qMin(m_value + m_step, m_max) : qMax(m_value - m_step, m_min);
    if (next == m_value) return;
    m_value = next;
    updateButtons();
    // The value and buttons are already up to date, so a slot may read them or call `setValue`.
    Q_EMIT valueChanged(m_value);
}

void Stepper::updateButtons()
{
    m_down->setEnabled(m_value > m_min);
    m_up->setEnabled(m_value < m_max);
}
