#include "app/MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Plivet"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("Plivet"), central);
    title->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Sora"));
    font.setPointSize(48);
    title->setFont(font);
    layout->addWidget(title);
    setCentralWidget(central);
}
