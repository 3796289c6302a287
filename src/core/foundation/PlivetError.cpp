/*
 * Renders an error's English text into the object itself, so the pointer what() returns outlives
 * the call.
 */
#include "foundation/PlivetError.h"

const char* PlivetError::what() const noexcept
{
    try {
        m_what = localizedDescription(AppLanguage{}).toUtf8();  // the zero value is English
    } catch (...) {
        // An exception leaving a noexcept function would end the program.
        m_what = QByteArrayLiteral("error");
    }
    return m_what.constData();
}

QString CancelledError::localizedDescription(AppLanguage) const { return QStringLiteral("Cancelled"); }
