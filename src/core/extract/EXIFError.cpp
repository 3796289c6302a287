/*
 * Picks the localized message for a keyword write that failed; cannotWrite leaves the switch and
 * takes the last return, so every path yields text.
 */
#include "extract/EXIFError.h"

#include "l10n/L10n.h"

QString EXIFError::localizedDescription(AppLanguage lang) const
{
    switch (m_kind) {
    case Kind::cannotOpen: return L10n::t(QStringLiteral("exif.cannotOpen"), {m_path}, lang);
    case Kind::unsupportedType: return L10n::t(QStringLiteral("exif.unsupportedType"), lang);
    case Kind::cannotWrite: break;
    }
    return L10n::t(QStringLiteral("exif.writeFailed"), lang);
}
