/*
 * Builds a refusal for a host or a model and words it in the requested language: the kind selects
 * the text key, and the refused value fills the text.
 */
#include "engines/LocalOnlyViolation.h"

#include "l10n/L10n.h"

LocalOnlyViolation LocalOnlyViolation::remoteHost(QString host) { return LocalOnlyViolation(Kind::remoteHost, std::move(host)); }

LocalOnlyViolation LocalOnlyViolation::cloudModel(QString model)
{
    return LocalOnlyViolation(Kind::cloudModel, std::move(model));
}

QString LocalOnlyViolation::localizedDescription(AppLanguage lang) const
{
    const QString key = m_kind == Kind::remoteHost ? QStringLiteral("ai.localOnlyHost") : QStringLiteral("ai.localOnlyCloudModel");
    return L10n::t(key, {m_value}, lang);
}
