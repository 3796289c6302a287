#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// A flow layout: items keep their ideal size and run left to right, wrapping onto further rows;
// `spacing` separates neighbours on a row and the rows themselves. Each item is centred
// vertically in its row; rows are left-aligned and never stretched. An item wider than the
// available width sits alone on its row at its own width.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(qreal spacing = 6, QWidget* parent = nullptr);
    ~WrapLayout() override;

    qreal wrapSpacing() const { return m_spacing; }

    // The size the items need: the proposed width when given (else one row, its width counting a
    // trailing spacing) by the height of all rows.
    static QSizeF sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF>& sizes, qreal spacing);
    // Each item's frame inside `bounds`, in item order.
    static QList<QRectF> placeSubviews(const QRectF& bounds, const QList<QSizeF>& sizes, qreal spacing);

    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> idealSizes() const;
    QList<QLayoutItem*> visibleItems() const;

    QList<QLayoutItem*> m_items;
    qreal m_spacing;
};
