// The PDF view: zoom bounds, a document without pages, and reloading only for a new path.
#include "PreviewTesting.h"

#include "main/PDFPreviewView.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Drives a live PDF view through generated documents and synthetic input, then reads back its
// zoom, page count and scroll bar. The fixture writes files into a temporary home and sends wheel
// events; each test shows its view and spins the event loop before trusting layout-dependent
// values. Document changes go through setUrl on the same view, so state left by the previous
// document is part of what is checked.
class PDFPreviewViewTest : public TempHomeTest {
protected:
    QString pages(const QString& name, int count)
    {
        QStringList texts;
        for (int i = 0; i < count; ++i) texts << QStringLiteral("Page %1 of the document").arg(i + 1);
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::makeTextPdf(path, texts));
        return path;
    }
    void wheel(PDFPreviewView& view, int delta)
    {
        QWidget* viewport = view.pdfView()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // Control makes this a zoom gesture rather than a scroll. The pixel delta stays empty and
        // the angle delta carries the step, where 120 is one notch of an ordinary wheel.
        QWheelEvent event(at, viewport->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

TEST_F(PDFPreviewViewTest, ZoomStopsAtItsBounds)
{
    PDFPreviewView view(pages("a.pdf", 2));
    view.resize(500, 500);
    view.show();
    QTest::qWait(50);
    EXPECT_EQ(view.pdfView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_GT(view.zoom(), 0.2);
    // More notches than needed, so the last ones arrive with the zoom already at its bound and
    // must leave it there.
    for (int i = 0; i < 40; ++i) wheel(view, 120);
    EXPECT_DOUBLE_EQ(view.zoom(), PDFPreviewView::kMaxZoom);
    for (int i = 0; i < 60; ++i) view.zoomOut();
    EXPECT_DOUBLE_EQ(view.zoom(), PDFPreviewView::kMinZoom);
    view.setZoom(1.0);
    QTest::keyClick(view.pdfView()->viewport(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25);
    QTest::keyClick(view.pdfView()->viewport(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    view.setZoom(100);
    EXPECT_DOUBLE_EQ(view.pdfView()->zoomFactor(), 4.0);
    PreviewTesting::screenshot(&view, QStringLiteral("pdf-zoomed"));
}

TEST_F(PDFPreviewViewTest, DocumentWithoutPagesAndNotAPdf)
{
    const QByteArray empty =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    ASSERT_TRUE(Fixtures::writeFile(home.file("none.pdf"), empty));
    PDFPreviewView view(home.file("none.pdf"));
    view.resize(400, 400);
    view.show();
    QTest::qWait(20);
    EXPECT_EQ(view.document()->pageCount(), 0);

    ASSERT_TRUE(Fixtures::writeFile(home.file("fake.pdf"), "not a pdf at all"));
    view.setUrl(home.file("fake.pdf"));
    EXPECT_EQ(view.document()->pageCount(), 0);
}

TEST_F(PDFPreviewViewTest, SamePathKeepsTheScrollPosition)
{
    const QString path = pages("long.pdf", 6);
    PDFPreviewView view(path);
    view.resize(400, 400);
    view.show();
    QTest::qWait(50);
    EXPECT_EQ(view.document()->pageCount(), 6);
    QScrollBar* bar = view.pdfView()->verticalScrollBar();
    // With no scroll range, half the maximum would be 0, and a kept position would look the same
    // as a reset one.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    // Another spelling of the loaded path, so the comparison has to be made on normalized paths.
    view.setUrl(home.path() + QStringLiteral("/./long.pdf"));
    EXPECT_EQ(bar->value(), kept);
    view.setUrl(pages("other.pdf", 3));
    QTest::qWait(20);
    EXPECT_EQ(view.document()->pageCount(), 3);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
