#pragma once

#include "vault/VaultFile.h"
#include "vault/VaultTreeNode.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QSet>
#include <QString>

#include <memory>

class ContentViewState;
class FileStripCache;
class QPainter;
class ThumbnailService;

// The visible files as the related strip shows them: a grid of cards (thumbnail and name, as
// many columns of at least 100 pixels as fit), a list of rows (small thumbnail, name, first three
// tags) or the folder tree by year and month (three levels, every one shown). The selected file
// is tinted; compared files carry their rank (grid and list) and an accent border (grid). A click
// on a file hands its modifiers to the state's selection rule; folder rows do nothing.
//
// Rows lie at fixed heights, so only the cells in view are laid out, painted and asked for their
// thumbnails; the thumbnails of cells that scrolled away before their job started are dropped.
// What the cells draw unchanged from one paint to the next (card backgrounds, laid out names)
// is kept and put down again pixel for pixel.
class FileStripView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { grid, list, tree };

    static constexpr int kGridThumbnail = 72;
    static constexpr int kListThumbnail = 28;
    static constexpr int kGridMinColumn = 100;
    static constexpr int kGridGap = 10;

    // One shown row of the tree.
    struct TreeRow {
        VaultTreeNode::Ptr node;
        int depth = 0;
    };

    FileStripView(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent = nullptr);
    ~FileStripView() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void restyle(bool dark);

    // Grid columns for a width inside the padding: max(1, ⌊(width + 10) / 110⌋).
    static int gridColumns(int width);
    int columns() const;
    // Cells (grid, list) or rows (tree).
    int itemCount() const;
    // An item's rectangle in viewport coordinates, as scrolled now.
    QRect itemRect(int index) const;
    int itemAt(const QPoint& viewportPos) const;
    const QList<TreeRow>& treeRows() const { return m_treeRows; }
    // The items that lie in view now.
    std::pair<int, int> visibleRange() const;
    // The tags of a list row: the first three joined with " · ".
    static QString listTags(const VaultFile& file);
    // Off, every cell is drawn anew (for comparison); on by default.
    void setPaintCaching(bool on);
    const FileStripCache& paintCache() const { return *m_cache; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reload();
    void relayout();
    void refont();
    int rowHeight() const;
    int contentHeight() const;
    int treeRowTop(int row) const;
    void paintGridCell(QPainter& p, const QRect& r, const VaultFile& file, const QString& key);
    void paintListRow(QPainter& p, const QRect& r, const VaultFile& file, const QString& key);
    void paintTreeRow(QPainter& p, const QRect& r, const TreeRow& row);
    void paintThumbnail(QPainter& p, const QRect& square, const VaultFile& file, int size, const QString& key);
    void paintBadge(QPainter& p, const QRect& circle, int rank);
    void thumbnailReady(const QString& key, bool made);

    ContentViewState& m_state;
    ThumbnailService& m_thumbnails;
    Mode m_mode = Mode::grid;
    bool m_dark = false;
    QPalette m_palette;
    // The caption fonts the cells use, and the caption's line height.
    QFont m_caption;
    QFont m_caption2;
    QFont m_caption2Bold;
    int m_captionLine = 0;
    std::unique_ptr<FileStripCache> m_cache;
    QList<VaultFile> m_files;
    QList<TreeRow> m_treeRows;
    QList<int> m_treeTops;  // each tree row's top, and the end
    // Keys of the cells in view at the last paint; those of them asked for since they came into view.
    QSet<QString> m_shown;
    QSet<QString> m_requested;
    int m_pressed = -1;
};
