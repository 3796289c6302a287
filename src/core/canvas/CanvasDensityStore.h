#pragma once

#include "vault/TagStat.h"

#include <QList>
#include <QObject>

// The share of the tags the canvas shows, kept under "canvas.tagRatio". Main thread only.
class CanvasDensityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)

public:
    // Reads the stored ratio: absent or not a number is 1.0; otherwise clamped to 0.05...1.
    explicit CanvasDensityStore(QObject* parent = nullptr);
    static CanvasDensityStore& shared();

    double ratio() const { return m_ratio; }
    // Takes the value as given (the clamp applies on load only) and writes it, every time.
    void setRatio(double ratio);

    // How many of `total` tags show at the current ratio: 0 for no tags, else at least 1.
    int visibleCount(int total) const;
    // The tags to show: the list itself when all show, else the most used ones (larger count
    // first, equal counts by name descending in code-point order of the NFC forms).
    QList<TagStat> slice(const QList<TagStat>& tags) const;
    // All the tags in that order, stably.
    static QList<TagStat> sortedByUse(const QList<TagStat>& tags);

Q_SIGNALS:
    void ratioChanged();

private:
    double m_ratio = 1.0;
};
