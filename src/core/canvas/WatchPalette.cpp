/*
 * Holds the gem table and turns tag names into positions in it. A name is normalised, looked up
 * among the alias words, tried again without a plural ending, and the resulting family key is
 * mapped to a slot; a key without a family is hashed instead. Tables and gradients are
 * function-local statics, built on first use and then handed out by reference, so those references
 * stay valid while the program runs. The slot enum, the gem list and the family table depend on
 * one another's order.
 */
#include "canvas/WatchPalette.h"

#include "foundation/Text.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace WatchPalette {

namespace {

Ink inkOf(std::uint32_t rgb, double hue)
{
    return Ink{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, hue};
}

// The light tone is taken as given, while the other two are softened first. The hue is passed in,
// not computed, so it is unaffected by the softening.
Gem makeGem(double hue, std::uint32_t light, std::uint32_t inkSource, std::uint32_t deepSource)
{
    return Gem{hue, inkOf(light, hue), inkOf(soft(inkSource, 0.15, 0.12), hue), inkOf(soft(deepSource, 0.14, 0.20), hue)};
}

// Indices into satellites(), so the order here must match the list there.
enum Slot { Sapphire, Cyan, Emerald, Amber, Ruby, Rose, Amethyst, Garnet, Teal, Tangerine, Lime, Apple, Indigo, Magenta };

}  // namespace

// Bits above the low 24 are ignored and come back as zero.
std::uint32_t soft(std::uint32_t rgb, double desat, double lift)
{
    const double r = (rgb >> 16) & 0xFF;
    const double g = (rgb >> 8) & 0xFF;
    const double b = rgb & 0xFF;
    const double lum = 0.0722 * b + (0.7152 * g + 0.2126 * r);
    auto tone = [&](double c) -> std::uint32_t {
        // Greying comes before lightening; swapping the two would change the result. For 0x7AB0FF
        // with 0.15 and 0.12 the grey is about 170.2: red goes 122 → 129.2 → 144, green 176 →
        // 175.1 → 185, blue 255 → 242.3 → 244, giving 0x90B9F4.
        double x = (lum - c) * desat + c;
        x = (255.0 - x) * lift + x;
        return std::uint32_t(std::clamp(std::round(x), 0.0, 255.0));
    };
    return (tone(r) << 16) | (tone(g) << 8) | tone(b);
}

const QList<Gem>& satellites()
{
    // The length matters as well as the order: stableIndex divides by it, so adding or removing a
    // gem recolours tags that have no family.
    static const QList<Gem> gems{
        makeGem(218, 0xD4E4FF, 0x7AB0FF, 0x4A7AFF),  // sapphire
        makeGem(186, 0xC8FCFF, 0x4AEEF4, 0x20C8D8),  // cyan
        makeGem(152, 0xC4FFE0, 0x4AF0A8, 0x20D080),  // emerald
        makeGem(42, 0xFFE8A8, 0xFFC44A, 0xE09820),   // amber
        makeGem(348, 0xFFC0CC, 0xFF6A88, 0xF04060),  // ruby
        makeGem(334, 0xFFD0E4, 0xFF7AB0, 0xF05090),  // rose
        makeGem(268, 0xE8D0FF, 0xC090FF, 0x9850E8),  // amethyst
        makeGem(12, 0xFFD0B8, 0xFF8860, 0xF06040),   // garnet
        makeGem(184, 0xB8FFF8, 0x4AE0E8, 0x20C0C8),  // teal
        makeGem(26, 0xFFDEC2, 0xFF9A4A, 0xF07420),   // tangerine
        makeGem(96, 0xE8FFC2, 0xB2F04A, 0x84CE20),   // lime
        makeGem(130, 0xD2FFC8, 0x62F07E, 0x2CD04C),  // apple
        makeGem(244, 0xCCD4FF, 0x7A8AFF, 0x5062F0),  // indigo
        makeGem(312, 0xFFC8F2, 0xF06ADA, 0xD842BC),  // magenta
    };
    return gems;
}

const Gem& sapphire() { return satellites()[Sapphire]; }
const Gem& cyan() { return satellites()[Cyan]; }
const Gem& emerald() { return satellites()[Emerald]; }
const Gem& amber() { return satellites()[Amber]; }
const Gem& ruby() { return satellites()[Ruby]; }
const Gem& rose() { return satellites()[Rose]; }
const Gem& amethyst() { return satellites()[Amethyst]; }
const Gem& garnet() { return satellites()[Garnet]; }
const Gem& teal() { return satellites()[Teal]; }
const Gem& tangerine() { return satellites()[Tangerine]; }
const Gem& lime() { return satellites()[Lime]; }
const Gem& apple() { return satellites()[Apple]; }
const Gem& indigo() { return satellites()[Indigo]; }
const Gem& magenta() { return satellites()[Magenta]; }

const Gem& satellite(int index)
{
    const auto& gems = satellites();
    const int n = int(gems.size());
    // The remainder of a negative index is negative in C++, so the count is added and the
    // remainder taken again: −1 becomes 13, and 29 becomes 1.
    return gems[((index % n) + n) % n];
}

const QList<Ink>& iridescent()
{
    // The reader's gradients pick entries 0, 2 and 4 by position, so reordering the scale changes
    // them.
    static const QList<Ink> inks{
        inkOf(0x5CE8F0, 186), inkOf(0x5A9CFF, 218), inkOf(0xB07AFF, 268), inkOf(0xF060C8, 312),
        inkOf(0xFF6A88, 348), inkOf(0xFFB44A, 36),  inkOf(0xFFE066, 48),  inkOf(0x3EE8A0, 152),
    };
    return inks;
}

QColor label() { return QColor::fromRgbF(1, 1, 1, 1); }
QColor labelShadow() { return QColor::fromRgbF(0, 0, 0, 0.42f); }

namespace Reader {

QColor night() { return QColor::fromRgbF(0.04f, 0.035f, 0.08f, 1); }
QColor story() { return QColor::fromRgbF(0.94f, 0.92f, 0.97f, 1); }
QColor muted() { return QColor::fromRgbF(1, 1, 1, 0.55f); }
QColor glass() { return QColor::fromRgbF(1, 1, 1, 0.07f); }
QColor glassLine() { return QColor::fromRgbF(1, 1, 1, 0.16f); }

const QLinearGradient& wash()
{
    static const QLinearGradient gradient = [] {
        QLinearGradient g(QPointF(0, 0), QPointF(0.5, 1));
        // Both end points are fractions of the filled shape, so one shared gradient serves shapes
        // of any size.
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, iridescent()[2].color(0.34));
        g.setColorAt(0.5, iridescent()[0].color(0.12));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        return g;
    }();
    return gradient;
}

const QLinearGradient& title()
{
    static const QLinearGradient gradient = [] {
        // Equal y values make the run purely horizontal.
        QLinearGradient g(QPointF(0, 0.5), QPointF(1, 0.5));
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, iridescent()[0].color());
        g.setColorAt(0.5, iridescent()[2].color());
        g.setColorAt(1, iridescent()[4].color());
        return g;
    }();
    return gradient;
}

}  // namespace Reader

const QHash<QString, int>& familySlots()
{
    // Several families share a slot. The table reaches only the first nine gems; Tangerine to
    // Magenta come to tags through the hash alone. The keys must be spelled as in aliases(), or a
    // recognised word would end up hashed.
    static const QHash<QString, int> table{
        {QStringLiteral("door"), Sapphire},    {QStringLiteral("structure"), Sapphire}, {QStringLiteral("vehicle"), Sapphire},
        {QStringLiteral("water"), Cyan},       {QStringLiteral("cord"), Cyan},          {QStringLiteral("plant"), Emerald},
        {QStringLiteral("wood"), Amber},       {QStringLiteral("utensil"), Ruby},       {QStringLiteral("food"), Ruby},
        {QStringLiteral("person"), Rose},      {QStringLiteral("text"), Amethyst},      {QStringLiteral("art"), Amethyst},
        {QStringLiteral("animal"), Garnet},    {QStringLiteral("photo"), Garnet},       {QStringLiteral("indoor"), Teal},
    };
    return table;
}

// Expects a family key, not a raw name: "animal" has a slot, "cat" has none until familyKey has
// translated it.
std::optional<int> familySlot(const QString& familyKey)
{
    const auto& table = familySlots();
    const auto it = table.constFind(familyKey);
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

const QHash<QString, QString>& aliases()
{
    static const QHash<QString, QString> map = [] {
        // Words are separated by spaces and must be written in normalised form, as
        // "decorativeplant" is, because lookups come after normalize; a word with a capital or a
        // hyphen would never match.
        const std::pair<const char*, const char*> families[] = {
            {"door", "door doors 门 門 portal portals 入口"},
            {"structure", "structure 结构 結構 building 建筑 建築 architecture furniture 家具 table 桌子 chair 椅子 "
                          "shelf 架子 window 窗户 窗戶"},
            {"vehicle", "conveyance vehicle car 车辆 汽車 汽车 载具 載具"},
            {"water", "water 水 sky 天空"},
            {"cord", "cord cords cable 绳 繩"},
            {"plant", "plant plants foliage 植物 花 flower flowers tree trees 树 樹 leaf leaves 叶子 葉子 decorativeplant "
                      "装饰植物 裝飾植物 nature 自然 outdoor 户外 戶外"},
            {"wood", "wood wooden 木质 木質 woodprocessed processedwood"},
            {"utensil", "utensil utensils 餐具 tableware cup cups mug mugs 杯子 马克杯 馬克杯 bowl 碗 plate 盘子 盤子 "
                        "bottle 瓶子 glass 玻璃"},
            {"food", "food 食物 drink 饮料 飲料"},
            {"person", "person people human adult 人物 人 人像 face 脸 臉 man woman child"},
            {"text", "text 文字 sign 招牌 document"},
            {"art", "art 艺术 藝術 drawing 绘画"},
            {"animal", "animal 动物 動物 cat 猫 貓 dog 狗 bird 鸟"},
            {"photo", "photo 照片 portrait 肖像"},
            {"indoor", "indoor 室内 室內 room 房间 房間 kitchen 厨房 廚房"},
        };
        QHash<QString, QString> m;
        for (const auto& [family, words] : families) {
            const QString key = QString::fromUtf8(family);
            // Inserting a word again replaces its family, so a word listed twice would belong to
            // the later one.
            for (const QString& word : QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                m.insert(word, key);
        }
        return m;
    }();
    return map;
}

QString normalize(const QString& name)
{
    QString n = Text::lowercased(name);
    for (const QChar c : {QChar(u' '), QChar(u'_'), QChar(u'-'), QChar(u'\u00B7'), QChar(u'/')}) n.remove(c);
    // Spaces are already gone; this takes off other whitespace at the ends, such as tabs and
    // newlines.
    return Text::trimmedWhitespaceAndNewlines(n);
}

QString familyKey(const QString& name)
{
    const QString n = normalize(name);
    const auto& words = aliases();
    if (const auto it = words.constFind(n); it != words.constEnd()) return *it;

    // Accepts a stem that is either an alias word or itself a family key.
    auto familyOf = [&](const QString& m) -> std::optional<QString> {
        if (const auto it = words.constFind(m); it != words.constEnd()) return *it;
        if (familySlots().contains(m)) return m;
        return std::nullopt;
    };

    const qsizetype length = Text::graphemeCount(n);
    // The minimum lengths leave a stem of at least three characters under either rule. "glasses"
    // becomes "glass" and so utensil. "tables" first yields "tabl", which is unknown, and falls
    // through to the next rule, where "table" gives structure.
    if (n.endsWith(QStringLiteral("es")) && length >= 5) {
        if (auto family = familyOf(Text::graphemePrefix(n, length - 2))) return *family;
    }
    if (!n.endsWith(QLatin1Char('s')) || length < 4) return n;
    if (auto family = familyOf(Text::graphemePrefix(n, length - 1))) return *family;
    // An unknown plural keeps its ending, so it is hashed separately from its singular.
    return n;
}

int stableIndex(const QString& key)
{
    std::uint64_t h = 5381;
    // Overflow wraps modulo 2^64, which unsigned arithmetic defines. The cast keeps bytes above
    // 127 positive where char is signed, so that non-ASCII names hash alike on every platform. "a"
    // gives 5381 × 33 + 97 = 177670, and modulo 14 that is slot 10, lime.
    for (const char byte : key.toUtf8()) h = h * 33 + static_cast<unsigned char>(byte);
    return int(h % std::uint64_t(satellites().size()));
}

// "Cats" becomes "cats", then "cat", then animal, and lands on slot 7, garnet. The result is
// always a valid index into satellites(); an empty name hashes to 5381 modulo 14 = 5.
int tagSlot(const QString& tagName)
{
    const QString key = familyKey(tagName);
    if (const auto slot = familySlot(key)) return *slot;
    return stableIndex(key);
}

}  // namespace WatchPalette
