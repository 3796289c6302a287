#pragma once

#include <QWidget>

class ChromeHost;
class ContentViewChrome;
class ContentViewOverlays;
class ContentViewSession;
class ContentViewState;
class DetailColumn;
class PlivetSplitter;
class QDialog;
class QMainWindow;
class QSplitter;
class QVBoxLayout;
class SheetPresenter;
class SidebarView;
class TitlebarVeil;
class WindowNoticeLayer;

// The main window's content over the window's state: the sidebar beside the content area (the
// canvas column alone, or beside the detail column in the detail split while the detail column
// is shown), the transient notice in the bottom right corner, and the batch keyword and smart
// rules sheets; over all of it the session's drop target, sheets and delete alert. Coming on
// screen and going away are the state's window hooks.
//
// The sidebar collapses when the menu hides it or a drag shuts it; dragging it open again
// shows it to the menu as well.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDetailWidthKey = "plivet.detailWidth";
    static constexpr int kDefaultDetailWidth = 280;
    static constexpr int kMinCanvasWidth = 320;
    // The detail column's least width; more where its labels need more.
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
    int detailMinimum() const { return m_detailMinimum; }
    WindowNoticeLayer* noticeLayer() const { return m_noticeLayer; }
    ContentViewSession* session() const { return m_session; }
    // The drop target, the settings, guide and dream sheets and the delete alert.
    ContentViewOverlays* overlays() const;
    // The sheets while they are open.
    QDialog* batchEXIFSheet() const;
    QDialog* smartRulesSheet() const;

    // Puts the window's chrome on `window`, the main window the content sits in; until `veil`
    // lowers, the content counts as covered for the state. Returns the window's chrome hook.
    ChromeHost* wearChrome(QMainWindow* window, TitlebarVeil& veil);

private:
    QWidget* makeCanvasColumn();
    DetailColumn* makeDetailColumn();
    void makeSheets();
    // The sidebar shown at the user's width (as far as the room allows), or collapsed, as the
    // state's columns say.
    void showColumns();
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
    ContentViewSession* m_session = nullptr;
    ContentViewChrome* m_chrome = nullptr;
    SheetPresenter* m_batchEXIF = nullptr;
    SheetPresenter* m_smartRules = nullptr;
    // The sidebar's width as the user left it: shown whenever there is room for it.
    int m_sidebarWidth = 0;
    // The sidebar's width when its divider was last pressed.
    int m_pressWidth = 0;
    bool m_layingOut = false;
    int m_detailMinimum = kMinDetailWidth;
};
