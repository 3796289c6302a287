#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// A file-system step that failed (a folder not created, a file not written or moved). The text
// is the file system's own, the same in every language, as the system's messages are.
class FileError : public PlivetError {
public:
    explicit FileError(QString detail) : m_detail(std::move(detail)) {}

    QString detail() const { return m_detail; }
    QString localizedDescription(AppLanguage) const override { return m_detail; }

private:
    QString m_detail;
};
