/*
 * Supplies the small widgets and layouts from which the settings blocks are put together, so that
 * their fonts, colours and margins agree. The functions keep no state of their own; what has to be
 * remembered sits in dynamic properties on the widgets. Created widgets belong to the parent
 * passed in, while row() returns a layout the caller still has to install or nest. setDot and
 * showProgress are the ones meant for repeated updates of an existing widget.
 */
#include "settings/SettingsRows.h"

#include "app/AppAppearance.h"
#include "engines/LocalEngineModel.h"
#include "l10n/L10n.h"
#include "shell/ThemeStore.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace SettingsRows {

namespace {
// The bar counts in thousandths, finer than whole percents, so it moves smoothly on a long
// download.
constexpr int kBarSteps = 1000;
// Name of the property that marks a label as already connected to the theme.
constexpr const char* kFollowsTheme = "plivetFollowsTheme";
}

QColor green() { return QColor(0x34, 0xC7, 0x59); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }

void setColor(QLabel* label, const QColor& color)
{
    // An invalid colour, such as the QColor() many callers pass, asks for the secondary text
    // colour that follows the theme.
    if (color.isValid()) {
        StyleKit::setTextColor(label, color);
        return;
    }
    // The secondary colour of the appearance the program shows, also after a change of it while
    // the label is on screen (the settings window changes it itself).
    const auto restyle = [label] {
        StyleKit::setTextColor(label, StyleKit::secondary(AppAppearance::palette(ThemeStore::shared().resolvedDark())));
    };
    restyle();
    // The mark keeps a second call for the same label from adding another connection.
    if (label->property(kFollowsTheme).toBool()) return;
    label->setProperty(kFollowsTheme, true);
    // With the label as context object the connection ends when the label is destroyed, so restyle
    // never runs on a dead pointer.
    QObject::connect(&ThemeStore::shared(), &ThemeStore::modeChanged, label, restyle);
}

QLabel* caption(QWidget* parent, const QColor& color, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(StyleKit::caption());
    // Long texts (and every text in some language) must never widen the section.
    label->setWordWrap(true);
    setColor(label, color);
    return label;
}

QLabel* wrappingCaption(QWidget* parent, const QColor& color, const QString& text)
{
    QLabel* label = caption(parent, color, text);
    // The vertical Minimum policy makes the size hint the lower bound, so a tight layout does not
    // squeeze the label below it.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QLabel* headline(QWidget* parent, const QString& text, int gapAbove)
{
    auto* label = new QLabel(text, parent);
    label->setFont(StyleKit::headline());
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(0, gapAbove, 0, 0);
    return label;
}

void setDot(QLabel* dot, const QColor& color)
{
    constexpr int kSize = 8;
    const qreal dpr = dot->devicePixelRatioF();
    // The pixmap is made in device pixels but painted in logical ones: at a ratio of 2 it is 16 by
    // 16 pixels, and the circle is still drawn as 8 by 8.
    QPixmap pixmap(QSize(kSize, kSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, kSize, kSize));
    // Painting must end before the pixmap is handed over, as a pixmap should not be copied while a
    // painter is active on it.
    p.end();
    dot->setPixmap(pixmap);
    // The colour is also kept as a property, because it cannot be read back easily from the
    // pixmap.
    dot->setProperty("dotColor", color);
}

QLabel* dot(QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(8, 8);
    setDot(label, color);
    return label;
}

QLabel* symbol(QWidget* parent, const QString& name, const QColor& color, int size)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(SystemSymbol::icon(name, size, color).pixmap(size, size));
    label->setProperty("symbolName", name);
    return label;
}

QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* rowWidget(QWidget* parent, int spacing)
{
    auto* widget = new QWidget(parent);
    widget->setLayout(row(spacing));
    return widget;
}

QWidget* columnWidget(QWidget* parent, int spacing)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// The cast is unchecked: pass only widgets whose layout is a QHBoxLayout, such as those from
// rowWidget. columnOf has the same condition for QVBoxLayout.
QHBoxLayout* rowOf(QWidget* widget) { return static_cast<QHBoxLayout*>(widget->layout()); }

QVBoxLayout* columnOf(QWidget* widget) { return static_cast<QVBoxLayout*>(widget->layout()); }

QProgressBar* progressBar(QWidget* parent, int maxWidth)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, kBarSteps);
    bar->setTextVisible(false);
    bar->setMaximumWidth(maxWidth);
    bar->setFixedHeight(6);
    return bar;
}

void showProgress(QProgressBar* bar, QLabel* percent, double fraction, AppLanguage lang)
{
    // The cast cuts off the fraction, so 0.9996 gives 999 of 1000 and the bar is full only when
    // the fraction reaches 1.
    bar->setValue(static_cast<int>(fraction * kBarSteps));
    percent->setText(L10n::t(QStringLiteral("settings.mlx.downloading"),
                             {QString::number(LocalEngineModel::percent(fraction))}, lang));
}

QToolButton* button(QWidget* parent, const QString& symbolName, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setFont(StyleKit::smallControl());
    // Tab reaches the button but a click does not move the focus to it, so a text field being
    // edited keeps the cursor.
    b->setFocusPolicy(Qt::TabFocus);
    b->setText(StyleKit::buttonText(text));
    // Without a symbol the button is text only and gets neither an icon nor the symbolName
    // property.
    if (symbolName.isEmpty()) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    }
    b->setIconSize(QSize(11, 11));
    b->setIcon(SystemSymbol::icon(symbolName, 11, StyleKit::primary(b->palette(), 0.85)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setProperty("symbolName", symbolName);
    return b;
}

}  // namespace SettingsRows
