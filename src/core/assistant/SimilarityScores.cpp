/*
 * Looks up similarities by list position or by entry key. Each key with a score gets a row number;
 * one table leads from position to row, another from row to the key's last position, and a lookup
 * by key goes through both the row and that position to reach the value.
 */
#include "assistant/SimilarityScores.h"

#include "assistant/WorkplaceMemory.h"

#include <cmath>
#include <limits>

// For keys a, b, a and a score of 0.5 for a alone, a gets row 0, the positions map to rows 0, -1,
// 0, the last position of row 0 is 2, and the member count is 1.
SimilarityScores SimilarityScores::fromMap(const QList<WorkplaceMemory::Entry>& entries,
                                          const QHash<QString, double>& byKey)
{
    SimilarityScores out;
    // NaN marks a missing score, so zero and negative similarities remain real values.
    out.m_similarity.assign(size_t(entries.size()), std::numeric_limits<double>::quiet_NaN());
    auto rowOfPosition = std::make_shared<std::vector<qint32>>(size_t(entries.size()), -1);
    auto lastPositionOfRow = std::make_shared<std::vector<qint32>>();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& key = entries[i].relativePath;
        const auto value = byKey.constFind(key);
        if (value == byKey.cend()) continue;
        auto row = out.m_rowOfKey.constFind(key);
        if (row == out.m_rowOfKey.cend()) {
            // The row number is the table's size before the push, hence the index of the slot
            // added next.
            row = out.m_rowOfKey.insert(key, qint32(lastPositionOfRow->size()));
            lastPositionOfRow->push_back(-1);
            ++out.m_members;
        }
        (*rowOfPosition)[size_t(i)] = row.value();
        (*lastPositionOfRow)[size_t(row.value())] = qint32(i);
        out.m_similarity[size_t(i)] = value.value();
    }
    out.m_rowOfPosition = std::move(rowOfPosition);
    out.m_lastPositionOfRow = std::move(lastPositionOfRow);
    return out;
}

std::optional<double> SimilarityScores::at(qsizetype position) const
{
    if (position < 0 || position >= size()) return std::nullopt;
    const double s = m_similarity[size_t(position)];
    if (std::isnan(s)) return std::nullopt;
    return s;
}

qsizetype SimilarityScores::lastPosition(const QString& key) const
{
    const qint32 row = m_rowOfKey.value(key, -1);
    // A default-constructed object has no tables; -1 then makes of() return nothing.
    if (row < 0 || !m_lastPositionOfRow || size_t(row) >= m_lastPositionOfRow->size()) return -1;
    return (*m_lastPositionOfRow)[size_t(row)];
}

std::optional<double> SimilarityScores::of(const QString& key) const { return at(lastPosition(key)); }

bool SimilarityScores::isLastOfKey(qsizetype position) const
{
    // This check also covers an object without tables, whose size is 0, before they are
    // dereferenced.
    if (position < 0 || position >= size()) return false;
    const qint32 row = (*m_rowOfPosition)[size_t(position)];
    return row >= 0 && (*m_lastPositionOfRow)[size_t(row)] == position;
}

QHash<QString, double> SimilarityScores::toMap(const QList<WorkplaceMemory::Entry>& entries) const
{
    QHash<QString, double> map;
    for (qsizetype i = 0; i < size() && i < entries.size(); ++i) {
        if (const auto s = at(i)) map.insert(entries[i].relativePath, *s);
    }
    return map;
}
