#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// A grid of equally wide columns, as many as fit at `minColumnWidth` or more (at least one),
// filled row by row; `spacing` separates columns and rows. Each item keeps its ideal size (never
// wider than its column) at the leading top of its cell; a row is as high as its highest item.
class AdaptiveGridLayout : public QLayout {
public:
    explicit AdaptiveGridLayout(int minColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // How many columns fit in `width`.
    static int columnCount(int width, int minColumnWidth, int spacing);
    int columns(int width) const { return columnCount(width, m_minColumnWidth, m_spacing); }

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

private:
    // Lays the items out in `rect` (moving them only when `apply`); gives the height used.
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minColumnWidth;
    int m_spacing;
};
