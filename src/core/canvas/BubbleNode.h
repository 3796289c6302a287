#pragma once

#include <QString>

#include <optional>

// One bubble of the tag canvas. The physics step writes only x, y, vx, vy and scale; the rest is
// set when the engine builds the node.
struct BubbleNode {
    QString id;                    // the tag key, or "__dream__"
    std::optional<QString> tagId;  // the tag key; absent for the dream bubble
    bool isDream = false;
    QString caption;  // the tag's name, or the dream's title
    double x = 0;     // world points
    double y = 0;
    double vx = 0;  // world points per second
    double vy = 0;
    double restR = 18;  // radius at rest; the drawn radius is restR × scale
    double scale = 1;
    int tintIndex = 0;  // gem slot
    bool isFocal = false;
    double phase = 0;  // radians, offsets the wander

    bool operator==(const BubbleNode&) const = default;
};
