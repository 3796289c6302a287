/*
 * Shows a dashed box that takes dropped files and folders. While a drag is over it, the zone
 * checks just that the data holds a local file; the real decision falls at the drop, when m_take
 * gets the data and its answer accepts or refuses it. The box reads the palette on each paint,
 * whereas the symbol is a pixmap with its colour baked in and is made again when the palette
 * changes.
 */
#include "main/ArchiveDropZone.h"

#include "widgets/StyleKit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kRadius = 10;
constexpr int kSymbolSize = 22;

// An empty result makes the drag and drop handlers turn the data down: it was null, held no URLs,
// or held just URLs that are not local files, such as web links.
QStringList localPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

ArchiveDropZone::ArchiveDropZone(const QString& label, Take take, QWidget* parent)
    : QWidget(parent), m_take(std::move(take)), m_symbol(new QLabel(this)), m_label(new QLabel(label, this))
{
    setObjectName(QStringLiteral("archiveDropZone"));
    setAcceptDrops(true);
    // The zone takes the width it is given, while its height stays that of its size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 14, 0, 14);
    stack->setSpacing(6);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(StyleKit::systemFont(10, QFont::DemiBold));
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setWordWrap(true);
    m_symbol->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_symbol);
    stack->addWidget(m_label);
    restyle();
}

void ArchiveDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ArchiveDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the entry test so that the answer holds while the drag moves across the zone.
    if (!localPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Wraps the paths as file URLs, so m_take gets the same kind of data as from a real drag. There is
// no test for local files here: an empty list reaches m_take too.
bool ArchiveDropZone::drop(const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    return m_take(data);
}

void ArchiveDropZone::dropEvent(QDropEvent* event)
{
    // The drop's own data goes on, so names that are not UTF-8 keep their bytes.
    if (!localPaths(event->mimeData()).isEmpty() && m_take(*event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void ArchiveDropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = StyleKit::secondary(palette());
    QColor stroke = fill;
    fill.setAlphaF(0.06);
    stroke.setAlphaF(0.6);
    // Stroked inside the border.
    QPainterPath path;
    // Half a pixel inwards is half the pen's width: in a zone 100 wide the outline runs from 0.5
    // to 99.5 and its stroke covers 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, fill);
    QPen pen(stroke, 1);
    // Dash lengths count in pen widths, so at width 1 this is 5 pixels drawn and 5 left out.
    pen.setDashPattern({5, 5});
    p.setPen(pen);
    p.drawPath(path);
}

void ArchiveDropZone::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
}

void ArchiveDropZone::restyle()
{
    const QColor quiet = StyleKit::secondary(palette());
    m_symbol->setPixmap(StyleKit::symbol(QStringLiteral("shippingbox"), kSymbolSize, quiet, devicePixelRatioF()));
}
