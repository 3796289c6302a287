#pragma once

#include <QWidget>

class CanvasStage;
class ContentViewState;
class PlivetSplitter;
class QVBoxLayout;
class RelatedStrip;
class ThumbnailService;

// The content area's main column: the canvas stage over the related strip in a vertical split
// whose strip height is kept under "plivet.bottomHeight" while the menu shows the strip, else
// the stage alone. The strip is made anew each time it is shown.
class CanvasColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kBottomHeightKey = "plivet.bottomHeight";
    static constexpr int kDefaultBottomHeight = 170;
    static constexpr int kMinStageHeight = 260;
    static constexpr int kMinStripHeight = 120;

    CanvasColumn(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent = nullptr);
    // Over the process's thumbnail service.
    explicit CanvasColumn(ContentViewState& state, QWidget* parent = nullptr);

    CanvasStage* stage() const { return m_stage; }
    // Null while the strip is hidden.
    RelatedStrip* relatedStrip() const { return m_strip; }
    PlivetSplitter* split() const { return m_split; }

private:
    void showStrip();
    void restyle();

    ContentViewState& m_state;
    ThumbnailService& m_thumbnails;
    QVBoxLayout* m_layout;
    CanvasStage* m_stage;
    RelatedStrip* m_strip = nullptr;
    PlivetSplitter* m_split = nullptr;
};
