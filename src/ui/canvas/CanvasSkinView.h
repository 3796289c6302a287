#pragma once

#include "vault/TagStat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CanvasDensityStore;
class FrameTicker;

// What the marquee and cat balloon skins share: the host's inputs (a value equal to the current
// one changes nothing; a change of tags, selection or dream title, of the size or of the density
// ratio rebuilds the layout), the clock frames are stamped with, a repaint on every display frame
// while there is something to move, the input layer over the whole skin, and the three signals.
class CanvasSkinView : public QWidget {
    Q_OBJECT

public:
    ~CanvasSkinView() override;

    void setTags(const QList<TagStat>& tags);
    void setSelectedNames(const QStringList& names);
    void setLatestDreamTitle(const std::optional<QString>& title);
    void setBursting(bool bursting);
    // Taken like the bubble skin takes it; these skins do not show it.
    void setBurstTitle(const std::optional<QString>& title) { m_burstTitle = title; }

    // Seconds that frames, drags and the burst are stamped with.
    void setTimeSource(std::function<double()> now) { m_now = std::move(now); }

    // One frame at `now`: the motion up to then, and the drawing.
    virtual void drawFrame(QPainter& p, double now) = 0;

    FrameTicker& frameTicker() const { return *m_ticker; }

Q_SIGNALS:
    void tagSelected(const TagStat& tag);
    void backgroundClicked();
    void dreamClicked();

protected:
    CanvasSkinView(CanvasDensityStore& density, std::function<double()> clock, QWidget* parent);

    // The layer that takes the pointer; it always covers the whole skin.
    void setInputLayer(QWidget* layer) { m_inputLayer = layer; }
    virtual void rebuildLayout() = 0;
    // The burst began (at `now`) or ended.
    virtual void burstChanged(std::optional<double> startedAt) = 0;

    double now() const { return m_now(); }
    QSizeF canvasSize() const { return QSizeF(size()); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CanvasDensityStore* m_density;
    QList<TagStat> m_tags;
    QStringList m_selectedNames;
    std::optional<QString> m_latestDreamTitle;
    bool m_isBursting = false;
    std::optional<QString> m_burstTitle;
    FrameTicker* m_ticker;

private:
    std::function<double()> m_now;
    QWidget* m_inputLayer = nullptr;
};
