#pragma once

#include "main/DetailCard.h"

#include <functional>

class BusySpinner;
class ContentViewState;
class QPushButton;
class QToolButton;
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
    QPushButton* summaryButton() const { return m_summary; }
    BusySpinner* spinner() const { return m_spinner; }
    QPushButton* folderButton() const { return m_folder; }
    QPushButton* csvButton() const { return m_csv; }
    QToolButton* citationButton() const { return m_cite; }
    QLabel* doneLine() const { return m_done; }
    QLabel* error() const { return m_error; }

    // The actions, as the buttons run them.
    void exportSelectionCSV();
    void exportCitations(int style);

private:
    ContentViewState& m_state;
    Services m_services;
    QLabel* m_hint;
    QPushButton* m_summary;
    QLabel* m_summaryText;
    BusySpinner* m_spinner;
    QPushButton* m_folder;
    QPushButton* m_csv;
    QToolButton* m_cite;
    QLabel* m_done;
    QLabel* m_error;
};
