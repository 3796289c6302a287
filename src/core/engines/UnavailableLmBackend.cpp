/*
 * Fails each load with an exception and answers each session request with a null pointer.
 */
#include "engines/UnavailableLmBackend.h"

#include "l10n/L10n.h"

QString UnavailableLmBackend::Unavailable::localizedDescription(AppLanguage lang) const
{
    return L10n::t(QStringLiteral("settings.mlx.backendUnavailable"), lang);
}

QCoro::Task<std::shared_ptr<LmModel>> UnavailableLmBackend::load(QString)
{
    throw Unavailable();
    // Never reached, but co_return makes this a coroutine, so the exception surfaces at the
    // caller's co_await.
    co_return std::shared_ptr<LmModel>();
}

std::shared_ptr<LmSession> UnavailableLmBackend::newSession(std::shared_ptr<LmModel>, QString, LmGenerationParameters)
{
    return nullptr;
}
