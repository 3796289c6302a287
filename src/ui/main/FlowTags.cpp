/*
 * Lays out tags as chips in equal columns, each chip as high as its text needs at the column's
 * width. Width goes down first: fitChips() works out the column width and hands it to the chips,
 * and their sizeHint() derives a height from it for the grid. A height is therefore right only
 * after fitChips() ran for the same width, so the height query and the resize both call it.
 * setTags() replaces all chips and shows either the grid or the label for no tags.
 */
#include "main/FlowTags.h"

#include "main/FileStripCache.h"

#include "widgets/AdaptiveGridLayout.h"
#include "widgets/StyleKit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr int kGap = 4;
constexpr int kButton = 14;

// A chip's text on two lines at most, as the grid draws file names: broken between words, or
// inside a word too long for the line, the second line shortened when text is left over. A
// long tag loses its end to "…", never its letters to the edge.
class ChipText : public QLabel {
public:
    using QLabel::QLabel;

    // A width of 1 lets the column decide; a long word can't hold it open.
    QSize minimumSizeHint() const override { return {1, FileStripCache::linePitch(font())}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Counts at least one line, so a text that wraps to nothing still has a height.
        const qsizetype lines = std::max<qsizetype>(1, FileStripCache::wrappedLines(font(), width, text(), 2).size());
        return int(lines) * FileStripCache::linePitch(font());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const int pitch = FileStripCache::linePitch(font());
        int y = 0;
        // Wrapped by the same call as in heightForWidth(), so the lines drawn are the lines
        // measured.
        for (const QString& line : FileStripCache::wrappedLines(font(), width(), text(), 2)) {
            p.drawText(QRect(0, y, width(), pitch), Qt::AlignLeft | Qt::AlignTop, line);
            y += pitch;
        }
    }
};

// One tag with its remove button on a cyan plate; it wraps its text onto two lines at most
// within the width its column leaves it.
class TagChip : public QWidget {
public:
    TagChip(const QString& tag, std::function<void(const QString&)> onRemove, QWidget* parent)
        : QWidget(parent), m_text(new ChipText(tag, this)), m_remove(new QToolButton(this))
    {
        setObjectName(QStringLiteral("tagChip"));
        m_text->setObjectName(QStringLiteral("tagText"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setFont(StyleKit::caption());
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_text->setMaximumHeight(2 * FileStripCache::linePitch(m_text->font()));
        m_remove->setObjectName(QStringLiteral("removeTag"));
        m_remove->setAutoRaise(true);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        m_remove->setIcon(StyleKit::symbolIcon(QStringLiteral("xmark.circle.fill"), kButton,
                                               StyleKit::secondary(palette())));
        m_remove->setIconSize(QSize(kButton, kButton));
        m_remove->setFixedSize(kButton, kButton);
        QObject::connect(m_remove, &QToolButton::clicked, this, [tag, onRemove = std::move(onRemove)] { onRemove(tag); });
    }

    void setAvailableWidth(int width)
    {
        // heightForWidth() of the whole view comes through here while a layout is measuring; an
        // unchanged width must not invalidate that layout again.
        if (width == m_available) return;
        m_available = width;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const int chrome = 2 * kPadX + kGap + kButton;
        const int ideal = StyleKit::lineWidth(m_text->font(), m_text->text()) + 1;
        // The chrome is 16 + 4 + 14 = 34 pixels. In a 72-pixel column a text 90 wide gets 38 and
        // wraps to two lines; at a 15-pixel pitch the chip is 30 + 8 = 38 high. An available width
        // of 0 counts as not set and gives the text its full length, and a column narrower than
        // the chrome still leaves 1 pixel.
        const int textWidth = std::max(1, m_available > 0 ? std::min(ideal, m_available - chrome) : ideal);
        const int twoLines = 2 * FileStripCache::linePitch(m_text->font());
        const int textHeight = std::min(m_text->heightForWidth(textWidth), twoLines);
        return {textWidth + chrome, std::max(textHeight, kButton) + 2 * kPadY};
    }

protected:
    // The text takes the width the button leaves it, the button stands at the top trailing corner.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The same sum as in sizeHint(), so the text gets the width its height was measured for.
        const int textWidth = std::max(1, width() - 2 * kPadX - kGap - kButton);
        m_text->setGeometry(kPadX, kPadY, textWidth, std::max(1, height() - 2 * kPadY));
        m_remove->move(kPadX + textWidth + kGap, kPadY);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(plate, QColor::fromRgbF(0.0, 0.75, 0.85, 0.18));
    }

private:
    QLabel* m_text;
    QToolButton* m_remove;
    int m_available = 0;
};

}  // namespace

FlowTags::FlowTags(QWidget* parent)
    : QWidget(parent),
      m_empty(new QLabel(this)),
      m_holder(new QWidget(this)),
      m_grid(new AdaptiveGridLayout(kMinColumnWidth, kSpacing, m_holder))
{
    setObjectName(QStringLiteral("flowTags"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_empty);
    stack->addWidget(m_holder);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setFont(StyleKit::caption());
    StyleKit::setTextColor(m_empty, StyleKit::secondary(m_empty->palette()));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowTags::setTags(const QStringList& tags, const QString& emptyText, std::function<void(const QString&)> onRemove)
{
    m_tags = tags;
    for (QWidget* chip : std::as_const(m_chips)) {
        m_grid->removeWidget(chip);
        chip->hide();
        // setTags() may be reached from a chip's own click through onRemove. Deleting at once
        // would destroy the button while its signal is still being delivered, so the chip is
        // hidden and goes later.
        chip->deleteLater();
    }
    m_chips.clear();
    m_empty->setText(emptyText);
    m_empty->setVisible(tags.isEmpty());
    m_holder->setVisible(!tags.isEmpty());
    for (const QString& tag : tags) {
        auto* chip = new TagChip(tag, onRemove, m_holder);
        m_grid->addWidget(chip);
        m_chips.append(chip);
    }
    // New tags alone bring no resize, so the new chips get their width here.
    fitChips(width());
    updateGeometry();
}

int FlowTags::heightForWidth(int width) const
{
    // The label wraps over the full width, not in a column.
    if (m_tags.isEmpty()) return m_empty->heightForWidth(width);
    // The width asked about need not be the present one. The chips keep it as their available
    // width until the next call of fitChips().
    const_cast<FlowTags*>(this)->fitChips(width);
    return m_grid->heightForWidth(width);
}

void FlowTags::resizeEvent(QResizeEvent* event)
{
    fitChips(event->size().width());
    QWidget::resizeEvent(event);
}

void FlowTags::fitChips(int width)
{
    const int columns = AdaptiveGridLayout::columnCount(width, kMinColumnWidth, kSpacing);
    // Three columns in 300 pixels give (300 - 12) / 3 = 96; a remainder is dropped.
    const int columnWidth = std::max(0, (width - kSpacing * (columns - 1)) / columns);
    // The cast holds because setTags() alone fills m_chips, and only with TagChip.
    for (QWidget* chip : std::as_const(m_chips)) static_cast<TagChip*>(chip)->setAvailableWidth(columnWidth);
}
