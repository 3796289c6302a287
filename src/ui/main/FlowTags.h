#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class AdaptiveGridLayout;
class QLabel;

// A file's tags as removable chips in a grid of equal columns at least 72 px wide, 6 px apart,
// each chip's text on at most two lines; "tags.empty" when there are none, wrapping across the
// whole width rather than in one column. Chips are named
// "tagChip", their text "tagText" and their button "removeTag".
class FlowTags : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumnWidth = 72;
    static constexpr int kSpacing = 6;

    explicit FlowTags(QWidget* parent = nullptr);

    // The chips of `tags` in order; a chip's button calls `onRemove` with its tag.
    void setTags(const QStringList& tags, const QString& emptyText, std::function<void(const QString&)> onRemove);
    QStringList tags() const { return m_tags; }
    QList<QWidget*> chips() const { return m_chips; }
    QLabel* emptyLabel() const { return m_empty; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitChips(int width);

    QLabel* m_empty;
    QWidget* m_holder;
    AdaptiveGridLayout* m_grid;
    QStringList m_tags;
    QList<QWidget*> m_chips;
};
