#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;
class QToolBar;

// The application's one main window: the menu bar, the header row (a tool bar that the window
// chrome shows once the splash has ended, with the titlebar cluster at its right end), the
// content, and while the program starts the launch splash above all of it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // A change still waiting to be remembered is remembered now.
    ~MainWindow() override;

    static constexpr QSize kDefaultSize{1280, 800};
    // The smallest the content may become.
    static constexpr QSize kMinimumContentSize{980, 640};
    // The window's size, place and state as the user left them, as the desktop's own
    // geometry record.
    static constexpr const char* kGeometryKey = "plivet.windowGeometry";
    static constexpr int kGeometrySaveDelayMs = 500;

    // Before the window first shows: puts it where the user left it on the last run (within the
    // screen it comes on, and no smaller than it may be), else leaves the default size. From
    // then on every move and resize is remembered, shortly after it ends, and at closing.
    void restorePlacement();
    bool placementSavePending() const { return m_savePlacement.isActive(); }

    void setContent(QWidget* content);
    QWidget* content() const { return centralWidget(); }
    QToolBar* headerRow() const { return m_header; }
    // The item at the header row's left end (the title capsule); replaces any earlier one.
    void setHeaderLeading(QWidget* item);
    QWidget* headerLeading() const { return m_leading; }

    // A layer above the whole window (menu bar and header row included), kept at the window's size.
    void setOverlay(QWidget* overlay);
    QWidget* overlay() const { return m_overlay; }
    // Takes the overlay away at once and deletes it.
    void removeOverlay();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolBar* m_header = nullptr;
    QAction* m_spacer = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<QAction> m_leadingAction;
    QPointer<QWidget> m_overlay;
    bool m_keepPlacement = false;
    QTimer m_savePlacement;

    void placementChanged();
    void savePlacement();
};
