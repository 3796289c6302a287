#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Remembers the sidebar's width as the user leaves it. It watches the column's width and
// commits a new one 0.4 s after the last change that counts: limited to the allowed range, more
// than 2 pixels away from the stored width, and not during a drag of a split container's divider
// (which neither starts nor cancels a commit). The first measurement after the column comes on
// screen is its restored width, not a choice, and commits nothing; nor does a collapsed column.
class SidebarWidthProbe : public QObject {
    Q_OBJECT
public:
    // The stored width: read for every comparison, written by each commit.
    struct Width {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    static constexpr int kCommitDelayMs = 400;
    static constexpr double kThreshold = 2;

    SidebarWidthProbe(QWidget* column, Width width, double lower, double upper, QObject* parent = nullptr);

    // One new width of the column.
    void measured(double width);
    bool commitPending() const { return m_commit.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Width m_width;
    double m_lower;
    double m_upper;
    bool m_seen = false;
    double m_pending = 0;
    QTimer m_commit;
};
