/*
 * Turns a stored share into a number of tags and picks that many. The ratio is loaded once, at
 * construction, and the count and the slice share one rounding helper, so they agree for equal
 * totals. A slice sorts only when it leaves tags out.
 */
#include "canvas/CanvasDensityStore.h"

#include "foundation/Defaults.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace {

const QString defaultsKey = QStringLiteral("canvas.tagRatio");

// total × ratio, halves away from zero, at least 1 and at most total (total ≥ 1).
qsizetype shownOf(qsizetype total, double ratio)
{
    const double k = std::round(double(total) * ratio);
    // Negated so that NaN also gives 1. Ten tags at 0.25 make 2.5, rounded to 3; at 0.04 they make
    // 0, raised to 1.
    if (!(k >= 1)) return 1;
    return k >= double(total) ? total : qsizetype(k);
}

}  // namespace

CanvasDensityStore::CanvasDensityStore(QObject* parent) : QObject(parent)
{
    if (const auto stored = Defaults::shared().number(defaultsKey)) {
        const double v = *stored;
        // The negated test sends NaN to 0.05; `std::min` alone would let it through.
        m_ratio = !(v >= 0.05) ? 0.05 : std::min(v, 1.0);
    }
}

CanvasDensityStore& CanvasDensityStore::shared()
{
    static CanvasDensityStore store;
    return store;
}

void CanvasDensityStore::setRatio(double ratio)
{
    const bool changed = ratio != m_ratio;
    m_ratio = ratio;
    Defaults::shared().setDouble(defaultsKey, ratio);
    // Emitted last, so that slots reading `ratio` get the new value.
    if (changed) Q_EMIT ratioChanged();
}

int CanvasDensityStore::visibleCount(int total) const
{
    if (total < 1) return 0;
    return int(shownOf(total, m_ratio));
}

QList<TagStat> CanvasDensityStore::slice(const QList<TagStat>& tags) const
{
    const qsizetype n = tags.size();
    if (n == 0) return tags;
    const qsizetype k = shownOf(n, m_ratio);
    if (k >= n) return tags;
    QList<TagStat> result = sortedByUse(tags);
    result.resize(k);
    return result;
}

QList<TagStat> CanvasDensityStore::sortedByUse(const QList<TagStat>& tags)
{
    struct Entry {
        // Points into `tags`, which must stay unchanged until the result is copied out.
        const TagStat* tag;
        QString nfcName;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(tags.size()));
    // Normalized once per tag rather than in every comparison.
    for (const TagStat& tag : tags) entries.push_back({&tag, tag.name.normalized(QString::NormalizationForm_C)});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.tag->count != b.tag->count) return a.tag->count > b.tag->count;
        return Text::compareCodePoints(a.nfcName, b.nfcName) > 0;
    });
    QList<TagStat> result;
    result.reserve(tags.size());
    for (const Entry& entry : entries) result.append(*entry.tag);
    return result;
}
