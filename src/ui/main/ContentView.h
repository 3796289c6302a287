#pragma once

#include <QWidget>

class ContentViewState;
class DetailColumn;
class PlivetSplitter;
class QDialog;
class QSplitter;
class QVBoxLayout;
class SheetPresenter;
class SidebarView;
class WindowNoticeLayer;

// The main window's content over the window's state: the sidebar beside the content area (the
// canvas column alone, or beside the detail column in the detail split while the detail column
// is shown), the transient notice in the bottom right corner, and the batch keyword and smart
// rules sheets. Coming on screen and going away are the state's window hooks.
//
// The sidebar collapses when the menu hides it or a drag shuts it; dragging it open again
// shows it to the menu as well.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDetailWidthKey = "plivet.detailWidth";
    static constexpr int kDefaultDetailWidth = 280;
    static constexpr int kMinCanvasWidth = 320;
    static constexpr int kMinDetailWidth = 220;

    // The state must outlive the view.
    explicit ContentView(ContentViewState& state, QWidget* parent = nullptr);
    ~ContentView() override;

    ContentViewState& state() const { return m_state; }
    QSplitter* navigationSplit() const { return m_navigation; }
    SidebarView* sidebar() const { return m_sidebar; }
    QWidget* contentArea() const { return m_content; }
    QWidget* canvasColumn() const { return m_canvas; }
    DetailColumn* detailColumn() const { return m_detail; }
    // Null while the detail column is hidden.
    PlivetSplitter* detailSplit() const { return m_detailSplit; }
    WindowNoticeLayer* noticeLayer() const { return m_noticeLayer; }
    // The drop target, sheets and alerts over the content (WindowOverlaysSeam).
    QWidget* overlays() const { return m_overlays; }
    // The sheets while they are open.
    QDialog* batchEXIFSheet() const;
    QDialog* smartRulesSheet() const;
    QDialog* settingsSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeCanvasColumn();
    DetailColumn* makeDetailColumn();
    void makeSheets();
    // The sidebar shown at its ideal width, or collapsed, as the state's columns say.
    void showColumns(bool applyIdealWidth);
    void sidebarDragged();
    // The detail split while the menu shows the detail column, else the canvas column alone.
    void showDetailColumn();
    void restyle();

    ContentViewState& m_state;
    QSplitter* m_navigation = nullptr;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_canvas = nullptr;
    DetailColumn* m_detail = nullptr;
    PlivetSplitter* m_detailSplit = nullptr;
    WindowNoticeLayer* m_noticeLayer = nullptr;
    QWidget* m_overlays = nullptr;
    SheetPresenter* m_batchEXIF = nullptr;
    SheetPresenter* m_smartRules = nullptr;
    SheetPresenter* m_settings = nullptr;
    // The sidebar's width to come back to after a collapse.
    int m_sidebarWidth = 0;
};
