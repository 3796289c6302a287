// Turning failed cloud calls into LLMError, and repairing settings after a missing model.
#include "engines/VaultAskerClient.h"

#include "engines/LLMCatalog.h"
#include "engines/NetworkError.h"
#include "foundation/Text.h"

#include <QUrl>

namespace VaultAsker {

namespace {

// Counted in graphemes, so the cut of a long error body does not split a visible character.
constexpr int kDetailCharacters = 280;
constexpr int kSuggestionCount = 8;

// The comparison is case-sensitive and the body arrives in lower case, so the phrases must be
// written in lower case too.
bool containsAny(const QString& lowerBody, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases)
        if (lowerBody.contains(QLatin1String(phrase))) return true;
    return false;
}

// Used twice in mapHTTPError(): it lets a 400 about a missing model past the bad-request branch
// and then catches it in the model rule. Both places must agree, or such a reply ends as a plain
// HTTP error.
bool saysModelMissing(const QString& lowerBody)
{
    return containsAny(lowerBody, {"model_not_found", "does not exist", "not have access"});
}

// The peer answered, but not with HTTP that can be read.
bool isUnreadableReply(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::UnknownServerError;
}

}  // namespace

// The order of the checks decides the result, as the first match wins. Only the model rule near
// the end goes to the network; the other branches answer from the status, the body and the
// settings.
QCoro::Task<LLMError> mapHTTPError(int status, QString body, LLMSettings settings, CancelToken cancel)
{
    const QString lower = Text::lowercased(body);
    // Comes before the status checks, because a key sent to the wrong vendor would typically come
    // back as 401 and be reported merely as a bad key.
    if (settings.keyDoesNotMatchHost()) co_return LLMError::of(LLMError::Kind::wrongProviderKey);
    if (status == 401 || status == 403) co_return LLMError::of(LLMError::Kind::badKey);
    if (status == 402) co_return LLMError::of(LLMError::Kind::paymentRequired);
    if (status == 429) co_return LLMError::of(LLMError::Kind::rateLimited);
    // Stands before the 400 and 5xx branches, so a reply with this text counts as a payment
    // problem under those statuses as well.
    if (lower.contains(QLatin1String("insufficient balance"))) co_return LLMError::of(LLMError::Kind::paymentRequired);
    if (status == 400 && !saysModelMissing(lower)) {
        if (containsAny(lower, {"context length", "maximum context", "too long", "exceeds"}))
            co_return LLMError::of(LLMError::Kind::contextTooLong);
        co_return LLMError::badRequest(Text::graphemePrefix(body, kDetailCharacters));
    }
    if (status >= 500) co_return LLMError::serverError(status);

    // The model-missing rule.
    if (settings.isLoopback() &&
        (status == 404 || lower.contains(QLatin1String("not found")) || lower.contains(QLatin1String("try pulling"))))
        co_return LLMError::localModelMissing(settings.model);
    // A missing model is reported as modelNotFound only when there is something to suggest. If the
    // listing fails or is empty and no fixed names apply, the plain HTTP error below is given, and
    // repairedSettings() does not act on that.
    if (status == 404 || saysModelMissing(lower)) {
        QString suggestions;
        const auto listed = co_await LLMCatalog::chatModels(settings, cancel);
        if (listed.ok() && !listed.value().isEmpty())
            suggestions = listed.value().mid(0, kSuggestionCount).join(QStringLiteral(", "));
        else if (settings.isGroqBase())
            suggestions = QStringLiteral("openai/gpt-oss-20b, openai/gpt-oss-120b");
        if (!suggestions.isEmpty()) co_return LLMError::modelNotFound(settings.model, suggestions);
    }
    co_return LLMError::http(status, Text::graphemePrefix(body, kDetailCharacters));
}

std::exception_ptr mapTransport(std::exception_ptr error, const LLMSettings& settings)
{
    if (!settings.isLoopback()) return error;
    const QUrl base(LLMSettings::trimmedBase(settings.baseURL));
    const int port = base.port(base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    // QUrl gives an IPv6 host without brackets. They are put back so that the port stays readable:
    // "::1" with port 8080 becomes "[::1]:8080".
    const QString host = base.host().contains(u':') ? u'[' + base.host() + u']' : base.host();
    const QString address = host + u':' + QString::number(port);
    // An exception_ptr shows its type only when rethrown, so the error is thrown and caught here
    // just to look at it.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        // Each says what happened at that port: only a refused connection means nothing listens.
        switch (e.code()) {
        case NetworkError::Code::cannotConnectToHost:
            return std::make_exception_ptr(LLMError::localUnreachable(port));
        case NetworkError::Code::timedOut:
            return std::make_exception_ptr(LLMError::localTimedOut(address));
        case NetworkError::Code::networkConnectionLost:
            return std::make_exception_ptr(LLMError::localBadReply(address));
        case NetworkError::Code::other:
            // This code gathers unrelated failures, so the Qt error underneath decides; those not
            // in the list keep the original error.
            if (isUnreadableReply(e.qtError())) return std::make_exception_ptr(LLMError::localBadReply(address));
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return error;
}

QCoro::Task<std::optional<LLMSettings>> repairedSettings(LLMSettings settings, std::exception_ptr error,
                                                         CancelToken cancel)
{
    bool modelMissing = false;
    try {
        // Rethrowing a null pointer is undefined, so no error is treated as nothing to repair.
        if (error) std::rethrow_exception(error);
    } catch (const LLMError& e) {
        modelMissing = e.kind() == LLMError::Kind::modelNotFound;
    } catch (...) {
    }
    // Other errors stop here, before any request for the model list.
    if (!modelMissing) co_return std::nullopt;

    const auto listed = co_await LLMCatalog::chatModels(settings, cancel);
    if (!listed.ok() || listed.value().isEmpty()) co_return std::nullopt;
    const QString choice = LLMCatalog::pick(QString(), listed.value());
    // Choosing the same model again would only repeat the failure.
    if (choice.isEmpty() || choice == settings.model) co_return std::nullopt;
    LLMSettings repaired = settings;
    repaired.model = choice;
    co_return repaired;
}

}  // namespace VaultAsker
