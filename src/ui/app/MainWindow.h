#pragma once

#include <QMainWindow>

// The application's one main window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static constexpr QSize kDefaultSize{1280, 800};
    static constexpr QSize kMinimumSize{980, 640};
};
