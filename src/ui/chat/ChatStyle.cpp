/*
 * Maps tones to palette colours and puts them on widgets as text colours. Setting a tone also
 * records it as a dynamic property on the widget, and restyle() later finds the widgets by that
 * property, so no separate list of them is kept.
 */
#include "chat/ChatStyle.h"

#include "widgets/StyleKit.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace ChatStyle {

namespace {

constexpr const char* kToneProperty = "plivetChatTone";

void apply(QWidget* widget, Tone tone, const QPalette& palette)
{
    const QColor c = color(tone, palette);
    QPalette p = widget->palette();
    // The three text roles are set together, so one tone works for labels, text views and buttons
    // alike; the other roles keep their values.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, c);
    widget->setPalette(p);
}

}  // namespace

QColor color(Tone tone, const QPalette& palette)
{
    switch (tone) {
    case Tone::primary: return StyleKit::primary(palette);
    case Tone::secondary: return StyleKit::secondary(palette);
    case Tone::tertiary: return StyleKit::tertiary(palette);
    case Tone::accent: return StyleKit::accent(palette);
    case Tone::orange: return StyleKit::orange(palette);
    case Tone::red: return StyleKit::red(palette);
    case Tone::white: return QColor(Qt::white);
    }
    // Reached only by a value outside the enumeration, such as a bad cast from an integer.
    return StyleKit::primary(palette);
}

QColor color(Tone tone, const QPalette& palette, qreal opacity)
{
    QColor c = color(tone, palette);
    // Multiplies rather than replaces: a colour with alpha 0.5 at opacity 0.3 ends at 0.15.
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

void setTone(QWidget* widget, Tone tone)
{
    widget->setProperty(kToneProperty, static_cast<int>(tone));
    const QWidget* parent = widget->parentWidget();
    // Without a parent the application palette is used. The widget's own palette may already carry
    // an earlier tone.
    apply(widget, tone, parent ? parent->palette() : QApplication::palette());
}

void restyle(QWidget* root, const QPalette& palette)
{
    // The search covers all depths below the root but not the root itself.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QVariant tone = w->property(kToneProperty);
        // Widgets that were never given a tone have no such property and are left alone.
        if (tone.isValid()) apply(w, static_cast<Tone>(tone.toInt()), palette);
    }
}

QLabel* label(const QString& text, const QFont& font, Tone tone, QWidget* parent, bool wrap)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setWordWrap(wrap);
    setTone(l, tone);
    return l;
}

}  // namespace ChatStyle
