#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the sidebar's tag list and takes their clicks. A normal row: the name, the
// file count and a delete button at the trailing end; a batch row: a check mark, the name and the
// count. Marked rows (selected, or chosen) lie on cyan, the others on the window background.
class TagRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TagRowDelegate(const QString& deleteTip, QObject* parent = nullptr);

    static constexpr int kLeading = 12;
    static constexpr int kVertical = 7;
    static constexpr int kSymbol = 13;
    static constexpr int kDeleteWidth = kSymbol + 2 * 10;

    // Where a normal row's delete button lies within the row's rectangle.
    static QRect deleteRect(const QRect& row);

    void restyle(bool dark);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // A click on the row (its delete button aside).
    void rowClicked(const QModelIndex& index);
    void deleteClicked(const QModelIndex& index);

private:
    QString m_deleteTip;
    bool m_dark = false;
};
