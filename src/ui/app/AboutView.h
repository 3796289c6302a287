#pragma once

#include <QWidget>

class QLabel;

// The About window's content: the program's icon, name and version, a maker line and a
// copyright line, 440 pixels wide and as tall as its content.
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

    static constexpr int kWidth = 440;
    // "Plivet v" and the version.
    static QString versionLine();

    QLabel* iconLabel() const { return m_icon; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* makerLabel() const { return m_maker; }
    QLabel* copyrightLabel() const { return m_copyright; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_maker = nullptr;
    QLabel* m_copyright = nullptr;
};
