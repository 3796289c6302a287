#pragma once

#include <QSplitter>
#include <QString>
#include <QTimer>

#include <optional>

// A two-pane split whose second pane keeps its size: across launches (the size is stored under
// a settings key) and when the split is resized along its axis (the first pane takes up the
// change). A double click on the divider puts the second pane back to its default size. Sizes
// are in device-independent pixels. Main thread.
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

    // Takes both panes; reads the stored size (values of 1 or less count as none), which the
    // first layout with real bounds applies.
    PlivetSplitter(const Options& options, QWidget* first, QWidget* second, QWidget* parent = nullptr);
    // A pending save is dropped; a press not yet released stops counting as a drag.
    ~PlivetSplitter() override;

    const Options& options() const { return m_options; }
    // The second pane's extent along the axis; 0 unless the split holds exactly two panes.
    int sideSize() const;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int extent() const;
    int available() const;
    // Lays both panes out around the second pane's wanted size: a pending one, else its own.
    void applyLayout();
    void scheduleSave();
    void saveNow();

    Options m_options;
    std::optional<int> m_pendingSecond;
    bool m_dragging = false;
    QTimer m_save;
};
