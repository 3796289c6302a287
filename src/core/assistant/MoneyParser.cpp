#include "assistant/MoneyParser.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace MoneyParser {

using namespace Qt::StringLiterals;

namespace {

struct Rule {
    QString code;
    QStringList prefixes;
    QStringList suffixes;
};

// Tried in this order: a marker two rules share ("￥") belongs to the earlier one.
const QList<Rule>& rules()
{
    static const QList<Rule> table = {
        {u"CNY"_s,
         {u"RMB"_s, u"CNY"_s, u"¥"_s, u"￥"_s},
         {u"元人民币"_s, u"人民币"_s, u"元"_s, u"RMB"_s, u"CNY"_s, u"块"_s}},
        {u"USD"_s, {u"US$"_s, u"USD"_s, u"$"_s}, {u"美元"_s, u"USD"_s, u"dollars"_s, u"dollar"_s, u"美金"_s}},
        {u"EUR"_s, {u"€"_s, u"EUR"_s}, {u"欧元"_s, u"歐元"_s, u"EUR"_s, u"euros"_s, u"euro"_s}},
        {u"GBP"_s, {u"£"_s, u"GBP"_s}, {u"英镑"_s, u"英鎊"_s, u"GBP"_s, u"pounds"_s, u"pound"_s}},
        {u"JPY"_s, {u"JP¥"_s, u"JPY"_s, u"￥"_s}, {u"日元"_s, u"円"_s, u"JPY"_s, u"yen"_s}},
        {u"KRW"_s, {u"₩"_s, u"KRW"_s}, {u"韩元"_s, u"韓元"_s, u"KRW"_s, u"won"_s}},
        {u"HKD"_s, {u"HK$"_s, u"HKD"_s}, {u"港币"_s, u"港幣"_s, u"港元"_s, u"HKD"_s}},
        {u"TWD"_s, {u"NT$"_s, u"TWD"_s}, {u"新台币"_s, u"新台幣"_s, u"台币"_s, u"臺幣"_s, u"TWD"_s}},
        {u"AUD"_s, {u"A$"_s, u"AUD"_s}, {u"澳元"_s, u"AUD"_s}},
        {u"SGD"_s, {u"S$"_s, u"SGD"_s}, {u"新元"_s, u"坡币"_s, u"SGD"_s}},
        {u"CAD"_s, {u"C$"_s, u"CAD"_s}, {u"加元"_s, u"CAD"_s}},
    };
    return table;
}

// Grouped thousands or plain digits, at most two decimals. \d also takes digits of other scripts;
// those numbers are refused when read.
QString numberPattern() { return u"(\\d{1,3}(?:,\\d{3})+(?:\\.\\d{1,2})?|\\d+(?:\\.\\d{1,2})?)"_s; }

// One search over the text: a rule's prefixes before the number, or its suffixes after it.
struct Pass {
    qsizetype rule = 0;
    bool prefix = true;
    IcuRegex pattern;
    // Per prefix marker: the longer prefix markers of other rules that end with it ("HK$" for
    // "$"), so the longer marker's rule can claim the number in its own pass.
    std::map<QString, QStringList> longerMarkers;
};

QString alternation(QStringList markers)
{
    std::stable_sort(markers.begin(), markers.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& m : markers) m = IcuRegex::escaped(m);
    return markers.join(QLatin1Char('|'));
}

const QList<Pass>& passes()
{
    static const QList<Pass> list = [] {
        QList<Pass> out;
        const QList<Rule>& all = rules();
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Rule& rule = all[i];
            if (!rule.prefixes.isEmpty()) {
                Pass pass{i, true, IcuRegex(u"(?:"_s + alternation(rule.prefixes) + u")\\s*"_s + numberPattern()), {}};
                for (const QString& marker : rule.prefixes) {
                    for (qsizetype j = 0; j < all.size(); ++j) {
                        if (j == i) continue;
                        for (const QString& other : all[j].prefixes)
                            if (other.size() > marker.size() && other.endsWith(marker))
                                pass.longerMarkers[marker].append(other);
                    }
                }
                out.append(pass);
            }
            if (!rule.suffixes.isEmpty())
                out.append(
                    Pass{i, false, IcuRegex(numberPattern() + u"\\s*(?:"_s + alternation(rule.suffixes) + u")"_s), {}});
        }
        return out;
    }();
    return list;
}

// The marker of a prefix match: what stands before the number, without the white space between.
QString prefixMarker(const QString& text, qsizetype start, qsizetype numberStart)
{
    qsizetype end = numberStart;
    while (end > start && Text::isWhitespaceOrNewline(text.at(end - 1).unicode())) --end;
    return text.mid(start, end - start);
}

bool standsBefore(const QString& text, qsizetype end, const QString& marker)
{
    return end >= marker.size() && QStringView(text).sliced(end - marker.size(), marker.size()) == marker;
}

// Plain ASCII decimals only, as the pattern's own digits may be of any script.
std::optional<double> decimalValue(QString number)
{
    number.remove(QLatin1Char(','));
    if (number.isEmpty()) return std::nullopt;
    for (const QChar c : number)
        if (!((c >= u'0' && c <= u'9') || c == u'.')) return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Number ranges already claimed, disjoint, by start.
class Claims {
public:
    bool overlaps(qsizetype start, qsizetype end) const
    {
        auto it = m_ranges.lower_bound(end);  // the first range starting at or after the end
        if (it == m_ranges.begin()) return false;
        --it;
        return it->second > start;
    }
    void claim(qsizetype start, qsizetype end) { m_ranges[start] = end; }

private:
    std::map<qsizetype, qsizetype> m_ranges;
};

}  // namespace

QList<MoneyAmount> parse(const QString& text)
{
    QList<MoneyAmount> amounts;
    if (text.isEmpty()) return amounts;
    Claims claims;
    for (const Pass& pass : passes()) {
        if (!pass.pattern.isValid()) continue;
        for (const IcuRegex::Match& m : pass.pattern.allMatches(text)) {
            if (!m.matched(1)) continue;
            const qsizetype numberStart = m.groupStarts[1];
            const qsizetype numberEnd = numberStart + m.groups[1].size();
            if (claims.overlaps(numberStart, numberEnd)) continue;
            if (pass.prefix) {
                const QString marker = prefixMarker(text, m.start, numberStart);
                const auto longer = pass.longerMarkers.find(marker);
                if (longer != pass.longerMarkers.end() &&
                    std::any_of(longer->second.begin(), longer->second.end(), [&](const QString& other) {
                        return standsBefore(text, m.start + marker.size(), other);
                    }))
                    continue;
            }
            const auto value = decimalValue(m.groups[1]);
            if (!value) continue;
            claims.claim(numberStart, numberEnd);
            amounts.append(
                MoneyAmount{*value, rules()[pass.rule].code, Text::trimmedWhitespaceAndNewlines(m.group(0)), m.start});
        }
    }
    std::stable_sort(amounts.begin(), amounts.end(),
                     [](const MoneyAmount& a, const MoneyAmount& b) { return a.location < b.location; });
    return amounts;
}

}  // namespace MoneyParser
