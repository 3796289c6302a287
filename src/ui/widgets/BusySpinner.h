#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: twelve spokes whose brightness turns round. It runs
// only while it is visible and draws in the palette's text colour.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_step = 0;
    QTimer m_timer;
};
