#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;

// A PDF shown as a continuous column of pages, fitted to the width when it loads and opened at
// its first page. The user zooms with Ctrl and the wheel or Ctrl and plus or minus, between 0.2
// and 4 times the natural size. The document is opened again only when the cleaned path changes,
// so a redraw keeps the scroll position and zoom.
class PDFPreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinZoom = 0.2;
    static constexpr qreal kMaxZoom = 4.0;

    explicit PDFPreviewView(const QString& url, QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }

    // The zoom in effect, also while the pages are fitted to the width.
    qreal zoom() const;
    // Sets the zoom, within the bounds; fitting to the width ends.
    void setZoom(qreal factor);
    void zoomIn();
    void zoomOut();

    QPdfView* pdfView() const { return m_view; }
    QPdfDocument* document() const { return m_document; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    qreal fitToWidthZoom() const;

    QString m_path;
    QPdfView* m_view;
    QPdfDocument* m_document;
};
