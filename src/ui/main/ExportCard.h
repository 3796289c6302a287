#pragma once

#include "main/DetailCard.h"

#include <functional>

class ContentViewState;
class QPushButton;
class QToolButton;
class SpinnerButton;
struct ExportServices;

// The exports of what the tag filter selects: the tag summary into "summaries" (with a button
// that opens the folder), the CSV table and the citation list; the hint of what a summary would
// cover, the last summary written (a click shows it in the file browser) and the last failure.
class ExportCard : public DetailCard {
    Q_OBJECT
public:
    using Services = std::function<ExportServices()>;

    ExportCard(ContentViewState& state, Services services, QWidget* parent = nullptr);

    // Follows the selection, the store's files and the export's progress.
    void refresh();

    QLabel* hint() const { return m_hint; }
    SpinnerButton* summaryButton() const { return m_summary; }
    QPushButton* folderButton() const { return m_folder; }
    QPushButton* csvButton() const { return m_csv; }
    QPushButton* citationButton() const { return m_cite; }
    QLabel* doneLine() const { return m_done; }
    QLabel* error() const { return m_error; }

    // The actions, as the buttons run them.
    void exportSelectionCSV();
    void exportCitations(int style);

private:
    ContentViewState& m_state;
    Services m_services;
    QLabel* m_hint;
    SpinnerButton* m_summary;
    QPushButton* m_folder;
    QPushButton* m_csv;
    QPushButton* m_cite;
    QLabel* m_done;
    QLabel* m_error;
};
