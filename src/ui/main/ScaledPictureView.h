#pragma once

#include <QImage>
#include <QWidget>

// A picture scaled to fit its frame, its aspect kept, centred, smaller or larger than it is. With
// a height limit it asks for the height the picture takes at the offered width, up to that limit.
class ScaledPictureView : public QWidget {
    Q_OBJECT
public:
    // `maxHeight` 0: the view fills whatever it is given.
    explicit ScaledPictureView(const QImage& image, int maxHeight = 0, QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    bool hasHeightForWidth() const override { return m_maxHeight > 0; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Where the picture is drawn inside the view.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_maxHeight;
};
