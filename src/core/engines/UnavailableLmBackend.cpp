#include "engines/UnavailableLmBackend.h"

QString UnavailableLmBackend::Unavailable::localizedDescription(AppLanguage) const
{
    // Not yet in the string tables; the same words in every language for now.
    return QStringLiteral("in-process generation is not available in this build");
}

QCoro::Task<std::shared_ptr<LmModel>> UnavailableLmBackend::load(QString)
{
    throw Unavailable();
    co_return std::shared_ptr<LmModel>();
}

std::shared_ptr<LmSession> UnavailableLmBackend::newSession(std::shared_ptr<LmModel>, QString, LmGenerationParameters)
{
    return nullptr;
}
