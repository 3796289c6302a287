#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class BusySpinner;
class ContentViewState;
class NoticeRow;
class QLabel;
class QMessageBox;
class QStackedWidget;
class SearchHeader;
class SheetPresenter;
class SidebarWidthProbe;
class TagListPane;

// The sidebar column: the search header, a divider, the tag list (while the workspace is being
// scanned, a progress indicator in its place; while the question whether the folder may be
// organised waits, the word that it waits for the user's answer), the vault store's notice and its error. It
// remembers its width through its probe and carries the alert that confirms a batch deletion.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(ContentViewState& state, QWidget* parent = nullptr);

    static constexpr int kMinimumWidth = 200;
    static constexpr int kMaximumWidth = 460;
    // A stored width outside the allowed range is used clamped.
    static int idealWidth(double stored);

    SearchHeader* header() const { return m_header; }
    TagListPane* tagList() const { return m_tags; }
    QWidget* scanningIndicator() const { return m_scanning; }
    QLabel* scanningLabel() const { return m_scanningLabel; }
    BusySpinner* scanningSpinner() const { return m_spinner; }
    NoticeRow* noticeRow() const { return m_notice; }
    QLabel* errorLine() const { return m_error; }
    SidebarWidthProbe* widthProbe() const { return m_probe; }
    // The batch-deletion alert while it is open.
    QMessageBox* batchAlert() const;

    void restyle(bool dark);

private:
    void showScanning();
    void showError();
    QMessageBox* makeBatchAlert(QWidget* host) const;

    ContentViewState& m_state;
    AppLanguage m_lang;
    SearchHeader* m_header;
    QStackedWidget* m_body;
    TagListPane* m_tags;
    QWidget* m_scanning;
    BusySpinner* m_spinner;
    QLabel* m_scanningLabel;
    NoticeRow* m_notice;
    QLabel* m_error;
    SidebarWidthProbe* m_probe;
    SheetPresenter* m_alert;
};
