/*
 * Shows one localised bad-reply text, whatever detail the error carries.
 */
#include "engines/DecodingError.h"

#include "l10n/L10n.h"

QString DecodingError::localizedDescription(AppLanguage lang) const
{
    return L10n::t(QStringLiteral("llm.err.badReply"), lang);
}
