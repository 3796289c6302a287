#pragma once

#include "citations/ExportServices.h"

#include <QWidget>

#include <optional>

class ContentViewState;
class DetailFilesTab;
class QStackedWidget;
class SegmentedControl;
struct VaultFile;

// The window's right-hand column: the Files, Dreams and AI tabs over a divider and the chosen
// tab. Files and Dreams scroll; the AI tab scrolls itself. The tab follows the window state both
// ways; the AI tab is made when first chosen. The column is never narrower than its controls need
// to show every label whole in the interface language (texts wrap, buttons go onto further
// rows), and that width is the same on every tab.
class DetailColumn : public QWidget {
    Q_OBJECT
public:
    explicit DetailColumn(ContentViewState& state, QWidget* parent = nullptr);
    ~DetailColumn() override;

    // The save dialog, file browser and alerts of the exports and the stored copies; the
    // desktop's unless replaced.
    void setServices(const ExportServices& services) { m_services = services; }
    ExportServices services() const;

    // Open Copy and the preview's double click: the copy's mode reset, then the copy opened in
    // its default application, or shown in the file browser when opening would run it.
    void openCopy(const VaultFile& file);
    // Show in the file manager: the copy's mode reset, then the copy shown in the file browser.
    void revealCopy(const VaultFile& file);

    // The least width that shows every label of the tab picker, the Files tab and the Dreams tab
    // whole; never below `floor`.
    int minimumColumnWidth(int floor) const;

    SegmentedControl* tabs() const { return m_tabs; }
    QStackedWidget* pages() const { return m_pages; }
    DetailFilesTab* filesTab() const { return m_files; }
    QWidget* dreamsTab() const { return m_dreams; }
    // Null until its tab is first chosen.
    QWidget* aiTab() const { return m_ai; }

private:
    void showTab();
    void makeDreamsTab();

    ContentViewState& m_state;
    std::optional<ExportServices> m_services;
    SegmentedControl* m_tabs;
    QStackedWidget* m_pages;
    DetailFilesTab* m_files;
    QWidget* m_dreams = nullptr;
    QWidget* m_ai = nullptr;
};
