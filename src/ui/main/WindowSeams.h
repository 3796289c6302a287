#pragma once

#include <QString>

#include <functional>
#include <utility>

class QWidget;

// The widgets that other parts of the program lend the main window (the tag canvas, the chat
// tab, the dream panel and reader, the settings sheet, the citation card…). Each is a slot: a
// type that names the widget the window talks to, how one is made, and the plain stand-in the
// window shows while nothing is registered:
//
//     struct TagCanvasSeam {
//         using Widget = TagCanvasWidget;
//         using Factory = std::function<Widget*(ContentViewState& state, QWidget* parent)>;
//         static Widget* standIn(ContentViewState& state, QWidget* parent);
//     };
//
// The provider registers once, where the application starts (WindowSeams::provide<Slot>(factory));
// the window makes every instance through WindowSeams::make<Slot>(…). Main thread.
namespace WindowSeams {

template <typename Slot>
typename Slot::Factory& factory()
{
    static typename Slot::Factory registered;
    return registered;
}

// Replaces the slot's provider; an empty factory brings the stand-in back.
template <typename Slot>
void provide(typename Slot::Factory make)
{
    factory<Slot>() = std::move(make);
}

template <typename Slot>
bool isProvided()
{
    return static_cast<bool>(factory<Slot>());
}

template <typename Slot, typename... Args>
typename Slot::Widget* make(Args&&... args)
{
    if (const auto& provider = factory<Slot>()) return provider(std::forward<Args>(args)...);
    return Slot::standIn(std::forward<Args>(args)...);
}

// The stand-in most slots show: an empty pane named `name` (its object name), with a quiet
// line of text in its middle when one is given.
QWidget* standInPane(const QString& name, const QString& text, QWidget* parent);

}  // namespace WindowSeams
