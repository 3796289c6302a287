#pragma once

#include "dreams/ChaosMatrix.h"
#include "dreams/DreamContext.h"
#include "dreams/DreamRecord.h"
#include "dreams/DreamSourceTag.h"
#include "dreams/DreamTrigger.h"
#include "foundation/PlivetError.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

// Dreams written by the local language model: whichever local runtime the settings select (the
// on-device model, the in-process model or the local server), never a cloud provider. Its caller
// replaces every failure by a template dream. Stateless; main thread.
namespace DreamLLMWeaver {

class DreamLLMError : public PlivetError {
public:
    enum class Kind { engineOffline, badOutput };
    explicit DreamLLMError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription(AppLanguage lang) const override;

private:
    Kind m_kind;
};

struct Sections {
    QString title;
    QString story;
    QString spark;
    bool operator==(const Sections&) const = default;
};

// The reply's TITLE:, STORY: and SPARK: sections (markers in any case, at a line's start; blank
// lines and lines before the first marker dropped). None without a story; a missing title is
// the story's first 24 characters, a missing spark its last 60.
std::optional<Sections> parseSections(const QString& reply);

// The fixed instruction sent with every dream.
QString systemPrompt();
// The request for the first three ingredients in the drawn style: the style labels in the
// interface language `ui`, the answer asked for in the native name of `lang`.
QString userPrompt(const QList<DreamSourceTag>& tags, const ChaosMatrix& matrix, AppLanguage lang, AppLanguage ui);

// A whole dream with source "llm": the selected runtime must be ready (engineOffline), at least
// three ingredients are needed and the reply must hold a story (badOutput); a failure of the
// model call passes unchanged. Title cut to 42 characters, spark to 120, no riddles.
QCoro::Task<DreamRecord> weave(QList<DreamSourceTag> tags, DreamTrigger trigger, AppLanguage lang, DreamContext context);

}  // namespace DreamLLMWeaver
