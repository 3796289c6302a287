/*
 * Keeps one main window's title, header row, background and titlebar cluster in step with the veil
 * and the theme. apply() does the full pass at construction, on a veil or theme signal and from
 * the re-check timer. The event filter sends layout events to the lighter layoutRule(), which
 * touches just the header row, the cluster and the focus rings. Both build the cluster only while
 * the veil is lowered, and the static slot() remembers it for the whole process.
 */
#include "app/ChromeHost.h"

#include "app/AppAppearance.h"
#include "app/CapsuleChrome.h"
#include "app/FocusRingStripper.h"
#include "app/TitlebarVeil.h"
#include "app/ToolbarClusterView.h"
#include "dreams/DreamEngine.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>

#include <cmath>

namespace {

// Guarded pointers: when the header row is destroyed with its window, both read null and the next
// install builds a new cluster.
struct ClusterSlot {
    QPointer<QWidget> accessory;
    QPointer<QAction> action;  // the accessory's place in its header row
    double height = 0;
};

ClusterSlot& slot()
{
    static ClusterSlot s;
    return s;
}

// Goes through the action because a tool bar governs its widgets' visibility by their actions;
// setVisible() on the box itself would not hold.
void setAccessoryVisible(bool visible)
{
    if (QAction* action = slot().action) action->setVisible(visible);
}

// The header row draws no panel of its own, only this colour.
void setHeaderBackground(QToolBar* header, const QColor& color)
{
    const QString sheet =
        QStringLiteral("QToolBar#%1 { background: %2; border: none; padding: 0px; spacing: 0px; }")
            .arg(header->objectName().isEmpty() ? QStringLiteral("headerRow") : header->objectName(), color.name());
    // Must be the same name the selector above fell back to, or the sheet's #headerRow rule would
    // not match this tool bar.
    if (header->objectName().isEmpty()) header->setObjectName(QStringLiteral("headerRow"));
    if (header->styleSheet() != sheet) header->setStyleSheet(sheet);
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    // The colour counts as applied only when filling is on as well.
    if (p.color(QPalette::Window) == color && widget->autoFillBackground()) return;
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

}  // namespace

// The window, if given, becomes the parent and deletes the host with itself. The veil is held by
// reference, so it has to stay alive as long as the host is in use.
ChromeHost::ChromeHost(QMainWindow* window, TitlebarVeil& veil) : QObject(window), m_window(window), m_veil(veil)
{
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(kRecheckMs);
    connect(&m_recheck, &QTimer::timeout, this, &ChromeHost::recheck);
    connect(&m_veil, &TitlebarVeil::hiddenChanged, this, &ChromeHost::apply);
    connect(&ThemeStore::shared(), &ThemeStore::modeChanged, this, &ChromeHost::apply);
    if (window) window->installEventFilter(this);
    apply();
}

QToolBar* ChromeHost::headerRow(const QMainWindow* window)
{
    return window ? window->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* ChromeHost::clusterAccessory() { return slot().accessory; }
// The slot keeps its last height after the accessory is destroyed, so the accessory decides
// whether that number still counts.
double ChromeHost::builtClusterHeight() { return slot().accessory ? slot().height : 0; }

// The distance between the frame's top and the content's top: content at y = 130 in a frame at y =
// 100 gives 30. A widget embedded in another one has no frame and gives 0.
double ChromeHost::titlebarHeight(const QMainWindow* window)
{
    if (!window || !window->isWindow()) return 0;
    return std::max(0, window->geometry().top() - window->frameGeometry().top());
}

// 30 stays 30 and 24 stays 24, while 23 or 0 (no title bar) gives 38.
double ChromeHost::clusterHeight(double titlebarHeight) { return titlebarHeight >= 24 ? titlebarHeight : 38; }

void ChromeHost::apply()
{
    QMainWindow* window = m_window;
    if (!window) return;

    window->setWindowTitle(QString::fromLatin1(kWindowTitle));
    const bool veiled = m_veil.hidden();
    if (!veiled) installTitlebarCluster(window);
    setAccessoryVisible(!veiled);

    const bool dark = ThemeStore::shared().resolvedDark();
    // Has to come before the background is chosen, because light mode reads the application
    // palette there.
    AppAppearance::apply(dark);

    QToolBar* header = headerRow(window);
    if (header) {
        header->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const int regular = header->style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, header);
        header->setIconSize(QSize(regular, regular));
        header->setVisible(!veiled);
    }
    // The timer is single-shot, so each veiled pass arms the next one through recheck(). Once the
    // veil is lowered, a shot still pending finds nothing to do and the chain ends.
    if (veiled) m_recheck.start();

    // Dark: black behind everything, the header row included; light: the theme's window colour.
    const QColor background = dark ? QColor(Qt::black) : QApplication::palette().color(QPalette::Window);
    setBackground(window, background);
    if (header) setHeaderBackground(header, background);

    FocusRingStripper::stripAll();
}

void ChromeHost::recheck()
{
    if (m_window && m_veil.hidden()) apply();
}

// Runs on every layout event, so it leaves out the title, appearance and background work of
// apply(). When unveiled it does not show the header row again; apply() does that on the veil's
// signal.
void ChromeHost::layoutRule()
{
    FocusRingStripper::stripAll();
    QMainWindow* window = m_window;
    if (!window) return;
    if (m_veil.hidden()) {
        if (QToolBar* header = headerRow(window)) header->setVisible(false);
        setAccessoryVisible(false);
    } else {
        installTitlebarCluster(window);
    }
}

bool ChromeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::WindowStateChange: layoutRule(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChromeHost::installTitlebarCluster(QMainWindow* window) { installTitlebarCluster(window, titlebarHeight(window)); }

void ChromeHost::installTitlebarCluster(QMainWindow* window, double titlebarHeight)
{
    QToolBar* header = headerRow(window);
    if (!header) return;
    const double height = clusterHeight(titlebarHeight);
    ClusterSlot& s = slot();
    if (s.accessory) {
        // Built for 30, a measured 30.5 keeps the cluster, while 31 replaces it.
        if (std::abs(height - s.height) < 1) return;
        // The action goes first and may take its widget with it; the accessory pointer then reads
        // null and the second delete does nothing.
        delete s.action;
        delete s.accessory;
    }

    auto* box = new QWidget(header);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(0);
    auto* cluster = new ToolbarClusterView(LanguageStore::shared(), ThemeStore::shared(), DreamEngine::shared(),
                                           MenuState::shared());
    auto* capsule = new CapsuleChrome(cluster, QMargins(10, 3, 10, 3), box);
    row->addWidget(capsule, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Never narrower than the cluster itself: long language names must not be cut off.
    const int width = std::max(kClusterWidth, 20 + capsule->sizeHint().width() + 6);
    box->setFixedSize(width, qRound(height));

    s.action = header->addWidget(box);
    s.accessory = box;
    s.height = height;
}
