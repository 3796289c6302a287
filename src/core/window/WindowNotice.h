#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One transient notice of the main window, with an optional action button.
struct WindowNotice {
    QUuid id = QUuid::createUuid();       // new for every notice; the layer animates on its change
    QString text;                         // already localised
    std::optional<QString> actionTitle;   // no button without one
    std::function<void()> action;         // run when the button is pressed
};
