/*
 * Holds the header row, the content and an optional overlay, and remembers the window's geometry.
 * Moves and resizes restart a one-shot timer, so a whole drag ends in one write 500 ms after its
 * last event. Closing a visible window writes at once, and the destructor writes a save still
 * pending. m_keepPlacement blocks every write until restorePlacement() has been called.
 */
#include "app/MainWindow.h"

#include "foundation/Defaults.h"

#include <QScreen>
#include <QToolBar>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setUnifiedTitleAndToolBarOnMac(true);

    m_header = new QToolBar(this);
    m_header->setObjectName(QStringLiteral("headerRow"));
    m_header->setMovable(false);
    m_header->setFloatable(false);
    m_header->setContextMenuPolicy(Qt::PreventContextMenu);
    m_header->toggleViewAction()->setVisible(false);
    m_header->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The titlebar cluster goes after this, at the right end.
    auto* spacer = new QWidget(m_header);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_spacer = m_header->addWidget(spacer);
    addToolBar(Qt::TopToolBarArea, m_header);
    m_header->setVisible(false);

    setContent(new QWidget);
    resize(kDefaultSize);

    m_savePlacement.setSingleShot(true);
    m_savePlacement.setInterval(kGeometrySaveDelayMs);
    connect(&m_savePlacement, &QTimer::timeout, this, &MainWindow::savePlacement);
}

MainWindow::~MainWindow()
{
    if (m_savePlacement.isActive()) savePlacement();
}

void MainWindow::restorePlacement()
{
    // Set ahead of the early returns, so a first run without a record still starts remembering.
    m_keepPlacement = true;
    const std::optional<QByteArray> stored = Defaults::shared().data(QString::fromLatin1(kGeometryKey));
    if (!stored || stored->isEmpty() || !restoreGeometry(*stored)) return;
    // A record from a larger screen, or one since gone: the window stays within the screen it
    // now comes on, though never below its own minimum.
    const QScreen* on = screen();
    if (!on || isMaximized() || isFullScreen()) return;
    const QRect room = on->availableGeometry();
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    // The minimum is applied last and wins. With a least width of 980, a stored 2000 becomes 1440
    // on a screen that wide, but 980 on one of 900.
    const QSize size = geometry().size().boundedTo(room.size()).expandedTo(least);
    if (size != geometry().size()) resize(size);
    const QRect frame = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. The inner max covers a frame wider than
    // the screen, where the upper bound would fall below the lower and std::clamp would be
    // undefined; the window then sits at the left edge.
    const int x = std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft()) move(x, y);
}

void MainWindow::placementChanged()
{
    if (m_keepPlacement && isVisible()) m_savePlacement.start();
}

void MainWindow::savePlacement()
{
    // A direct call, as at closing, also cancels the delayed save it makes redundant.
    m_savePlacement.stop();
    if (m_keepPlacement) Defaults::shared().setData(QString::fromLatin1(kGeometryKey), saveGeometry());
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    placementChanged();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible()) savePlacement();
    QMainWindow::closeEvent(event);
}

void MainWindow::setContent(QWidget* content)
{
    content->setMinimumSize(kMinimumContentSize);
    setCentralWidget(content);
    // New content could otherwise be stacked above the overlay.
    if (m_overlay) m_overlay->raise();
}

void MainWindow::setHeaderLeading(QWidget* item)
{
    // Deleting the action may take its widget along; the guarded pointer then reads null and the
    // second delete does nothing.
    delete m_leadingAction.data();
    delete m_leading.data();
    m_leading = item;
    m_leadingAction = m_header->insertWidget(m_spacer, item);
}

void MainWindow::setOverlay(QWidget* overlay)
{
    removeOverlay();
    m_overlay = overlay;
    overlay->setParent(this);
    overlay->setGeometry(rect());
    overlay->raise();
    overlay->show();
}

void MainWindow::removeOverlay()
{
    if (!m_overlay) return;
    QWidget* overlay = m_overlay;
    // Cleared before hiding, because the overlay's hide handler may call back into this window; a
    // nested call then returns at once.
    m_overlay = nullptr;
    overlay->hide();
    // Deferred, since the overlay's own code may be what led here.
    overlay->deleteLater();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placementChanged();
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}
