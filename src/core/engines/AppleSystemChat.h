#pragma once

#include "foundation/PlivetError.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// The operating system's own language model. No such model exists on this platform: the layer
// always reports it unavailable for the device reason and refuses to answer, so callers show
// the reason and the user switches to another runtime.
namespace AppleSystemChat {

class AppleChatError : public PlivetError {
public:
    enum class Kind { unavailable, unsupported, empty, noVision };

    static AppleChatError unavailable(QString reasonKey);
    static AppleChatError of(Kind kind);  // the cases without a reason

    Kind kind() const { return m_kind; }
    QString reasonKey() const { return m_reasonKey; }

    QString localizedDescription(AppLanguage lang) const override;
    bool operator==(const AppleChatError& other) const = default;

private:
    explicit AppleChatError(Kind kind, QString reasonKey = {}) : m_kind(kind), m_reasonKey(std::move(reasonKey)) {}

    Kind m_kind;
    QString m_reasonKey;
};

struct Collapsed {
    QString system;
    QString user;
    bool operator==(const Collapsed&) const = default;
};

using TextSink = std::function<QCoro::Task<void>(QString)>;

// The localisation key of why the model cannot be used, or none when it can. Always
// "settings.apple.reason.device" here.
std::optional<QString> unavailabilityReasonKey();

// Folds a conversation of (role, content) pairs into one instruction text (the "system"
// contents joined by a blank line) and one prompt ("User: …" and "Assistant: …" lines joined by
// a blank line; every role but "user" is the assistant).
Collapsed collapse(const QList<QPair<QString, QString>>& messages);

// The whole reply, and the reply in pieces. Both throw AppleChatError `unsupported` here.
QCoro::Task<QString> respond(QString system, QString user);
QCoro::Task<QString> respondStream(QString system, QString user, TextSink onDelta);

}  // namespace AppleSystemChat
