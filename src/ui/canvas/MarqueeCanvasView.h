#pragma once

#include "canvas/CanvasSkinView.h"

#include <QFont>
#include <QStaticText>

#include <utility>
#include <vector>

class MarqueeInteractor;

// The marquee skin: the tags as coloured pills in rows that drift left like a news ticker, each
// row an endless loop; the latest dream as a larger rainbow pill travelling through one row, with
// a swell-and-pop while the host plays the dream burst. Hovering a row pauses it, the wheel pushes
// it on with decaying momentum, a click selects a tag, opens the dream or clicks the background.
//
// Text is measured only when the layout is rebuilt (on a change of size, tags, selection, dream
// or density ratio). All motion lives in `Clock`, which each frame's drawing advances itself.
class MarqueeCanvasView final : public CanvasSkinView {
    Q_OBJECT

public:
    static constexpr double rowSlot = 52;   // height of one row band
    static constexpr double topInset = 8;   // above the first band; twice off the height when counting rows
    static constexpr double pillGap = 24;   // after every pill, also before the next repeat of a row
    static constexpr double minFontSize = 12;
    static constexpr double maxFontSize = 19;
    static constexpr double minPillHeight = 24;
    static constexpr double maxPillHeight = 38;
    static constexpr double dreamFontSize = 21;
    static constexpr double dreamPillHeight = 44;
    static constexpr double driftSpeed = 22;  // points per second
    static constexpr double burstDuration = 1.5;

    struct Pill {
        std::optional<TagStat> tag;  // none only for the dream pill
        QString title;
        double width = 0;
        double height = 0;
        double fontSize = 0;
        int colorIndex = 0;
        bool isSelected = false;
        bool isDream = false;
        QStaticText label;  // the title laid out once, in `font`
        QFont font;
    };

    // The motion state, advanced by the drawing pass; changing it schedules nothing.
    struct Clock {
        std::vector<double> distances;  // how far each row has travelled
        std::vector<double> widths;     // each row's period; 0 for an empty row
        double dreamDistance = 0;
        double momentum = 0;  // points per second left by the last scroll
        std::optional<double> lastDate;
    };

    explicit MarqueeCanvasView(CanvasDensityStore& density, QWidget* parent = nullptr);
    ~MarqueeCanvasView() override;

    const QList<QList<Pill>>& layout() const { return m_layout; }
    const std::optional<Pill>& dreamPill() const { return m_dreamPill; }
    int dreamRow() const { return m_dreamRow; }
    int activeRows() const { return m_activeRows; }
    std::optional<int> hoverRow() const { return m_hoverRow; }
    Clock& clock() { return m_clock; }
    const Clock& clock() const { return m_clock; }

    // One frame's motion up to `now`; the first frame after a reset moves nothing.
    void advanceClock(double now);
    // Where row `r`'s first copy starts (in (−period, 0]) and its period.
    std::pair<double, double> rowPhase(int r) const;
    std::optional<double> dreamX() const;
    std::optional<int> rowIndex(QPointF at) const;
    std::optional<TagStat> pillAt(QPointF at) const;
    bool isDreamHit(QPointF at) const;

    // One frame at `now`, over the host's black layer: the clock advance, the rows, the dream pill.
    void drawFrame(QPainter& p, double now) override;

    MarqueeInteractor& interactor() const { return *m_interactor; }

protected:
    void rebuildLayout() override;
    void burstChanged(std::optional<double> startedAt) override { m_burstStart = startedAt; }

private:
    void scrollPush(double delta);
    void hover(std::optional<QPointF> at);
    void click(QPointF at);
    void glide(double& distance, double dt);
    void fillPillBody(QPainter& p, const Pill& pill, QRectF rect, bool paused) const;
    void drawDream(QPainter& p, double now) const;

    Clock m_clock;
    QList<QList<Pill>> m_layout;
    std::optional<Pill> m_dreamPill;
    int m_dreamRow = 0;
    int m_activeRows = 1;
    std::optional<int> m_hoverRow;
    std::optional<double> m_burstStart;

    MarqueeInteractor* m_interactor;
};
