#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The interface languages are l10n's, which stands above this module: only the type is named here.
enum class AppLanguage : int;

// Base of the program's typed errors. Each carries a description in any interface language;
// what() gives the English one for diagnostics.
class PlivetError : public std::exception {
public:
    virtual QString localizedDescription(AppLanguage lang) const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// Thrown where a caller's cancel stops work; never shown as a failure.
class CancelledError : public PlivetError {
public:
    QString localizedDescription(AppLanguage lang) const override;
};
