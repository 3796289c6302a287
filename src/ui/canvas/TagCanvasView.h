#pragma once

#include "canvas/TagCanvasInputs.h"
#include "l10n/AppLanguage.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class BubbleStage;
class CanvasDensityStore;
class CanvasSkinStore;
class CanvasSkinView;
class CatBalloonCanvasView;
class LanguageStore;
class MarqueeCanvasView;
class QMenu;

// The tag canvas as the main window places it: a black area with rounded corners that shows the
// tags in the skin chosen in the skin store (bubbles, marquee or cat balloons) once there is a
// tag or a dream to show, and whose context menu picks the skin and the share of tags shown.
// Clicks come back only through the three signals. The language, skin and density stores are
// read here; the window hands in only the values below.
class TagCanvasView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 12;
    static constexpr double densityPresets[] = {1.0, 0.75, 0.5, 0.25};

    // Over the shared stores.
    explicit TagCanvasView(QWidget* parent = nullptr);
    TagCanvasView(LanguageStore& language, CanvasSkinStore& skins, CanvasDensityStore& density,
                  QWidget* parent = nullptr);
    ~TagCanvasView() override;

    // The window's inputs; a value equal to the current one changes nothing.
    void setTags(const QList<TagStat>& tags);
    void setSelection(const QStringList& names, const QList<TagStat>& tags);
    void setLatestDreamTitle(const std::optional<QString>& title);
    void setBursting(bool bursting, const std::optional<QString>& burstTitle);

    const TagCanvasInputs& inputs() const { return m_inputs; }
    // The skin on screen; none while there is nothing to show.
    QWidget* skinView() const { return m_skin; }
    BubbleStage* bubbleStage() const;
    MarqueeCanvasView* marqueeView() const;
    CatBalloonCanvasView* catBalloonView() const;

    // The context menu as a secondary click opens it: the skins, then the density presets.
    std::unique_ptr<QMenu> makeContextMenu();
    // "{percent}% · {shown} shown" for a preset over `tagCount` tags.
    static QString densityLabel(double preset, qsizetype tagCount, AppLanguage language);

Q_SIGNALS:
    void tagSelected(const TagStat& tag);
    void backgroundClicked();
    void dreamClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateSkin();
    void dropSkin();
    QWidget* makeSkin(int kind);
    // The marquee or cat skin on screen.
    CanvasSkinView* animatedSkin() const;

    LanguageStore* m_language;
    CanvasSkinStore* m_skins;
    CanvasDensityStore* m_density;
    TagCanvasInputs m_inputs;
    QPointer<QWidget> m_skin;
    int m_skinKind = -1;  // the CanvasSkinKind on screen, -1 for none
};
