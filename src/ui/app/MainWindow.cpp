#include "app/MainWindow.h"

#include <QToolBar>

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
}

void MainWindow::setContent(QWidget* content)
{
    content->setMinimumSize(kMinimumContentSize);
    setCentralWidget(content);
    if (m_overlay) m_overlay->raise();
}

void MainWindow::setHeaderLeading(QWidget* item)
{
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
    m_overlay = nullptr;
    overlay->hide();
    overlay->deleteLater();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_overlay) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}
