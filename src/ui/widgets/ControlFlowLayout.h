#pragma once

#include <QHash>
#include <QLayout>
#include <QList>

// A row of controls that goes onto further rows rather than cut any of them: items stand left
// to right at their ideal widths while they fit, and the next item that does not fit starts a new
// row. An item wider than a whole row gets the row's width (never less than its minimum) and the
// height it needs there. What a row leaves over goes to its stretching item, or else opens a gap
// before the item named by `setGapBefore`: that item and those after it stand at the trailing
// edge of their rows.
// Items are centred vertically in their row. It is never narrower than its widest item's minimum.
// With equal shares the items split one row evenly while every share holds every item's
// minimum, and otherwise stand one under the other at the full width.
class ControlFlowLayout : public QLayout {
public:
    explicit ControlFlowLayout(int spacing = 8, QWidget* parent = nullptr);
    ~ControlFlowLayout() override;

    // `stretch`: the item takes what its row leaves over.
    void addWidget(QWidget* widget, bool stretch = false);
    void setGapBefore(int index) { m_gapBefore = index; }
    void setEqualShares(bool equal) { m_equalShares = equal; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem* item;
        bool stretch;
    };
    // Lays the shown items out in `rect` (moving them only when `apply`); gives the height used.
    int place(const QRect& rect, bool apply) const;

    QList<Entry> m_items;
    int m_spacing;
    int m_gapBefore = -1;
    bool m_equalShares = false;
    // Heights asked for by width, until the items change.
    mutable QHash<int, int> m_heights;
};
