#pragma once

#include "engines/AIEngineType.h"
#include "engines/LLMSettings.h"
#include "export/SummaryExportResult.h"
#include "l10n/AppLanguage.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PlivetLexicon;

// One tag-summary export from inputs taken at its start: the tags cleaned, the notes read and
// the inventory built on the pool, the overview asked of the engine the user chose, the
// document written atomically into "summaries" under a free name on the pool.
//
// The overview: under the local engine it comes from that engine, and when that fails the
// document is the local inventory alone; nothing is sent to the cloud then, whatever its
// settings. Otherwise it comes from the cloud model when its settings are complete, and a
// failing call puts the "export.modelFailed" notice in its place.
namespace SummaryExportRun {

struct Inputs {
    QStringList tags;
    QList<VaultFile> files;
    QString root;
    AppLanguage language = AppLanguage::en;
    LLMSettings settings;
    AIEngineType engine = AIEngineType::cloud;
    std::shared_ptr<const PlivetLexicon> lexicon;
};

// The written summary, or why none was written (in the inputs' language).
struct Outcome {
    std::optional<SummaryExportResult> result;
    QString error;
};

QCoro::Task<Outcome> run(Inputs inputs);

}  // namespace SummaryExportRun
