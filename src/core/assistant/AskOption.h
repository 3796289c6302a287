#pragma once

#include <QHashFunctions>
#include <QString>

// One choice offered when the assistant asks the user to narrow a question.
struct AskOption {
    QString label;  // shown on the choice
    QString query;  // sent as the next question when the choice is taken

    // "<label>|<query>".
    QString id() const { return label + QLatin1Char('|') + query; }

    bool operator==(const AskOption&) const = default;
};

size_t qHash(const AskOption& option, size_t seed = 0);
