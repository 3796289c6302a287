#pragma once

#include "foundation/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON object a model is asked to answer a workspace question with. Every member is optional
// (missing and null are the same); a member of the wrong type makes the whole object unreadable,
// as nothing here coerces. Encoding leaves absent members out.
namespace PlivetSkills {

struct EnvelopeCitation {
    std::optional<qint64> fileId;   // "file_id"
    std::optional<QString> path;    // "path", workspace-relative
    std::optional<QString> anchor;  // "anchor"

    Json::Object toJson() const;
    bool operator==(const EnvelopeCitation&) const = default;
};

struct EnvelopeOption {
    std::optional<QString> label;  // "label"
    std::optional<QString> query;  // "query"

    Json::Object toJson() const;
    bool operator==(const EnvelopeOption&) const = default;
};

struct EnvelopeStep {
    std::optional<QString> kind;            // "kind"
    std::optional<QString> label;           // "label"
    std::optional<QList<qint64>> fileIds;   // "file_ids"
    std::optional<QStringList> tags;        // "tags"

    Json::Object toJson() const;  // keys kind, label, tags, file_ids
    bool operator==(const EnvelopeStep&) const = default;
};

struct Envelope {
    std::optional<QString> mode;                           // "mode"
    std::optional<QString> answer;                         // "answer"
    std::optional<QList<EnvelopeCitation>> citations;      // "citations"
    std::optional<QList<EnvelopeOption>> options;          // "options"
    std::optional<QList<EnvelopeStep>> nextSteps;          // "next_steps"

    Json::Object toJson() const;
    // None unless the bytes are one JSON object whose members all have their types.
    static std::optional<Envelope> fromJson(const QByteArray& bytes);
    bool operator==(const Envelope&) const = default;
};

}  // namespace PlivetSkills
