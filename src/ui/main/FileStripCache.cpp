#include "main/FileStripCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr qsizetype kMostBackgrounds = 32;

// The device pixels per logical one when the painter maps whole logical pixels onto whole device
// pixels at a power-of-two ratio (the ratios whose inverse is exact), else 0.
int gridRatio(const QPainter& p)
{
    const QTransform m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() != m.m22()) return 0;
    const qreal ratio = m.m11();
    if (ratio != 1 && ratio != 2 && ratio != 4) return 0;
    if (m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy())) return 0;
    return int(ratio);
}

// Characters a painter's rectangle text turns into others (breaks, tabs) or treats apart.
bool plainLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

}  // namespace

// One line as the painter's rectangle text lays it out: shaped once, at the rectangle's top
// left, clipped to it only when its extent leaves it.
struct FileStripCache::Line {
    QRect rect;  // within the box
    std::unique_ptr<QTextLayout> layout;  // null for an empty line, which draws nothing
    bool clip = false;
};

QStringList FileStripCache::wrappedLines(const QFont& font, int width, const QString& text, int lines)
{
    const QFontMetrics metrics(font);
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size())
            out.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        else
            out.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return out;
}

int FileStripCache::linePitch(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

FileStripCache::FileStripCache() = default;
FileStripCache::~FileStripCache() = default;

void FileStripCache::setEnabled(bool enabled)
{
    m_enabled = enabled;
    clear();
}

void FileStripCache::clear()
{
    m_backgrounds.clear();
    m_names.clear();
}

void FileStripCache::fillRoundedRect(QPainter& p, const QRect& rect, qreal radius, const QColor& fill)
{
    const int ratio = m_enabled ? gridRatio(p) : 0;
    const bool plain = p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0 &&
                       p.testRenderHint(QPainter::Antialiasing) && !rect.isEmpty();
    if (ratio == 0 || !plain) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect), radius, radius);
        return;
    }
    const QRgba64 rgba = fill.rgba64();
    auto kept = std::find_if(m_backgrounds.begin(), m_backgrounds.end(), [&](const Background& b) {
        return b.width == rect.width() && b.height == rect.height() && b.radius == radius && b.fill == rgba && b.ratio == ratio;
    });
    if (kept == m_backgrounds.end()) {
        if (m_backgrounds.size() >= kMostBackgrounds) m_backgrounds.clear();
        // Drawn the same way onto transparency: blending a premultiplied pixel of one layer
        // over the strip gives the bytes the fill itself gives.
        QImage image(rect.width() * ratio, rect.height() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        if (ratio != 1) q.scale(ratio, ratio);
        q.setPen(Qt::NoPen);
        q.setBrush(fill);
        q.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()), radius, radius);
        q.end();
        m_backgrounds.append({rect.width(), rect.height(), radius, rgba, ratio, std::move(image)});
        kept = m_backgrounds.end() - 1;
    }
    if (ratio == 1) {
        p.drawImage(rect.topLeft(), kept->image);
        return;
    }
    // One image pixel on one device pixel, at the device position of the rectangle's corner.
    const QPointF corner = p.deviceTransform().map(QPointF(rect.topLeft()));
    p.save();
    p.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    const QTransform device = p.deviceTransform();
    if (device.type() <= QTransform::TxTranslate) {
        p.drawImage(corner - QPointF(device.dx(), device.dy()), kept->image);
        p.restore();
        return;
    }
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect), radius, radius);
}

void FileStripCache::drawWrappedAnew(QPainter& p, const QRect& box, const QString& text, int lines)
{
    const int pitch = linePitch(p.font());
    int y = box.top();
    for (const QString& line : wrappedLines(p.font(), box.width(), text, lines)) {
        p.drawText(QRect(box.left(), y, box.width(), pitch), Qt::AlignLeft | Qt::AlignTop, line);
        y += pitch;
    }
}

const FileStripCache::Name& FileStripCache::name(QPainter& p, const QRect& box, const QString& text, int lines)
{
    // Shaped for one font and one direction (a painter on a widget and one on an image may differ).
    const QFont font = p.font();
    if (font != m_font || p.layoutDirection() != m_direction) {
        m_names.clear();
        m_font = font;
        m_direction = p.layoutDirection();
    }
    QString key = text;
    key += QChar(0);
    key += QString::number(box.width());
    key += u'/';
    key += QString::number(lines);
    if (const Name* kept = m_names.object(key)) return *kept;

    const int pitch = linePitch(font);
    const QStringList texts = wrappedLines(font, box.width(), text, lines);
    // Each laid out as the painter lays out text aligned top left in a rectangle: one line of
    // unbounded width in the painter's direction, clipped only when it leaves the rectangle.
    auto entry = std::make_unique<Name>();
    QTextOption option;
    option.setTextDirection(m_direction);
    option.setAlignment(Qt::AlignLeft);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto line = std::make_shared<Line>();
        line->rect = QRect(0, int(i) * pitch, box.width(), pitch);
        if (!texts.at(i).isEmpty()) {
            line->layout = std::make_unique<QTextLayout>(texts.at(i), font);
            line->layout->setTextOption(option);
            line->layout->setCacheEnabled(true);
            line->layout->beginLayout();
            QTextLine shaped = line->layout->createLine();
            shaped.setLineWidth(0x01000000);
            shaped.setPosition(QPointF(0, 0));
            const QRectF extent(0, 0, shaped.naturalTextWidth(), shaped.height());
            line->layout->endLayout();
            line->clip = !QRectF(0, 0, box.width(), pitch).contains(extent);
        }
        entry->lines.append(std::move(line));
    }
    const Name& made = *entry;
    m_names.insert(key, entry.release());
    return made;
}

void FileStripCache::drawWrapped(QPainter& p, const QRect& box, const QString& text, int lines)
{
    const QFont& font = p.font();
    const bool keepable = m_enabled && p.layoutDirection() != Qt::RightToLeft && plainLine(text) && !font.underline() &&
                          !font.overline() && !font.strikeOut();
    if (!keepable) {
        drawWrappedAnew(p, box, text, lines);
        return;
    }
    if (p.pen().style() == Qt::NoPen) return;
    for (const std::shared_ptr<Line>& line : name(p, box, text, lines).lines) {
        if (!line->layout) continue;
        const QRect r = line->rect.translated(box.topLeft());
        if (line->clip) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
        }
        line->layout->lineAt(0).draw(&p, r.topLeft());
        if (line->clip) p.restore();
    }
}
