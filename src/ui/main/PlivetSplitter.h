#pragma once

#include <QSplitter>
#include <QString>
#include <QTimer>


// A two-pane split whose second pane keeps the size the user gave it: across launches (the size
// is stored under a settings key) and whatever the split's own size (the first pane takes up the
// change). A split too small for that size squeezes the second pane for as long as it stays too
// small; it comes back to the user's size when there is room again. Only the user's drags of the
// divider change that size and store it; a double click on the divider puts it back to the
// default and stores that. Layouts, resizes and squeezes store nothing. Sizes are in
// device-independent pixels. Main thread.
class PlivetSplitter : public QSplitter {
    Q_OBJECT
public:
    struct Options {
        Qt::Orientation axis = Qt::Horizontal;  // Horizontal: side by side; Vertical: stacked
        QString storeKey;                        // where the second pane's size is kept
        int defaultSecond = 0;                   // when nothing usable is stored, and on reset
        int minFirst = 0;
        int minSecond = 0;
    };

    static constexpr int kSaveDelayMs = 350;

    // Takes both panes; reads the stored size (values of 1 or less count as none), which every
    // layout with real bounds keeps to as far as the room allows.
    PlivetSplitter(const Options& options, QWidget* first, QWidget* second, QWidget* parent = nullptr);
    // A pending save is dropped; a press not yet released stops counting as a drag.
    ~PlivetSplitter() override;

    const Options& options() const { return m_options; }
    // The second pane's extent along the axis; 0 unless the split holds exactly two panes.
    int sideSize() const;
    // The size the second pane is given when there is room: the user's (or the stored) one.
    int wantedSecond() const { return m_wanted; }
    // Where a press counts as one on the divider: the line and 4 pixels either side, along its
    // whole length; empty unless there are exactly two panes.
    QRect dividerHitRect() const;
    // A press on this divider has not been released yet.
    bool dragging() const { return m_dragging; }
    bool savePending() const { return m_save.isActive(); }

    // From the divider: a press (a double click resets the size at once and stores it), the
    // release that ends it (stores at once), and where a drag may put the divider.
    void dividerPressed(bool doubleClick);
    void dividerReleased();
    int legalDividerPosition(int pos) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int extent() const;
    int available() const;
    // Lays both panes out around the second pane's wanted size.
    void applyLayout();
    void dividerMoved();
    void saveNow();

    Options m_options;
    int m_wanted = 0;
    bool m_laidOut = false;
    bool m_dragging = false;
    // The divider has moved since the press.
    bool m_moved = false;
    QTimer m_save;
};
