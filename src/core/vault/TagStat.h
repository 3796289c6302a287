#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One tag as the tag list and the canvases show it.
struct TagStat {
    QString name;          // the tag as shown
    int count = 0;         // number of files carrying it
    QList<qint64> fileIds; // those files, ascending
    QString canonicalId;   // of the tag's lexicon term; empty when it has none
    QStringList aliases;   // of that term

    // The canonical id when there is one, else the name; lower-cased in both cases.
    QString id() const;
    // Whether one typed word names this tag: exactly its canonical id (or name), its name or an
    // alias, ignoring case and surrounding blanks.
    bool matchesQuery(const QString& query) const;

    bool operator==(const TagStat&) const = default;
};
