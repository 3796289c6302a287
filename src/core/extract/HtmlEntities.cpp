/*
 * Turns what follows an "&" into the text it stands for. A "#" leads to arithmetic on the digits;
 * anything else is a name, looked up by binary search in a constant table whose order is checked
 * at compile time. A name is tried whole when a ";" follows it, then by ever shorter beginnings
 * that may stand without one.
 */
#include "extract/HtmlEntities.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace HtmlEntities {

namespace {

struct Entity {
    const char* name;
    char32_t first;
    char32_t second;  // 0: the name stands for one code point
    bool legacy;      // also recognised without its ";"
};

constexpr Entity kEntities[] = {
#include "extract/HtmlEntityTable.inc"
};

constexpr qsizetype length(const char* s)
{
    qsizetype n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Strict order, so a duplicate name fails too. A name that begins another comes first, as its
// closing zero is below any character: "lt" before "lte".
constexpr bool sorted()
{
    for (std::size_t i = 1; i < std::size(kEntities); ++i) {
        const char* a = kEntities[i - 1].name;
        const char* b = kEntities[i].name;
        qsizetype k = 0;
        while (a[k] != '\0' && a[k] == b[k]) ++k;
        if (static_cast<unsigned char>(a[k]) >= static_cast<unsigned char>(b[k])) return false;
    }
    return true;
}
static_assert(sorted(), "the lookup is a binary search");

constexpr qsizetype longestName(bool legacyOnly)
{
    qsizetype longest = 0;
    for (const Entity& e : kEntities)
        if (!legacyOnly || e.legacy) longest = std::max(longest, length(e.name));
    return longest;
}
constexpr qsizetype kLongestName = longestName(false);
constexpr qsizetype kLongestLegacyName = longestName(true);

// Must order names just as sorted() does, or the binary search misses entries; a name that ends
// before the key is therefore smaller.
int compare(const char* name, QStringView key)
{
    // Names and keys are ASCII, so comparing code units is comparing bytes.
    qsizetype i = 0;
    for (; name[i] != '\0' && i < key.size(); ++i) {
        const auto a = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
        const char16_t b = key[i].unicode();
        if (a != b) return a < b ? -1 : 1;
    }
    if (name[i] == '\0') return i == key.size() ? 0 : -1;
    return 1;
}

const Entity* find(QStringView name)
{
    const auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                     [](const Entity& e, QStringView key) { return compare(e.name, key) < 0; });
    if (it == std::end(kEntities) || compare(it->name, name) != 0) return nullptr;
    return it;
}

QString textOf(const Entity& e)
{
    // The count passed below keeps an unused second value of 0 from becoming a null character in
    // the text.
    const char32_t points[2] = {e.first, e.second};
    return QString::fromUcs4(points, e.second == 0 ? 1 : 2);
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

int digitValue(char16_t u, int base)
{
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

std::optional<Reference> numeric(QStringView rest)
{
    const bool hex = rest.size() > 1 && (rest[1] == QLatin1Char('x') || rest[1] == QLatin1Char('X'));
    const int base = hex ? 16 : 10;
    qsizetype i = hex ? 2 : 1;
    const qsizetype first = i;
    quint32 value = 0;
    bool tooLarge = false;
    for (; i < rest.size(); ++i) {
        const int digit = digitValue(rest[i].unicode(), base);
        if (digit < 0) break;
        // Once past 10FFFF the value is frozen but digits are still consumed. The last step gives
        // at most 0x10FFFF * 16 + 15, which fits 32 bits, so no long digit run can wrap round to a
        // valid code point.
        if (!tooLarge) {
            value = value * static_cast<quint32>(base) + static_cast<quint32>(digit);
            tooLarge = value > 0x10FFFF;
        }
    }
    // The first test rejects "#;" and "#x;", which have no digits.
    if (i == first || i >= rest.size() || rest[i] != QLatin1Char(';')) return std::nullopt;
    if (tooLarge || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    const char32_t scalar = value;
    // For "#65;" the loop stops at i = 3, so the length is 4 with the ";" and the text is "A".
    return Reference{i + 1, QString::fromUcs4(&scalar, 1), false};
}

}  // namespace

std::optional<Reference> after(QStringView rest)
{
    if (rest.isEmpty()) return std::nullopt;
    if (rest[0] == QLatin1Char('#')) return numeric(rest);
    // The run may reach kLongestName + 1, which shows the name is too long for an exact match
    // while keeping the scan bounded.
    qsizetype run = 0;
    while (run < rest.size() && run <= kLongestName && isAsciiAlnum(rest[run])) ++run;
    if (run == 0) return std::nullopt;
    if (run <= kLongestName && run < rest.size() && rest[run] == QLatin1Char(';')) {
        if (const Entity* e = find(rest.first(run))) return Reference{run + 1, textOf(*e), true};
    }
    // Without its ";" only a legacy name counts, the longest that the text begins with.
    for (qsizetype length = std::min(run, kLongestLegacyName); length > 0; --length) {
        // If "amp" is legacy and "ampx" is not in the table, "ampx;" shrinks to "amp" and yields
        // length 3, leaving "x;" as ordinary text.
        const Entity* e = find(rest.first(length));
        if (e && e->legacy) return Reference{length, textOf(*e), true};
    }
    return std::nullopt;
}

std::optional<QString> named(QStringView name)
{
    if (const Entity* e = find(name)) return textOf(*e);
    return std::nullopt;
}

}  // namespace HtmlEntities
