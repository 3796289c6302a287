/*
 * Drops focus rectangles and hides the focus flag from the base style during its drawing calls.
 * The three overrides share one helper, which changes the caller's option in place and restores
 * its state afterwards.
 */
#include "app/NoFocusRingStyle.h"

#include <QStyleOption>

namespace {

// Draws with the focus flag cleared on the caller's option, restored afterwards: the options are
// of many concrete types, so a copy would lose their extra fields.
template <typename Option, typename Draw>
void unfocused(const Option* option, Draw&& draw)
{
    if (!option) {
        draw(option);
        return;
    }
    // Writing through this cast requires an option object that was not itself declared const.
    auto* mutableOption = const_cast<Option*>(option);
    const QStyle::State saved = mutableOption->state;
    mutableOption->state &= ~QStyle::State_HasFocus;
    // Drawing may re-enter these overrides with the same option. The inner call then saves and
    // restores the cleared state, and the outer one brings back the original.
    draw(option);
    mutableOption->state = saved;
}

}  // namespace

NoFocusRingStyle::NoFocusRingStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

void NoFocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    // This primitive is the ring itself, so it is skipped whatever flags its option carries.
    if (element == PE_FrameFocusRect) return;
    unfocused(option, [&](const QStyleOption* o) { QProxyStyle::drawPrimitive(element, o, painter, widget); });
}

void NoFocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    unfocused(option, [&](const QStyleOption* o) { QProxyStyle::drawControl(element, o, painter, widget); });
}

void NoFocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    unfocused(option,
              [&](const QStyleOptionComplex* o) { QProxyStyle::drawComplexControl(control, o, painter, widget); });
}
