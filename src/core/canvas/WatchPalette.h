#pragma once

#include <QColor>
#include <QHash>
#include <QLinearGradient>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The colour vocabulary of the tag canvas and of the views that borrow its look. Every tag is a
// gem with three tones; a tag name maps to a gem through a fixed vocabulary of object families,
// else through a stable hash of its name, so a tag has the same colour on every run and machine.
// All colours are sRGB. Everything here is built once on first use and is safe from any thread.
namespace WatchPalette {

// One colour tone; channels in 0...1, `hue` in degrees (the hue of the gem it belongs to).
struct Ink {
    double r = 0;
    double g = 0;
    double b = 0;
    double hue = 0;

    QColor color(double opacity = 1.0) const { return QColor::fromRgbF(float(r), float(g), float(b), float(opacity)); }
    bool operator==(const Ink&) const = default;
};

// A gem: pale light tone (bubble centre), body tone and deep edge tone.
struct Gem {
    double hue = 0;
    Ink light;
    Ink ink;
    Ink deep;

    bool operator==(const Gem&) const = default;
};

// The fourteen named gems, in slot order.
const Gem& sapphire();
const Gem& cyan();
const Gem& emerald();
const Gem& amber();
const Gem& ruby();
const Gem& rose();
const Gem& amethyst();
const Gem& garnet();
const Gem& teal();
const Gem& tangerine();
const Gem& lime();
const Gem& apple();
const Gem& indigo();
const Gem& magenta();

const QList<Gem>& satellites();
// The gem of any slot; indices wrap in both directions (14 is sapphire, -1 magenta).
const Gem& satellite(int index);

// The eight-colour iridescent scale.
const QList<Ink>& iridescent();

QColor label();        // caption text
QColor labelShadow();  // caption shadow

// Colours of the dream reader.
namespace Reader {
QColor night();
QColor story();
QColor muted();
QColor glass();
QColor glassLine();
// Gradients in object-bounding coordinates (0...1 over the filled shape), leading = left.
const QLinearGradient& wash();
const QLinearGradient& title();
}  // namespace Reader

// Family key -> slot (door, structure, vehicle, water, … indoor).
const QHash<QString, int>& familySlots();
std::optional<int> familySlot(const QString& familyKey);
// Normalised word -> family key.
const QHash<QString, QString>& aliases();

// Lower-cased, without " ", "_", "-", "·" and "/", trimmed.
QString normalize(const QString& name);
// The family of a name (through the aliases and two plural rules), else the normalised name.
QString familyKey(const QString& name);
// djb2 over the UTF-8 bytes, modulo the number of gems.
int stableIndex(const QString& key);
// The slot a tag is painted with: its family's slot, else the hash of its family key.
int tagSlot(const QString& tagName);

// The tone rule the gems are built with: move a packed 0xRRGGBB colour towards its Rec. 709 grey
// by `desat`, then towards white by `lift`.
std::uint32_t soft(std::uint32_t rgb, double desat, double lift);

}  // namespace WatchPalette
