/*
 * Shows a PDF in a QPdfView and adds zooming by keys and wheel on top of it. The constructor and
 * setUrl both end in load, which goes back to fitting the width and to the top of the first page.
 * Keys and wheel lead through zoomIn and zoomOut to setZoom, which switches the view to a custom
 * factor, so zoom has to work out the fitted factor itself until then.
 */
#include "main/PDFPreviewView.h"

#include "window/FilePreviewChoice.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
constexpr qreal kZoomStep = 1.25;
}  // namespace

PDFPreviewView::PDFPreviewView(const QString& url, QWidget* parent)
    : QWidget(parent), m_path(FilePreviewChoice::currentPath(url)), m_view(new QPdfView(this)), m_document(new QPdfDocument(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    // Around the pages lies the text background, as around a document.
    QPalette colours = m_view->palette();
    colours.setColor(QPalette::Dark, colours.color(QPalette::Base));
    m_view->setPalette(colours);
    m_view->setDocument(m_document);
    // Wheel events reach the viewport and not the view around it, so the filter has to sit there.
    m_view->viewport()->installEventFilter(this);

    const auto shortcut = [this](const QKeySequence& keys, void (PDFPreviewView::*action)()) {
        auto* s = new QShortcut(keys, this);
        // The focus is usually in the view inside this widget, so the shortcuts must also work for
        // children.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::ZoomIn, &PDFPreviewView::zoomIn);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &PDFPreviewView::zoomIn);
    shortcut(QKeySequence::ZoomOut, &PDFPreviewView::zoomOut);
    load();
}

void PDFPreviewView::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    if (path == m_path) return;
    m_path = path;
    load();
}

void PDFPreviewView::load()
{
    // A file that is no PDF leaves the view empty, without a message.
    m_document->load(m_path);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // A file that did not load has no pages, and so no page 0 to jump to.
    if (m_document->pageCount() > 0) m_view->pageNavigator()->jump(0, {}, 0);
    m_view->verticalScrollBar()->setValue(0);
}

// The widest page decides. With a page 612 points wide at 96 dpi, zoom 1 takes 816 pixels; a
// viewport of 1000 with margins of 8 on both sides leaves 984, which gives about 1.21. Without
// pages the result is 1.
qreal PDFPreviewView::fitToWidthZoom() const
{
    qreal widest = 0;
    for (int page = 0; page < m_document->pageCount(); ++page) widest = std::max(widest, m_document->pagePointSize(page).width());
    if (widest <= 0) return 1.0;
    const QMargins margins = m_view->documentMargins();
    const qreal pixels = m_view->viewport()->width() - margins.left() - margins.right();
    // The view draws one point as logicalDpi / 72 pixels at zoom 1.
    return std::max(pixels, 1.0) / (widest * m_view->logicalDpiX() / 72.0);
}

qreal PDFPreviewView::zoom() const
{
    return m_view->zoomMode() == QPdfView::ZoomMode::Custom ? m_view->zoomFactor() : fitToWidthZoom();
}

void PDFPreviewView::setZoom(qreal factor)
{
    const qreal bounded = std::clamp(factor, kMinZoom, kMaxZoom);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(bounded);
}

// Steps multiply, so one in and one out cancel unless a bound cuts in: from 1.0 the sixth step
// gives about 3.81 and the seventh stops at 4.
void PDFPreviewView::zoomIn() { setZoom(zoom() * kZoomStep); }
void PDFPreviewView::zoomOut() { setZoom(zoom() / kZoomStep); }

bool PDFPreviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int steps = wheel->angleDelta().y();
            if (steps > 0) zoomIn();
            else if (steps < 0) zoomOut();
            // With Ctrl held the event ends here, even without vertical movement, so the view does
            // not scroll while it zooms.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
