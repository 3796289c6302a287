// Markdown tables of a synthesis kind built from the hits alone, for answers without a model.
#include "assistant/MoneyParser.h"
#include "assistant/PlivetSkills.h"

#include "foundation/Text.h"

#include <algorithm>

namespace PlivetSkills {

using namespace Qt::StringLiterals;

namespace {

constexpr int kSummaryRows = 10;
constexpr int kTopicTags = 8;
constexpr int kContradictionRows = 6;
constexpr int kNoteCharacters = 80;
constexpr int kExcerptCharacters = 120;
constexpr int kAmounts = 4;

const QString kNone = u"—"_s;

// A line break inside a cell would end the Markdown row early, so note text goes through oneLine
// first.
QString row(const QStringList& cells) { return u"| "_s + cells.join(u" | "_s) + u" |"_s; }

QString tagsCell(const WorkplaceMemory::Entry& e) { return e.tags.mid(0, 4).join(u", "_s); }

QString orNone(const std::optional<QString>& value)
{
    // A value of nothing but blanks counts as absent and shows the dash as well.
    const QString trimmed = value ? Text::trimmedWhitespaceAndNewlines(*value) : QString();
    return trimmed.isEmpty() ? kNone : trimmed;
}

QString oneLine(const QString& text, int characters)
{
    // Cutting by graphemes never splits a character. Each line break becomes one space, so the
    // replacement does not change the length.
    return Text::graphemePrefix(text, characters).replace(u'\n', u' ');
}

QStringList summary(const QList<RankedHit>& hits)
{
    // The date range and the tag counts cover all hits, while the table stops at kSummaryRows.
    QStringList lines;
    QStringList dates;
    for (const RankedHit& h : hits)
        if (h.entry.exifCaptured) dates.append(*h.entry.exifCaptured);
    // Dates are compared as text, which is time order as long as the strings run from year down to
    // day.
    std::sort(dates.begin(), dates.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    if (!dates.isEmpty()) lines.append(u"**时间范围**: "_s + dates.first() + u" ~ "_s + dates.last());

    // Counted in first-seen order, so equal counts keep that order.
    QList<std::pair<QString, int>> counts;
    for (const RankedHit& h : hits)
        for (const QString& tag : h.entry.tags) {
            // Tags with a colon stay out of the topic counts but still appear in the table's tags
            // column.
            if (tag.contains(u':')) continue;
            // A search through the list, rather than a hash, is what keeps the first-seen order.
            // With a ×1, b ×2 and c ×1 seen in that order, the sort below gives b, a, c.
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == tag; });
            if (it == counts.end())
                counts.append({tag, 1});
            else
                ++it->second;
        }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList topics;
    for (const auto& [tag, n] : counts.mid(0, kTopicTags)) topics.append(tag + u" ×"_s + QString::number(n));
    if (!topics.isEmpty()) lines.append(u"**主题标签**: "_s + topics.join(u"、"_s));

    // The empty line sets the table apart from the paragraph above it, which Markdown needs to
    // read it as a table.
    lines.append(QString());
    lines.append(u"| path | tags | date | note |"_s);
    lines.append(u"| --- | --- | --- | --- |"_s);
    for (const RankedHit& h : hits.mid(0, kSummaryRows))
        lines.append(row({h.entry.vaultPath, tagsCell(h.entry), orNone(h.entry.exifCaptured),
                          oneLine(h.entry.text, kNoteCharacters)}));
    return lines;
}

QStringList timeline(QList<RankedHit> hits)
{
    // Sorts its own copy, as the hits come in by value. Dated entries come first, oldest on top;
    // those without a date follow, ordered by vault path. When just one side has a date,
    // x.has_value() puts that side first.
    std::stable_sort(hits.begin(), hits.end(), [](const RankedHit& a, const RankedHit& b) {
        const auto& x = a.entry.exifCaptured;
        const auto& y = b.entry.exifCaptured;
        if (x && y) return Text::compareCodePoints(*x, *y) < 0;
        if (x || y) return x.has_value();
        return Text::compareCodePoints(a.entry.vaultPath, b.entry.vaultPath) < 0;
    });
    QStringList lines{u"| date | path | tags | note |"_s, u"| --- | --- | --- | --- |"_s};
    for (const RankedHit& h : hits)
        lines.append(row({orNone(h.entry.exifCaptured), h.entry.vaultPath, tagsCell(h.entry),
                          oneLine(h.entry.text, kNoteCharacters)}));
    return lines;
}

QStringList compare(const QList<RankedHit>& hits)
{
    // One row for each hit in rank order, with no limit, unlike the summary and contradictions
    // tables.
    QStringList lines{u"| path | tags | EXIF date | camera |"_s, u"| --- | --- | --- | --- |"_s};
    for (const RankedHit& h : hits)
        lines.append(row({h.entry.vaultPath, tagsCell(h.entry), orNone(h.entry.exifCaptured), orNone(h.entry.exifCamera)}));
    return lines;
}

QStringList contradictions(const QList<RankedHit>& hits)
{
    QStringList lines{u"| file | excerpt |"_s, u"| --- | --- |"_s};
    // Nothing is judged here: the excerpts of the top hits are set side by side for the reader to
    // compare.
    for (const RankedHit& h : hits.mid(0, kContradictionRows)) {
        const QString excerpt = oneLine(h.entry.text, kExcerptCharacters);
        lines.append(row({h.entry.vaultPath, excerpt.isEmpty() ? kNone : excerpt}));
    }
    return lines;
}

QStringList extract(const QList<RankedHit>& hits)
{
    QStringList lines{u"| path | tags | amounts |"_s, u"| --- | --- | --- |"_s};
    for (const RankedHit& h : hits) {
        QStringList amounts;
        // Takes the first kAmounts amounts in the order the parser gives them, shown by their raw
        // text and not recalculated.
        for (const MoneyAmount& a : MoneyParser::parse(h.entry.text).mid(0, kAmounts)) amounts.append(a.raw);
        lines.append(row({h.entry.vaultPath, tagsCell(h.entry), amounts.isEmpty() ? kNone : amounts.join(u" / "_s)}));
    }
    return lines;
}

}  // namespace

// The kind comes from synthesizerKind, so the table matches the hint a model would get for the
// same question. Gives nullopt when the question names no kind or there are no hits, and the
// caller must then answer some other way.
std::optional<QString> localSynthesize(const QList<RankedHit>& hits, const QString& question)
{
    const std::optional<SynthesizeKind> kind = synthesizerKind(question);
    if (!kind || hits.isEmpty()) return std::nullopt;
    switch (*kind) {
    case SynthesizeKind::summary: return summary(hits).join(u'\n');
    case SynthesizeKind::timeline: return timeline(hits).join(u'\n');
    case SynthesizeKind::compare: return compare(hits).join(u'\n');
    case SynthesizeKind::contradictions: return contradictions(hits).join(u'\n');
    case SynthesizeKind::extract: return extract(hits).join(u'\n');
    // A draft is new prose, which cannot be put together from the hits' fields.
    case SynthesizeKind::draft: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace PlivetSkills
