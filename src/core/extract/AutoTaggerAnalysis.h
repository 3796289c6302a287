#pragma once

#include "l10n/AppLanguage.h"
#include "platform/VisionRequests.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace AutoTagger {

// The result of analysing one stored file.
struct Analysis {
    QStringList tags;                     // best first, normalised, capped by the weight snapshot
    QString extractedText;                // the file's text, possibly empty
    std::optional<QString> languageCode;  // language of that text ("en", "zh-Hans" …)
    QStringList pendingVisionTerms;       // English image labels still without a translation

    bool operator==(const Analysis&) const = default;
};

// Turns a stored file into automatic tags, an excerpt and its language. Synchronous and slow
// (recognition, extraction): run it off the main thread. Never fails; an unreadable file gives an
// empty or name-based result.
Analysis analyze(const QString& path);
// The same with the interface language and the recognition layer named (tests use their own).
Analysis analyze(const QString& path, AppLanguage lang, const VisionRequests& vision);

}  // namespace AutoTagger
