/*
 * Checks the canvas colours and the rules that turn a tag name into a colour slot. A name is
 * normalised, looked up among families and aliases, tried again with a final s or es dropped, and
 * otherwise hashed into one of 14 slots, as many as there are satellite gems. Gem tones are
 * compared as packed hex numbers, the reader and caption colours mostly as fractions.
 */
#include "canvas/WatchPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Packs an ink as 0xRRGGBB. Rounding matters: a channel held as 144/255 may come back a hair under
// 144, and truncating would give 0x8F instead of 0x90. Nothing is clamped, so a channel outside 0
// to 1 would spill into its neighbours.
std::uint32_t packed(const WatchPalette::Ink& ink)
{
    auto channel = [](double v) { return std::uint32_t(std::lround(v * 255)); };
    return (channel(ink.r) << 16) | (channel(ink.g) << 8) | channel(ink.b);
}

struct GemRow {
    const WatchPalette::Gem& (*gem)();
    double hue;
    std::uint32_t light, ink, deep;
};

}  // namespace

TEST(WatchPalette, GemTonesMatchTheTable)
{
    // Row order is slot order: each row must equal the satellite at its own index, so swapping two
    // rows fails even when both gems are right.
    const GemRow rows[] = {
        {WatchPalette::sapphire, 218, 0xD4E4FF, 0x90B9F4, 0x7495F0},  {WatchPalette::cyan, 186, 0xC8FCFF, 0x71EBF0, 0x5CCFDA},
        {WatchPalette::emerald, 152, 0xC4FFE0, 0x70ECB7, 0x5BD59E},   {WatchPalette::amber, 42, 0xFFE8A8, 0xF8CC70, 0xDFAD5B},
        {WatchPalette::ruby, 348, 0xFFC0CC, 0xF08097, 0xE46B81},      {WatchPalette::rose, 334, 0xFFD0E4, 0xF28EB7, 0xE577A3},
        {WatchPalette::amethyst, 268, 0xE8D0FF, 0xC4A0F3, 0xA776DF},  {WatchPalette::garnet, 12, 0xFFD0B8, 0xF2997B, 0xE6836D},
        {WatchPalette::teal, 184, 0xB8FFF8, 0x6FE0E6, 0x5BC9CE},      {WatchPalette::tangerine, 26, 0xFFDEC2, 0xF4A86C, 0xE79258},
        {WatchPalette::lime, 96, 0xE8FFC2, 0xC0EE72, 0xA2D55D},       {WatchPalette::apple, 130, 0xD2FFC8, 0x83ED97, 0x64D47A},
        {WatchPalette::indigo, 244, 0xCCD4FF, 0x8D99F0, 0x7682E4},    {WatchPalette::magenta, 312, 0xFFC8F2, 0xE581D4, 0xD46CC0},
    };
    ASSERT_EQ(WatchPalette::satellites().size(), 14);
    for (int slot = 0; slot < 14; ++slot) {
        const GemRow& row = rows[slot];
        const WatchPalette::Gem& gem = row.gem();
        SCOPED_TRACE(slot);
        EXPECT_EQ(WatchPalette::satellites()[slot], gem);
        EXPECT_EQ(gem.hue, row.hue);
        EXPECT_EQ(packed(gem.light), row.light);
        EXPECT_EQ(packed(gem.ink), row.ink);
        EXPECT_EQ(packed(gem.deep), row.deep);
        EXPECT_EQ(gem.light.hue, row.hue);
        EXPECT_EQ(gem.ink.hue, row.hue);
        EXPECT_EQ(gem.deep.hue, row.hue);
    }
}

TEST(WatchPalette, SoftMovesTowardsGreyThenWhite)
{
    // These two results are sapphire's ink and deep tones in the gem table.
    EXPECT_EQ(WatchPalette::soft(0x7AB0FF, 0.15, 0.12), 0x90B9F4u);
    EXPECT_EQ(WatchPalette::soft(0x4A7AFF, 0.14, 0.20), 0x7495F0u);
    for (double desat : {0.0, 0.15, 0.5, 1.0}) EXPECT_EQ(WatchPalette::soft(0xFFFFFF, desat, 0), 0xFFFFFFu) << desat;
    EXPECT_EQ(WatchPalette::soft(0x000000, 0, 0), 0x000000u);
    EXPECT_EQ(WatchPalette::soft(0x123456, 0, 1), 0xFFFFFFu);  // full lift is white
    // The grey of pure red is about 54, and a desaturation of 2 goes twice the way to it. Green
    // and blue go from 0 to 108, which is 0x6C; red goes from 255 to about -147 and ends at 0.
    EXPECT_EQ(WatchPalette::soft(0xFF0000, 2.0, 0), 0x006C6Cu);  // red overshoots below 0: clamped, not wrapped
}

TEST(WatchPalette, SatelliteIndicesWrapBothWays)
{
    // In C++ -1 % 14 is -1, so a bare remainder would index before the list. Here -1 and -15 must
    // both give 13, the last gem, while 30 gives 2, emerald.
    EXPECT_EQ(WatchPalette::satellite(14), WatchPalette::sapphire());
    EXPECT_EQ(WatchPalette::satellite(-1), WatchPalette::magenta());
    EXPECT_EQ(WatchPalette::satellite(-14), WatchPalette::sapphire());
    EXPECT_EQ(WatchPalette::satellite(-15), WatchPalette::magenta());
    EXPECT_EQ(WatchPalette::satellite(30), WatchPalette::emerald());
    EXPECT_EQ(WatchPalette::satellite(5), WatchPalette::rose());
}

TEST(WatchPalette, FamilyKeysAndSlots)
{
    struct Case {
        const char* name;
        const char* family;
        int slot;
    };
    // A slot does not identify a family: photo and animal share 7, and a hashed name can land on a
    // family's slot, as gas does on art's 6.
    const Case cases[] = {
        {"Decorative Plant", "plant", 2},
        {"decorative_plant", "plant", 2},
        {"decorative-plant", "plant", 2},
        {"Decorative·Plant", "plant", 2},
        {"decorative/plant", "plant", 2},
        {" Plant\n", "plant", 2},
        {"DOOR", "door", 0},
        {"Kitchens", "indoor", 8},  // "s" rule through an alias
        {"glasses", "utensil", 4},  // "es" rule through an alias
        {"artes", "art", 6},        // "es" rule onto a family itself
        {"photos", "photo", 7},     // "s" rule onto a family itself
        {"arts", "art", 6},         // four characters: still shortened
        {"boxes", "boxes", 10},     // neither rule finds a family: the hash of the name
        {"gas", "gas", 6},          // three characters: never shortened
        {"leaves", "plant", 2},
        {"leaf", "plant", 2},
        {"cat", "animal", 7},
        {"猫", "animal", 7},
        {"貓", "animal", 7},
        {"glass", "utensil", 4},
        {"sky", "water", 1},
        {"裝飾植物", "plant", 2},
        {"a", "a", 10},
        {"_-/ ·", "", 5},  // nothing left: 5381 mod 14
        {"", "", 5},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WatchPalette::familyKey(name), QString::fromUtf8(c.family));
        EXPECT_EQ(WatchPalette::tagSlot(name), c.slot);
    }
}

TEST(WatchPalette, StableIndexIsDjb2OverUtf8)
{
    // The hash starts at 5381, so an empty string gives 5381 mod 14 = 5. For "a" it is 5381 * 33 +
    // 97 = 177670, and 177670 mod 14 = 10.
    EXPECT_EQ(WatchPalette::stableIndex(QString()), 5);
    EXPECT_EQ(WatchPalette::stableIndex(QStringLiteral("a")), 10);
    EXPECT_EQ(WatchPalette::stableIndex(QStringLiteral("gas")), 6);
    // Multi-byte characters hash by their UTF-8 bytes; long keys wrap modulo 2^64.
    std::uint64_t h = 5381;
    const QByteArray bytes = QStringLiteral("年月日の記録-ünïcode-").repeated(20).toUtf8();
    // Where char is signed, bytes from 0x80 up would be added as negative numbers without the
    // cast.
    for (const char b : bytes) h = h * 33 + static_cast<unsigned char>(b);
    // The remainder is taken while the hash is still unsigned 64-bit; narrowing to int first could
    // change it or make it negative.
    EXPECT_EQ(WatchPalette::stableIndex(QString::fromUtf8(bytes)), int(h % 14));
}

TEST(WatchPalette, NormalizeLowersStripsAndTrims)
{
    EXPECT_EQ(WatchPalette::normalize(QStringLiteral("  Ärger_Über-Weg·A/B\t")), QStringLiteral("ärgerüberwegab"));
    EXPECT_EQ(WatchPalette::normalize(QStringLiteral("\u3000Tree\u3000")), QStringLiteral("tree"));  // trimmed, not removed
}

TEST(WatchPalette, MapsAreComplete)
{
    EXPECT_EQ(WatchPalette::familySlots().size(), 15);
    EXPECT_EQ(WatchPalette::aliases().size(), 142);
    // An alias must name a family directly; one that led only to another alias would fail here.
    for (auto it = WatchPalette::aliases().cbegin(); it != WatchPalette::aliases().cend(); ++it)
        EXPECT_TRUE(WatchPalette::familySlots().contains(it.value())) << it.key().toStdString();
    EXPECT_EQ(WatchPalette::familySlot(QStringLiteral("indoor")), 8);
    EXPECT_EQ(WatchPalette::familySlot(QStringLiteral("kitchen")), std::nullopt);  // an alias, not a family
}

TEST(WatchPalette, IridescentReaderAndCaptionColours)
{
    const auto& inks = WatchPalette::iridescent();
    ASSERT_EQ(inks.size(), 8);
    const std::uint32_t rgb[] = {0x5CE8F0, 0x5A9CFF, 0xB07AFF, 0xF060C8, 0xFF6A88, 0xFFB44A, 0xFFE066, 0x3EE8A0};
    const double hues[] = {186, 218, 268, 312, 348, 36, 48, 152};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(packed(inks[i]), rgb[i]) << i;
        EXPECT_EQ(inks[i].hue, hues[i]) << i;
    }
    // The packed check accepts any blue that rounds to 0x66; this one wants exactly 0.4, which is
    // 102/255.
    EXPECT_EQ(inks[6].b, 0.4);

    EXPECT_EQ(WatchPalette::label(), QColor(Qt::white));
    // The tolerance is finer than an 8-bit channel: 0.42 rounded to 107/255 is about 0.4196, off
    // by 0.0004, and would fail.
    EXPECT_NEAR(WatchPalette::labelShadow().alphaF(), 0.42, 1e-4);
    // rgb() reports full opacity in its top byte, so the mask leaves only the colour.
    EXPECT_EQ(WatchPalette::labelShadow().rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(WatchPalette::Reader::night().redF(), 0.04, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::night().greenF(), 0.035, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::night().blueF(), 0.08, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::story().blueF(), 0.97, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::muted().alphaF(), 0.55, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::glass().alphaF(), 0.07, 1e-4);
    EXPECT_NEAR(WatchPalette::Reader::glassLine().alphaF(), 0.16, 1e-4);

    const QLinearGradient& wash = WatchPalette::Reader::wash();
    EXPECT_EQ(wash.start(), QPointF(0, 0));
    EXPECT_EQ(wash.finalStop(), QPointF(0.5, 1));
    ASSERT_EQ(wash.stops().size(), 3);
    EXPECT_NEAR(wash.stops()[0].second.alphaF(), 0.34, 1e-4);
    EXPECT_EQ(wash.stops()[2].second.alpha(), 0);
    const QLinearGradient& title = WatchPalette::Reader::title();
    EXPECT_EQ(title.start(), QPointF(0, 0.5));
    EXPECT_EQ(title.finalStop(), QPointF(1, 0.5));
    ASSERT_EQ(title.stops().size(), 3);
    EXPECT_EQ(title.stops()[2].second.rgb() & 0xFFFFFF, 0xFF6A88u);
}
