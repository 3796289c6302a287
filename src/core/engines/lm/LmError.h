#pragma once

#include "foundation/PlivetError.h"

#include <QString>
#include <QStringList>

// A failure of the in-process runtime: a model folder it cannot use, or a generation it cannot
// run. Details of a folder are technical and read the same in every language; a failure the
// user can act on (a prompt too long for the model) carries a string-table key instead.
class LmError : public PlivetError {
public:
    explicit LmError(QString detail) : m_detail(std::move(detail)) {}
    static LmError localized(QString key, QStringList args);

    QString detail() const { return m_detail; }
    QString localizedDescription(AppLanguage lang) const override;

private:
    QString m_detail;
    QString m_key;
    QStringList m_args;
};
