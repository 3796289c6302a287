/*
 * Draws a scrolling strip of files by hand in one viewport, with no child widget per file.
 * reload() takes the filtered files or the flattened tree from the state, relayout() turns row
 * count and row height into a scroll range, and itemRect() and visibleRange() work out positions
 * afresh from mode, viewport width and scroll offset. Painting and hit testing share these two, so
 * a click finds what was drawn. A paint names the keys in view to the thumbnail service before its
 * cells ask for pictures; a finished picture comes back as a signal that merely schedules another
 * paint.
 */
#include "main/FileStripView.h"

#include "main/FileIcon.h"
#include "main/FileStripCache.h"
#include "main/ThumbnailService.h"

#include "app/AppAppearance.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"
#include "window/ContentViewState.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace {

// Padding of each presentation: left and right, bottom.
constexpr int kGridSide = 16;
constexpr int kStackSide = 12;
constexpr int kBottom = 12;
constexpr int kCellPad = 6;
constexpr int kListGap = 2;
constexpr int kTreeIndent = 14;

const QColor kSelectedFill(50, 173, 230, 56);  // cyan at 0.22

int lineHeight(const QFont& font) { return FileStripCache::linePitch(font); }

}  // namespace

FileStripView::FileStripView(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent)
    : QAbstractScrollArea(parent), m_state(state), m_thumbnails(thumbnails), m_cache(std::make_unique<FileStripCache>())
{
    // Has to precede reload() below: row heights are built from m_captionLine, which is 0 until
    // the fonts are read.
    refont();
    setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport's width apart from the content's height. One
    // that came and went could change the column count, and so the very height that decided
    // whether it shows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    StyleKit::setBackground(this, Qt::transparent);
    StyleKit::setBackground(viewport(), Qt::transparent);

    VaultManager& vault = m_state.vault();
    // New files may bring new pictures under old keys: every key may be asked again.
    connect(&vault, &VaultManager::filesChanged, this, [this] {
        m_requested.clear();
        reload();
    });
    connect(&vault, &VaultManager::treeChanged, this, &FileStripView::reload);
    connect(&m_state, &ContentViewState::selectedTagNamesChanged, this, &FileStripView::reload);
    connect(&m_state, &ContentViewState::activeDateFilterChanged, this, &FileStripView::reload);
    const auto repaint = [this] { viewport()->update(); };
    // Selection and comparison change no item's place, so a repaint is enough; the filters above
    // change which items exist and need a reload.
    connect(&m_state, &ContentViewState::selectedFileIDChanged, this, repaint);
    connect(&m_state, &ContentViewState::compareIDsChanged, this, repaint);
    connect(&m_thumbnails, &ThumbnailService::ready, this, &FileStripView::thumbnailReady);
    reload();
}

// Withdraws this view's keys while the pointer they were given under is still valid. The service
// is held by reference and must outlive the view.
FileStripView::~FileStripView() { m_thumbnails.setWanted(this, {}); }

void FileStripView::setMode(Mode mode)
{
    if (mode == m_mode) return;
    m_mode = mode;
    // An offset measured in one mode's row heights means nothing in another's.
    verticalScrollBar()->setValue(0);
    reload();
}

void FileStripView::restyle(bool dark)
{
    // The flag is all that changes here: paintEvent() builds the palette from it.
    m_dark = dark;
    viewport()->update();
}

void FileStripView::setPaintCaching(bool on)
{
    m_cache->setEnabled(on);
    viewport()->update();
}

// Only reads fonts and line height. Whoever calls it must lay out again when m_captionLine has
// changed.
void FileStripView::refont()
{
    m_caption = StyleKit::caption();
    m_caption2 = StyleKit::systemFont(9);
    m_caption2Bold = StyleKit::systemFont(9, QFont::Bold);
    m_captionLine = lineHeight(m_caption);
}

bool FileStripView::event(QEvent* event)
{
    if (event->type() == QEvent::ApplicationFontChange) {
        refont();
        // Names laid out in the old font must not be put down again in the paint that reload()
        // schedules.
        m_cache->clear();
        reload();
    }
    return QAbstractScrollArea::event(event);
}

// n columns take n * 100 + (n - 1) * 10 pixels, so one gap added to the width leaves a plain
// division: 430 gives 440 / 110 = 4, 429 gives 3. Even a negative width gives 1, so callers may
// divide by the result.
int FileStripView::gridColumns(int width) { return std::max(1, (width + kGridGap) / (kGridMinColumn + kGridGap)); }

int FileStripView::columns() const
{
    if (m_mode != Mode::grid) return 1;
    return gridColumns(viewport()->width() - 2 * kGridSide);
}

// m_files is filled in tree mode as well, so the count has to come from the list that the mode
// draws. An index into one list is no index into the other.
int FileStripView::itemCount() const { return int(m_mode == Mode::tree ? m_treeRows.size() : m_files.size()); }

QString FileStripView::listTags(const VaultFile& file) { return file.tags.mid(0, 3).join(QStringLiteral(" · ")); }

void FileStripView::reload()
{
    m_files = m_state.visibleFiles();
    m_treeRows.clear();
    m_treeTops.clear();
    if (m_mode == Mode::tree) {
        // With a 15-pixel caption line a folder row is 19 high and a file row 21, so tops advance
        // by 21 and 23 with the gap. The 14 leaves room for the icon when the caption line is
        // lower.
        const int folder = 2 + m_captionLine + 2;
        const int leaf = 3 + std::max(14, m_captionLine) + 3;
        int y = 0;
        const auto add = [&](const VaultTreeNode::Ptr& node, int depth, bool isFile) {
            m_treeRows.append({node, depth});
            m_treeTops.append(y);
            y += (isFile ? leaf : folder) + kListGap;
        };
        // The order of adding is the order on screen. Depth 2 later tells painting and clicks that
        // a row is a file.
        for (const VaultTreeNode::Ptr& year : m_state.filteredTree()) {
            add(year, 0, false);
            for (const VaultTreeNode::Ptr& month : year->children) {
                add(month, 1, false);
                for (const VaultTreeNode::Ptr& leafNode : month->children) add(leafNode, 2, true);
            }
        }
        // One entry more than there are rows: itemRect() takes a row's height from the next row's
        // top. Without this end the last row would read 0 for it and get a negative height.
        m_treeTops.append(y);
    }
    relayout();
    viewport()->update();
}

int FileStripView::rowHeight() const
{
    // Two name lines are reserved even for a short name, which keeps all cards equally high: 6 +
    // 72 + 6 + 30 + 6 = 120 with a 15-pixel line.
    if (m_mode == Mode::grid) return kCellPad + kGridThumbnail + kCellPad + 2 * m_captionLine + kCellPad;
    return 5 + kListThumbnail + 5;
}

int FileStripView::contentHeight() const
{
    if (m_mode == Mode::tree) return (m_treeTops.isEmpty() ? 0 : m_treeTops.last()) + kBottom;
    const int gap = m_mode == Mode::grid ? kGridGap : kListGap;
    // Rounded up, so a part-filled last row counts: 7 files in 3 columns make (7 + 2) / 3 = 3
    // rows. At 120 pixels each that is 3 * 130 - 10 + 12 = 392, the gap after the last row taken
    // off again.
    const int rows = (itemCount() + columns() - 1) / columns();
    return rows == 0 ? 0 : rows * (rowHeight() + gap) - gap + kBottom;
}

int FileStripView::treeRowTop(int row) const { return m_treeTops.value(row); }

void FileStripView::relayout()
{
    QScrollBar* bar = verticalScrollBar();
    // Content that fits gives the range 0 to 0. Setting the range also pulls in an offset that
    // lies beyond the new end, for instance after a filter shortened the list.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_mode == Mode::grid ? rowHeight() / 4 : rowHeight());
}

QRect FileStripView::itemRect(int index) const
{
    const int scrolled = verticalScrollBar()->value();
    const int width = viewport()->width();
    if (m_mode == Mode::tree) {
        const int top = treeRowTop(index);
        return QRect(kStackSide, top - scrolled, width - 2 * kStackSide, treeRowTop(index + 1) - top - kListGap);
    }
    if (m_mode == Mode::list) {
        return QRect(kStackSide, index * (rowHeight() + kListGap) - scrolled, width - 2 * kStackSide, rowHeight());
    }
    // Columns have fractional widths, and both edges are rounded rather than the width, so errors
    // don't add up along a row. An inner width of 345 with 3 columns gives 108.33 each: edges 0 to
    // 108, 118 to 227 and 237 to 345, before the padding.
    const int cols = columns();
    const double inner = width - 2 * kGridSide;
    const double column = (inner - kGridGap * (cols - 1)) / cols;
    const int col = index % cols;
    const int row = index / cols;
    const int left = kGridSide + int(std::lround(col * (column + kGridGap)));
    const int right = kGridSide + int(std::lround(col * (column + kGridGap) + column));
    return QRect(left, row * (rowHeight() + kGridGap) - scrolled, right - left, rowHeight());
}

std::pair<int, int> FileStripView::visibleRange() const
{
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int count = itemCount();
    if (count == 0) return {0, 0};
    if (m_mode == Mode::tree) {
        // The first row is the last one whose top is at or above the offset; the end is the first
        // row starting at or below the bottom edge. The closing entry stays out of the search.
        // With tops 0, 21, 42, 65, an offset of 30 and a height of 20 give {1, 3}, rows 1 and 2.
        const auto first = std::upper_bound(m_treeTops.cbegin(), m_treeTops.cend() - 1, top) - m_treeTops.cbegin() - 1;
        const auto last = std::lower_bound(m_treeTops.cbegin(), m_treeTops.cend() - 1, bottom) - m_treeTops.cbegin();
        return {int(std::max<qsizetype>(0, first)), int(std::min<qsizetype>(count, last))};
    }
    const int step = rowHeight() + (m_mode == Mode::grid ? kGridGap : kListGap);
    const int cols = columns();
    // Equal rows need no search. With a step of 130, 3 columns, an offset of 300 and a height of
    // 400, rows 2 to 5 are touched, which is {6, 18}; the end is exclusive and cut to the count.
    const int firstRow = top / step;
    const int lastRow = bottom / step;
    return {std::min(count, firstRow * cols), std::min(count, (lastRow + 1) * cols)};
}

int FileStripView::itemAt(const QPoint& viewportPos) const
{
    // Only items in view can be hit. Padding and the gaps between items belong to none and give
    // -1.
    const auto [first, last] = visibleRange();
    for (int i = first; i < last; ++i)
        if (itemRect(i).contains(viewportPos)) return i;
    return -1;
}

void FileStripView::paintEvent(QPaintEvent*)
{
    // The fonts follow the application's; the palette and the fonts are read once a paint.
    const int captionLine = m_captionLine;
    refont();
    // Comes before visibleRange(), because a new range can move the scroll offset that it reads.
    if (m_captionLine != captionLine) relayout();
    m_palette = AppAppearance::palette(m_dark);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = visibleRange();
    QStringList keys;
    if (m_mode != Mode::tree) {
        // Named before the cells ask, so that their requests count as wanted.
        const int size = m_mode == Mode::grid ? kGridThumbnail : kListThumbnail;
        QSet<QString> shown;
        keys.reserve(last - first);
        for (int i = first; i < last; ++i) {
            // Runs parallel to the visible range: keys.at(i - first) belongs to m_files.at(i).
            keys.append(ThumbnailService::cacheKey(m_files.at(i).physicalURL, size));
            shown.insert(keys.last());
        }
        // Repaints that show the same cells, such as after a selection, leave the service alone.
        if (shown != m_shown) {
            // A key asked again once it comes back into view: its job may have been dropped, or
            // its picture pushed out of the cache, meanwhile.
            m_requested.intersect(shown);
            // Follows the intersection, which still reads the set given away here.
            m_shown = std::move(shown);
            m_thumbnails.setWanted(this, m_shown);
        }
    } else if (!m_shown.isEmpty()) {
        m_shown.clear();
        m_requested.clear();
        m_thumbnails.setWanted(this, {});
    }
    for (int i = first; i < last; ++i) {
        const QRect r = itemRect(i);
        if (m_mode == Mode::tree) paintTreeRow(p, r, m_treeRows.at(i));
        else if (m_mode == Mode::grid) paintGridCell(p, r, m_files.at(i), keys.at(i - first));
        else paintListRow(p, r, m_files.at(i), keys.at(i - first));
    }
}

void FileStripView::paintThumbnail(QPainter& p, const QRect& square, const VaultFile& file, int size, const QString& key)
{
    const QImage picture = m_thumbnails.cached(key);
    if (picture.isNull()) {
        // The icon until a picture is made; asked once while the cell stays in view.
        FileIcon::forPath(file.physicalURL).paint(&p, square, Qt::AlignCenter);
        if (!m_requested.contains(key)) {
            // A key whose picture could not be made stays in this set, so the icon remains and
            // repaints don't ask again until the cell has left the view or the files change.
            m_requested.insert(key);
            m_thumbnails.request(file, size, this);
        }
        return;
    }
    // Filling the square, the overflow cut off, inside a 6-pixel rounded corner.
    const QSizeF scaled = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(square.center().x() + 0.5 - scaled.width() / 2, square.center().y() + 0.5 - scaled.height() / 2,
                        scaled.width(), scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(square, 6, 6);
    // All cells share one painter; without the restore this clip would cut off the name and every
    // cell after it.
    p.save();
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
    p.restore();
}

// Ranks count from 0 and are shown from 1. Pen, brush and font stay changed on the painter, so
// callers set their own before they draw on.
void FileStripView::paintBadge(QPainter& p, const QRect& circle, int rank)
{
    p.setPen(Qt::NoPen);
    p.setBrush(StyleKit::accent(m_palette));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(m_caption2Bold);
    p.drawText(circle, Qt::AlignCenter, QString::number(rank + 1));
}

void FileStripView::paintGridCell(QPainter& p, const QRect& r, const VaultFile& file, const QString& key)
{
    const QPalette& palette = m_palette;
    const bool selected = m_state.selectedFileID() == file.id;
    // One pixel inside the cell, so that the 2-pixel compare border, centred on this edge, doesn't
    // reach into the gap.
    const QRect card = r.adjusted(1, 1, -1, -1);
    m_cache->fillRoundedRect(p, card, 10, selected ? kSelectedFill : (m_dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 15)));

    const QRect square(r.left() + kCellPad, r.top() + kCellPad, kGridThumbnail, kGridThumbnail);
    paintThumbnail(p, square, file, kGridThumbnail, key);

    p.setFont(m_caption);
    p.setPen(StyleKit::primary(palette));
    // bottom() is the square's last pixel row, hence the 1 before the padding.
    const QRect name(r.left() + kCellPad, square.bottom() + 1 + kCellPad, r.width() - 2 * kCellPad, 2 * m_captionLine);
    m_cache->drawWrapped(p, name, ContentViewState::displayName(file.filename), 2);

    if (const std::optional<int> rank = m_state.compareRank(file))
        paintBadge(p, QRect(r.right() - 3 - 16, r.top() + 3, 16, 16), *rank);
    if (m_state.compareIDs().contains(file.id)) {
        p.setPen(QPen(StyleKit::accent(palette), 2));
        // The badge may have left its accent brush behind, which would fill the whole card.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(card), 10, 10);
    }
}

void FileStripView::paintListRow(QPainter& p, const QRect& r, const VaultFile& file, const QString& key)
{
    const QPalette& palette = m_palette;
    if (m_state.selectedFileID() == file.id) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSelectedFill);
        p.drawRoundedRect(QRectF(r), 8, 8);
    }
    // Takes 5 pixels off the top and bottom, leaving just the thumbnail's height of the row.
    const QRect inner = r.adjusted(8, 5, -8, -5);
    const QRect square(inner.left(), inner.top(), kListThumbnail, kListThumbnail);
    paintThumbnail(p, square, file, kListThumbnail, key);

    // The tags take the width they need at the right; the name elides before them.
    const QString tags = listTags(file);
    p.setFont(m_caption2);
    const QFontMetrics tagMetrics = p.fontMetrics();
    // At most half the row, so long tags can't push out the name: in 300 pixels, tags 200 wide get
    // 150 and are elided.
    const int tagWidth = std::min(tagMetrics.horizontalAdvance(tags) + 1, inner.width() / 2);
    // The left edge of what is placed so far. A badge moves it left by its 14 pixels, and by 10
    // more when tags follow; the name ends 8 pixels before it.
    int right = inner.right() + 1 - tagWidth;
    p.setPen(StyleKit::secondary(palette));
    p.drawText(QRect(right, inner.top(), tagWidth, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
               tagMetrics.elidedText(tags, Qt::ElideRight, tagWidth));
    if (const std::optional<int> rank = m_state.compareRank(file)) {
        right -= 14 + (tags.isEmpty() ? 0 : 10);
        paintBadge(p, QRect(right, inner.center().y() - 7, 14, 14), *rank);
    }
    const int nameLeft = square.right() + 1 + 10;
    // A narrow strip can leave less than nothing for the name.
    const int nameWidth = std::max(0, right - 8 - nameLeft);
    p.setFont(m_caption);
    p.setPen(StyleKit::primary(palette));
    const QFontMetrics nameMetrics = p.fontMetrics();
    p.drawText(QRect(nameLeft, inner.top(), nameWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(ContentViewState::displayName(file.filename), Qt::ElideRight, nameWidth));
}

void FileStripView::paintTreeRow(QPainter& p, const QRect& r, const TreeRow& row)
{
    const QPalette& palette = m_palette;
    const bool isFile = row.depth >= 2;
    // A leaf may carry no file, so that is tested before its id is read.
    const bool selected = isFile && row.node->file && m_state.selectedFileID() == row.node->file->id;
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSelectedFill);
        p.drawRoundedRect(QRectF(r), 6, 6);
    }
    const int left = r.left() + row.depth * kTreeIndent;
    const QString symbol = isFile ? QStringLiteral("doc") : row.depth == 0 ? QStringLiteral("calendar") : QStringLiteral("folder");
    const QRect icon(left, r.center().y() - 5, 14, 11);
    SystemSymbol::icon(symbol, 11, StyleKit::secondary(palette)).paint(&p, icon, Qt::AlignCenter);
    const int textLeft = icon.right() + 1 + (isFile ? 8 : 6);
    const QRect text(textLeft, r.top(), std::max(0, r.right() - (isFile ? 6 : 0) - textLeft), r.height());
    QFont font = m_caption;
    if (!isFile) font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(isFile ? StyleKit::primary(palette) : StyleKit::secondary(palette));
    // Measured in the font just set, since demi-bold folder names have other widths than the plain
    // caption.
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(row.node->name(), Qt::ElideRight, text.width()));
}

void FileStripView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only the scroll range is stored; columns and rectangles follow the new width when they are
    // next asked for.
    relayout();
}

// Every rectangle depends on the offset, and the paint must also name the keys that have now come
// into view.
void FileStripView::scrollContentsBy(int, int) { viewport()->update(); }

void FileStripView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
}

void FileStripView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs press and release on the same item, and the press is used up either way.
    // itemAt() answers for the present list and offset, so the index is in range below even if the
    // list shrank in between.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || itemAt(event->position().toPoint()) != pressed) return;
    if (m_mode == Mode::tree) {
        const TreeRow& row = m_treeRows.at(pressed);
        if (row.depth >= 2 && row.node->file) m_state.selectFile(*row.node->file, event->modifiers());
        return;
    }
    m_state.selectFile(m_files.at(pressed), event->modifiers());
}

void FileStripView::thumbnailReady(const QString& key, bool made)
{
    // A failed picture changes nothing on screen, and one out of view will be found in the cache
    // if its cell returns.
    if (made && m_shown.contains(key)) viewport()->update();
}
