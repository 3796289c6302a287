#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// One workspace file an answer relies on.
struct AskCitation {
    std::optional<qint64> fileID;  // absent when the path is not tied to a catalog record
    QString path;
    QString anchor;  // a short locator inside the file; may be empty

    // "<file id or -1>|<path>|<anchor>": the row identity in the chat panel.
    QString id() const;

    bool operator==(const AskCitation&) const = default;
};

size_t qHash(const AskCitation& citation, size_t seed = 0);
