#pragma once

#include <QLinearGradient>
#include <QString>
#include <QWidget>

class QPainterPath;

// A title drawn as the outline of its glyphs filled with a gradient that spans the text from its
// first to its last ink. The text wraps at word boundaries (anywhere in scripts without spaces)
// and is never read as markup; its font is the widget's font.
class GradientTitle : public QWidget {
    Q_OBJECT
public:
    explicit GradientTitle(const QLinearGradient& gradient, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The glyph outlines of the text laid out in `width`, the first line at the top.
    QPainterPath textPath(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLinearGradient m_gradient;
    QString m_text;
};
