#pragma once

#include <QWidget>

// The frame the preview card puts around a presentation, clipped to a rounded rectangle of
// radius 12. A rich view (web, PDF, iWork, document) gets a height between 420 and 560 and a
// faint line along the inside of the border; a picture lies on a full-width band of black at
// 8 % opacity and takes its own height.
class PreviewFrame : public QWidget {
    Q_OBJECT
public:
    enum class Kind { rich, picture };
    static constexpr int kRichMinHeight = 420;
    static constexpr int kRichMaxHeight = 560;

    PreviewFrame(Kind kind, QWidget* content, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind m_kind;
    QWidget* m_content;
    QWidget* m_stroke = nullptr;
};
