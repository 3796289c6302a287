/*
 * Builds errors holding either a fixed detail or a string-table key, where a non-empty key wins.
 */
#include "engines/lm/LmError.h"

#include "l10n/L10n.h"

LmError LmError::localized(QString key, QStringList args)
{
    LmError e(QString{});
    e.m_key = std::move(key);
    e.m_args = std::move(args);
    return e;
}

QString LmError::localizedDescription(AppLanguage lang) const
{
    return m_key.isEmpty() ? m_detail : L10n::t(m_key, m_args, lang);
}
