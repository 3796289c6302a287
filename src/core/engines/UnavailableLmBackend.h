#pragma once

#include "engines/LmBackend.h"
#include "foundation/PlivetError.h"

// The backend of builds without an in-process runtime: every load fails with a plain reason,
// without opening the folder.
class UnavailableLmBackend : public LmBackend {
public:
    class Unavailable : public PlivetError {
    public:
        QString localizedDescription(AppLanguage lang) const override;
    };

    QCoro::Task<std::shared_ptr<LmModel>> load(QString folder) override;
    std::shared_ptr<LmSession> newSession(std::shared_ptr<LmModel> model, QString instructions,
                                          LmGenerationParameters parameters) override;
};
