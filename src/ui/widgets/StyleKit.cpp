/*
 * Derives fonts, colours and pixmaps from the application font and from palettes, and applies them
 * to widgets. Muted colours are the text colour with less opacity; contrast is measured on opaque
 * colours, so a translucent text colour is first laid over its background. Drawings pass through
 * one tinting routine that keeps only their alpha. Colours and pixmaps are computed at the moment
 * of the call, so a later palette change does not recolour what was already made.
 */
#include "widgets/StyleKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace StyleKit {

QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QFont fixedFont(int pixels, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QFont headline() { return systemFont(13, QFont::DemiBold); }
QFont subheadline() { return systemFont(11); }
QFont body() { return systemFont(13); }
QFont callout() { return systemFont(12); }
QFont caption() { return systemFont(10); }
QFont smallControl() { return systemFont(11); }

int lineWidth(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int width = 0;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        // Rounding up keeps the fraction: a natural width of 40.2 gives 41, and a line set that
        // wide still fits.
        width = int(std::ceil(line.naturalTextWidth()));
    }
    layout.endLayout();
    return width;
}

QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }

QColor primary(const QPalette& palette, qreal opacity)
{
    // The opacity multiplies the text colour's own alpha: 0.8 at 0.5 gives 0.4. The Active group
    // keeps the colour the same when the window loses focus.
    QColor c = palette.color(QPalette::Active, QPalette::WindowText);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QColor secondary(const QPalette& palette) { return primary(palette, 0.55); }
QColor tertiary(const QPalette& palette) { return primary(palette, 0.3); }

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor orange(const QPalette& palette) { return isDarkPalette(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0); }
QColor red(const QPalette& palette) { return isDarkPalette(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48); }

namespace {

// Undoes the sRGB transfer curve per channel, then weighs the linear values. The weights add up to
// 1, so black gives 0 and white 1.
double luminance(const QColor& c)
{
    const auto channel = [](float v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Gives `a` at t = 0 and `b` at t = 1; alpha is ignored and the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant; black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom)
{
    const QColor opaque = top.toRgb();
    QColor solid = opaque;
    solid.setAlphaF(1);
    // Black at 0.55 over white gives channels of 1 - 0.55 = 0.45.
    return mix(bottom.toRgb(), solid, opaque.alphaF());
}

QColor legible(const QColor& text, const QColor& background, double ratio)
{
    const QColor seen = over(text, background);
    if (contrastRatio(seen, background) >= ratio) return seen;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor extreme = contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // The least step toward the extreme that is enough, found by halving.
    double low = 0;
    // `high` is the step to return: it has either met the ratio or is still 1. If even the extreme
    // falls short, the result is black or white itself. That can't happen at the default 4.5,
    // since the better of the two reaches at least about 4.58 on an opaque background.
    double high = 1;
    for (int i = 0; i < 20; ++i) {
        const double t = (low + high) / 2;
        if (contrastRatio(mix(seen, extreme, t), background) >= ratio)
            high = t;
        else
            low = t;
    }
    return mix(seen, extreme, high);
}

QColor backdrop(const QWidget* widget)
{
    // The search starts at the parent, so the widget's own background doesn't count; an ancestor
    // with a translucent window colour is passed over.
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        const QColor window = w->palette().color(QPalette::Window);
        if ((w->autoFillBackground() || w->isWindow()) && window.alpha() == 255) return window;
    }
    return QApplication::palette().color(QPalette::Window);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(color.alpha() > 0);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame line is drawn in the WindowText colour, which this sets.
    setTextColor(line, tertiary(line->palette()));
    return line;
}

void makeWrappingCaption(QLabel* label)
{
    label->setFont(caption());
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Call once per label: a second call would start from the faded colour and give 0.55 × 0.55 =
    // 0.30.
    setTextColor(label, secondary(label->palette()));
}

QPixmap tinted(int size, const QColor& color, qreal devicePixelRatio,
               const std::function<void(QPainter&, const QRect&)>& draw)
{
    // At least one pixel, because a painter can't open on a null pixmap.
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        draw(p, pixmap.rect());
        // From here on painting replaces the colour but is multiplied by the alpha already there,
        // so transparent pixels stay transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), color);
    }
    // Set only after drawing, so that `draw` works in device pixels: size 11 at ratio 2 is an area
    // of 22 × 22.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap symbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/ui/symbols/%1.svg").arg(name));
    if (!renderer.isValid()) return {};
    // The drawings are black: only their coverage counts.
    return tinted(size, color, devicePixelRatio, [&renderer](QPainter& p, const QRect& area) {
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(area));
    });
}

QIcon symbolIcon(const QString& name, int size, const QColor& color)
{
    QIcon icon;
    // A null pixmap is not added, so an unknown name leaves the icon null.
    for (const qreal dpr : {1.0, 2.0}) icon.addPixmap(symbol(name, size, color, dpr));
    return icon;
}

QString buttonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void makeProminent(QAbstractButton* button)
{
    const QColor fill = accent(button->palette());
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2; border-radius: 5px;"
                                         " padding: 3px 12px; }"
                                         " QPushButton:pressed { background: %2; }"
                                         " QPushButton:disabled { background: %3; }")
                              .arg(fill.name(), fill.darker(125).name(), fill.lighter(140).name()));
}

QToolButton* smallButton(const QString& symbolName, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFont(smallControl());
    button->setAutoRaise(false);
    button->setIconSize(QSize(11, 11));
    button->setIcon(symbolIcon(symbolName, 11, primary(button->palette(), 0.85)));
    button->setText(buttonText(text));
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace StyleKit
