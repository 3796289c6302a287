#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// A reply that arrived but is not of the expected shape (or too large to read).
class DecodingError : public PlivetError {
public:
    explicit DecodingError(QString detail) : m_detail(std::move(detail)) {}

    // What was wrong, for diagnostics (English).
    QString detail() const { return m_detail; }
    QString localizedDescription(AppLanguage lang) const override;

private:
    QString m_detail;
};
