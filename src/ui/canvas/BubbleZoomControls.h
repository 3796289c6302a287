#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;

// The bubble canvas's small zoom row: zoom out, the zoom in percent, the simulation's tick rate,
// zoom in and fit. White on the black canvas; the readouts keep their digits at a fixed advance
// so they do not jitter while the numbers change.
class BubbleZoomControls final : public QWidget {
    Q_OBJECT

public:
    explicit BubbleZoomControls(QWidget* parent = nullptr);

    void setZoom(double camScale);
    void setRate(double tickHz);
    QString zoomText() const { return m_zoomText; }
    QString rateText() const { return m_rateText; }

    // "100%" for 1.0: the scale in percent, truncated.
    static QString zoomLabel(double camScale);
    // "30Hz" for 30.0: the rate, truncated.
    static QString rateLabel(double tickHz);

    QAbstractButton* zoomOutButton() const { return m_zoomOut; }
    QAbstractButton* zoomInButton() const { return m_zoomIn; }
    QAbstractButton* fitButton() const { return m_fit; }

Q_SIGNALS:
    void zoomOutClicked();
    void zoomInClicked();
    void fitClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QAbstractButton* m_zoomOut;
    QAbstractButton* m_zoomIn;
    QAbstractButton* m_fit;
    QString m_zoomText;
    QString m_rateText;
};
