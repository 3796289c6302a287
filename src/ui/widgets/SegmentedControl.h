#pragma once

#include <QStringList>
#include <QWidget>

// A row of segments of which exactly one is selected; the label is never shown. The segments
// are equally wide while that leaves every text its room; in a narrower row the longer texts keep
// their room and the others share what is left. It is never narrower than all its texts.
// Choosing another segment by mouse or arrow keys emits `activated`; choosing the selected one
// does nothing. `setCurrentIndex` moves the selection without a signal.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The segment's rectangle in widget coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    // Each segment's width in a row `width` wide.
    QList<int> widths(int width) const;

    QStringList m_items;
    int m_current = -1;
};
