#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

// One follow-up action proposed under an answer; the assistant makes "write_keywords" steps.
struct AskNextStep {
    QString kind;
    QString label;
    QList<qint64> fileIDs;
    QStringList tags;

    // kind, every file id in decimal, then label, all without separators.
    QString id() const;

    bool operator==(const AskNextStep&) const = default;
};

size_t qHash(const AskNextStep& step, size_t seed = 0);
