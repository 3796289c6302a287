/*
 * Gives one fixed diagnostic text, whatever language is asked for.
 */
#include "engines/NativeEndpointUnavailable.h"

QString NativeEndpointUnavailable::localizedDescription(AppLanguage) const
{
    return QStringLiteral("NativeEndpointUnavailable");
}
