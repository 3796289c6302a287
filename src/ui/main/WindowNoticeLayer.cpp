/*
 * Shows the notice center's current notice as a card over the host widget and hides the card when
 * there is none. The center's change signal drives refresh, which fills in the text and button,
 * works out the place from the host's size and starts the slide. The two buttons only call the
 * center, so the card itself changes when the center reports a new state. An event filter on the
 * host repeats the placement after a resize.
 */
#include "main/WindowNoticeLayer.h"

#include "app/AppAppearance.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"
#include "window/WindowNoticeCenter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kSlide = 12;
constexpr int kSlideMs = 180;
}  // namespace

WindowNoticeLayer::WindowNoticeLayer(WindowNoticeCenter& center, QWidget* host) : QWidget(host), m_center(center)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    m_text = new QLabel(this);
    m_text->setFont(StyleKit::callout());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_action = new QPushButton(this);
    m_action->setFont(StyleKit::smallControl());
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(10, 10));
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    connect(m_action, &QPushButton::clicked, this, [this] { m_center.runAction(); });
    connect(m_close, &QToolButton::clicked, this, [this] { m_center.dismiss(); });
    connect(&m_center, &WindowNoticeCenter::noticeChanged, this, &WindowNoticeLayer::refresh);

    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    host->installEventFilter(this);
    restyle(false);
    // The center may already hold a notice at this point; without one this call hides the card.
    refresh();
}

QRect WindowNoticeLayer::placement() const
{
    const QWidget* host = parentWidget();
    // Capped at the maximum and never negative: a host 300 wide gives 268, one 600 wide gives 420.
    const int width = std::min(kMaximumWidth, std::max(0, host->width() - 2 * kMargin));
    // The wrapped text makes the height depend on the width, so the layout is asked for it at the
    // final width.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    return {host->width() - kMargin - width, host->height() - kMargin - height, width, height};
}

void WindowNoticeLayer::refresh()
{
    const std::optional<WindowNotice>& notice = m_center.notice();
    if (!notice) {
        m_slide->stop();
        // Forgetting the id lets the same notice slide in again when it returns after a gap.
        m_shown = QUuid();
        hide();
        return;
    }
    m_text->setText(notice->text);
    m_action->setText(StyleKit::buttonText(notice->actionTitle.value_or(QString())));
    m_action->setVisible(notice->actionTitle.has_value());
    const QRect target = placement();
    setGeometry(target);
    raise();
    show();
    // A notice of its own slides in; the same notice again stays where it is.
    if (notice->id != m_shown) {
        m_shown = notice->id;
        m_slide->stop();
        // Starts 12 pixels below the final place and moves up to it.
        m_slide->setStartValue(target.topLeft() + QPoint(0, kSlide));
        m_slide->setEndValue(target.topLeft());
        m_slide->start();
    }
}

bool WindowNoticeLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        // A running slide would keep pulling the card to the end point computed for the old host
        // size, so it stops before the new geometry is set. A hidden card is skipped, as refresh
        // places it before showing it.
        m_slide->stop();
        setGeometry(placement());
    }
    return QWidget::eventFilter(watched, event);
}

void WindowNoticeLayer::restyle(bool dark)
{
    m_dark = dark;
    const QPalette palette = AppAppearance::palette(dark);
    StyleKit::setTextColor(m_text, palette.color(QPalette::WindowText));
    m_close->setIcon(SystemSymbol::icon(QStringLiteral("xmark"), 10, StyleKit::secondary(palette)));
    update();
}

void WindowNoticeLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = AppAppearance::palette(m_dark);
    // Inset by half a pixel, so that the one-pixel outline falls on whole pixels and stays inside
    // the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(0.96f);
    painter.fillPath(path, fill);
    painter.setPen(QPen(StyleKit::primary(palette, 0.16), 1));
    painter.drawPath(path);
}
