/*
 * Turns what a failed local server call left behind into one localised sentence. The raw detail is
 * first reduced to a short text, and that text alone decides between the missing-model message and
 * the offline message. No network state is consulted, so the wording of the server's reply picks
 * the branch.
 */
#include "engines/LocalEngineOfflineError.h"

#include "foundation/IcuRegex.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

namespace {

constexpr qsizetype kDetailLimit = 200;

// A member that is a non-empty string.
std::optional<QString> nonEmptyText(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

}  // namespace

QString LocalEngineOfflineError::cleanDetail(const QString& raw)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(raw);
    if (const auto object = Json::parseObject(trimmed.toUtf8())) {
        // Accepts three shapes in this order: {"error":{"message":"x"}}, {"error":"x"} and
        // {"message":"x"} each give "x". Empty or non-string members fall through to the next
        // shape, and finally to the trimmed raw text.
        const QJsonValue error = object->value(QStringLiteral("error"));
        if (error.isObject())
            if (auto message = nonEmptyText(error.toObject().value(QStringLiteral("message")))) return *message;
        if (auto text = nonEmptyText(error)) return *text;
        if (auto message = nonEmptyText(object->value(QStringLiteral("message")))) return *message;
    }
    return Text::graphemeCount(trimmed) > kDetailLimit ? Text::graphemePrefix(trimmed, kDetailLimit) : trimmed;
}

std::optional<QString> LocalEngineOfflineError::modelName(const QString& detail)
{
    static const IcuRegex pattern(QStringLiteral("\"([^\"]+)\"\\s+not found"));
    const auto match = pattern.firstMatch(detail);
    if (!match) return std::nullopt;
    const QString name = Text::trimmedWhitespace(match->group(1));
    if (name.isEmpty()) return std::nullopt;
    return name;
}

QString LocalEngineOfflineError::localizedDescription(AppLanguage lang) const
{
    const QString cleaned = m_detail ? cleanDetail(*m_detail) : QString();
    // `model "qwen3:8b" not found` names qwen3:8b in the message; without a quoted name, the model
    // stored in the error is used.
    if (Text::lowercased(cleaned).contains(QLatin1String("not found"))) {
        const QString model = modelName(cleaned).value_or(m_model);
        return L10n::t(QStringLiteral("settings.localModelMissing"), {model}, lang);
    }
    const QString offline = L10n::t(QStringLiteral("settings.localOfflineError"), {m_model}, lang);
    if (cleaned.isEmpty()) return offline;
    return offline + QStringLiteral(" \u2014 ") + cleaned;
}
