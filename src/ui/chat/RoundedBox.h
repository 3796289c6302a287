#pragma once

#include "chat/ChatStyle.h"

#include <QWidget>

#include <optional>

// A rounded rectangle filled (and, when asked, bordered inside, 1 pixel wide) with palette colours
// at reduced opacity, drawn afresh on each paint so it follows the theme.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    struct Look {
        ChatStyle::Tone fill = ChatStyle::Tone::secondary;
        qreal fillOpacity = 0.08;
        qreal radius = 10;
        std::optional<ChatStyle::Tone> border;
        qreal borderOpacity = 0;
    };

    explicit RoundedBox(const Look& look, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }

    // The layout's height for `width`, so boxes with wrapping text size themselves; with no part
    // that wraps (or every part hidden), the height the layout asks for.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
