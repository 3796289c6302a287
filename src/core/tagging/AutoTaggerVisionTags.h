#pragma once

#include "l10n/AppLanguage.h"
#include "platform/VisionRequests.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// Tags from what an image shows: recognition labels in the interface language, the text found in
// the picture, and the English labels that no translation covers yet. Stateless; any thread.
namespace AutoTagger {

struct VisionTags {
    QStringList labels;        // interface-language labels (English ones for English), in finding order
    QString text;              // recognised lines joined by "\n"
    QStringList pendingTerms;  // English labels still without a translation
    bool operator==(const VisionTags&) const = default;
};

// Decodes the image at reduced size and asks `vision` about it; an image that cannot be decoded
// gives nothing. Classification keeps observations of confidence 0.12 and above, the first ten of
// them; any number of faces adds one person label; at most three animals add labels.
VisionTags tagsFromVision(const QString& path, AppLanguage lang, const VisionRequests& vision = VisionRequests::system());
// The same for a bitmap already decoded.
VisionTags tagsFromVision(const QImage& image, AppLanguage lang, const VisionRequests& vision);

// A recognition identifier as a readable English label: the last ","-separated piece, trimmed,
// with "_" as blanks; nothing unless it has 2 to 24 characters and a letter.
std::optional<QString> englishLabel(const QString& identifier);

}  // namespace AutoTagger
