#pragma once

#include <QObject>

class QScrollBar;

// Tells from where the user scrolls a list whether they are near its bottom: within `threshold`
// pixels of the scroll bar's maximum. It looks only at the positions the user scrolls to, never at
// changes of the range, so content growing below the view does not count as leaving the bottom.
class BottomStickinessDetector : public QObject {
    Q_OBJECT
public:
    BottomStickinessDetector(QScrollBar* bar, int threshold, QObject* parent = nullptr);

    int threshold() const { return m_threshold; }
    // max(0, maximum − position) for a position of the bar.
    int distanceFromBottom(int position) const;

Q_SIGNALS:
    // After each scroll action of the user: whether the position it leads to is near the bottom.
    void pinnedChanged(bool pinned);

private:
    QScrollBar* m_bar;
    int m_threshold;
};
