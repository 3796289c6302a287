#pragma once

#include "vault/TagStat.h"

#include <QList>
#include <QString>
#include <QStringList>

// Picks the workspace's tags out of a free-text search; what it does not recognise comes back
// unchanged as the remainder.
namespace SearchParser {

struct Result {
    QStringList tags;   // each spelled as the statistic's name
    QString remainder;  // the other words, joined by single blanks
    bool operator==(const Result&) const = default;
};

// Words split at white space, ",", "、", ";" and "，"; no empty words.
QStringList tokenize(const QString& text);
Result parse(const QString& query, const QList<TagStat>& knownTags);

}  // namespace SearchParser
