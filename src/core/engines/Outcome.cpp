/*
 * Turns a stored exception into text by rethrowing it, since an exception_ptr cannot be inspected
 * directly.
 */
#include "engines/Outcome.h"

#include "foundation/PlivetError.h"

namespace Errors {

QString describe(const std::exception_ptr& error, AppLanguage lang)
{
    // std::rethrow_exception requires a non-null pointer.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const PlivetError& e) {
        return e.localizedDescription(lang);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("error");
}

}  // namespace Errors
