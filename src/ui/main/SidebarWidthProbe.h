#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Remembers the sidebar's width as the user leaves it. It is told the widths the user's drags of
// the sidebar's edge give the column, and commits a new one 0.4 s after the last that counts:
// limited to the allowed range, more than 2 pixels away from the stored width, and not during a
// drag of a split container's divider (which neither starts nor cancels a commit). Widths that
// come from anything else (the window coming on screen, a resize, a squeeze by a small window,
// the column hidden) are never measured, so never stored.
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

    SidebarWidthProbe(Width width, double lower, double upper, QObject* parent = nullptr);

    // One width the user's drag gave the column.
    void measured(double width);
    // Drops the commit waiting to run, if any.
    void cancel() { m_commit.stop(); }
    bool commitPending() const { return m_commit.isActive(); }

private:
    Width m_width;
    double m_lower;
    double m_upper;
    double m_pending = 0;
    QTimer m_commit;
};
