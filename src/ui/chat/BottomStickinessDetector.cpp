#include "chat/BottomStickinessDetector.h"

#include <QScrollBar>

BottomStickinessDetector::BottomStickinessDetector(QScrollBar* bar, int threshold, QObject* parent)
    : QObject(parent), m_bar(bar), m_threshold(threshold)
{
    // Emitted for the user's actions only, once the slider position holds where they lead.
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this] { Q_EMIT pinnedChanged(distanceFromBottom(m_bar->sliderPosition()) <= m_threshold); });
}

int BottomStickinessDetector::distanceFromBottom(int position) const { return qMax(0, m_bar->maximum() - position); }
