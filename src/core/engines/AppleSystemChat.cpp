/*
 * Answers for a system model that cannot run here: the availability query gives the device reason,
 * and both reply functions end in an `unsupported` error whose text names the same reason. Only
 * collapse() does real work, turning a conversation into plain text.
 */
#include "engines/AppleSystemChat.h"

#include "l10n/L10n.h"

#include <QStringList>

namespace AppleSystemChat {

namespace {
const QString kDeviceReason = QStringLiteral("settings.apple.reason.device");
}

AppleChatError AppleChatError::unavailable(QString reasonKey) { return AppleChatError(Kind::unavailable, std::move(reasonKey)); }

AppleChatError AppleChatError::of(Kind kind) { return AppleChatError(kind); }

QString AppleChatError::localizedDescription(AppLanguage lang) const
{
    // Puts the translated reason into the general "unavailable" sentence, so both lookups must use
    // the same language.
    auto unavailableFor = [lang](const QString& reasonKey) {
        return L10n::t(QStringLiteral("settings.appleUnavailable"), {L10n::t(reasonKey, lang)}, lang);
    };
    switch (m_kind) {
    case Kind::unavailable: return unavailableFor(m_reasonKey);
    case Kind::unsupported: return unavailableFor(kDeviceReason);
    case Kind::empty: return unavailableFor(QStringLiteral("settings.apple.reason.notReady"));
    case Kind::noVision: return L10n::t(QStringLiteral("settings.apple.noVision"), lang);
    }
    return {};
}

std::optional<QString> unavailabilityReasonKey() { return kDeviceReason; }

// For example, system "A", user "B", assistant "C" gives system "A" and user "User: B", a blank
// line, "Assistant: C". System texts leave the dialogue wherever they stand in it.
Collapsed collapse(const QList<QPair<QString, QString>>& messages)
{
    Collapsed out;
    QStringList lines;
    for (const auto& [role, content] : messages) {
        if (role == QLatin1String("system")) {
            if (!out.system.isEmpty()) out.system += QStringLiteral("\n\n");
            out.system += content;
        } else if (role == QLatin1String("user")) {
            lines.append(QStringLiteral("User: ") + content);
        } else {
            lines.append(QStringLiteral("Assistant: ") + content);
        }
    }
    out.user = lines.join(QStringLiteral("\n\n"));
    return out;
}

QCoro::Task<QString> respond(QString, QString)
{
    // The co_return below is never reached, but it makes this function a coroutine, so the error
    // surfaces when the task is awaited and not at the call.
    throw AppleChatError::of(AppleChatError::Kind::unsupported);
    co_return QString();
}

QCoro::Task<QString> respondStream(QString, QString, TextSink)
{
    throw AppleChatError::of(AppleChatError::Kind::unsupported);
    co_return QString();
}

}  // namespace AppleSystemChat
