#pragma once

#include "l10n/AppLanguage.h"

#include <QString>

#include <exception>
#include <optional>
#include <utility>

// A success-or-failure value for operations that report failures instead of throwing.
template <class T>
class Outcome {
public:
    Outcome() = default;  // neither: only as a placeholder before assignment
    static Outcome success(T value)
    {
        Outcome o;
        o.m_value = std::move(value);
        return o;
    }
    static Outcome failure(std::exception_ptr error)
    {
        Outcome o;
        o.m_error = std::move(error);
        return o;
    }

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    std::exception_ptr error() const { return m_error; }
    // Throws the failure, or gives the value.
    const T& get() const
    {
        if (m_error) std::rethrow_exception(m_error);
        return *m_value;
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

namespace Errors {
// The user-readable text of any failure: a program error's own description, else what().
QString describe(const std::exception_ptr& error, AppLanguage lang);
}  // namespace Errors
