#pragma once

#include <QTimer>
#include <QWidget>

class BatchImportCard;
class ContentViewState;
class DetailColumn;
class ExifCard;
class ExportCard;
class PathCard;
class ReferenceCard;
class TagEditorCard;

// The Files tab's cards, 20 px apart inside a 20 px margin: the batch import card; for a selected
// file its preview (a double click opens the stored copy), path, metadata and citation cards and
// the tag editor, else the tag editor alone without a file; and the export card. The cards follow
// the window state; they are refreshed from the event loop, after the change that called for it.
class DetailFilesTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 20;

    DetailFilesTab(ContentViewState& state, DetailColumn& column, QWidget* parent = nullptr);

    // The cards shown now, in order.
    QList<QWidget*> shownCards() const;

    BatchImportCard* batchCard() const { return m_batch; }
    QWidget* preview() const { return m_preview; }
    PathCard* pathCard() const { return m_path; }
    ExifCard* exifCard() const { return m_exif; }
    ReferenceCard* referenceCard() const { return m_reference; }
    TagEditorCard* tagEditor() const { return m_tags; }
    ExportCard* exportCard() const { return m_export; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The preview and everything it comes to hold report their double clicks here.
    void watch(QWidget* widget);

    ContentViewState& m_state;
    DetailColumn& m_column;
    BatchImportCard* m_batch;
    QWidget* m_preview;
    PathCard* m_path;
    ExifCard* m_exif;
    ReferenceCard* m_reference;
    TagEditorCard* m_tags;
    ExportCard* m_export;
    QTimer m_refresh;
    quint64 m_lastDoubleClick = 0;
};
