/*
 * Turns an image into labels, recognised text and a list of English labels still to be translated.
 * The path overload decodes the file and hands the bitmap to the other one, which asks four
 * independent questions and builds the result in a fixed order: classifications, person, animals,
 * text. Identifiers are cleaned by englishLabel and then sorted by resolve into labels or pending
 * terms. Duplicates stay, so two animals with one identifier are entered twice.
 */
#include "tagging/AutoTaggerVisionTags.h"

#include "foundation/Text.h"
#include "tagging/AutoTaggerImage.h"
#include "tagging/VisionLabelLexicon.h"

#include <exception>

namespace AutoTagger {

namespace {

constexpr double kMinConfidence = 0.12;
constexpr int kMaxClassifications = 10;
constexpr int kMaxAnimals = 3;

// A recognition question that fails contributes nothing; the others still run.
template <class Fn>
auto answered(Fn&& question) -> decltype(question())
{
    try {
        return question();
    } catch (const std::exception&) {
        // The empty value follows the question's type: zero for the face count, an empty list for
        // the lines.
        return {};
    }
}

QString builtInOr(const QString& label, AppLanguage lang, const QString& fallback)
{
    return VisionLabelLexicon::translate(label, lang).value_or(fallback);
}

// Adds the label in the interface language, or queues it as pending when only a model could
// translate it and has not yet.
void resolve(const QString& identifier, AppLanguage lang, VisionTags& out)
{
    const auto english = englishLabel(identifier);
    if (!english) return;
    // Asked before the English case below, so a built-in entry can replace the raw label for
    // English too.
    if (auto builtIn = VisionLabelLexicon::translate(*english, lang)) {
        out.labels.append(*builtIn);
        return;
    }
    if (lang == AppLanguage::en) {
        out.labels.append(*english);
        return;
    }
    if (auto stored = VisionLabelLexicon::storedTranslation(*english, lang)) out.labels.append(*stored);
    else out.pendingTerms.append(*english);
}

bool hasLetter(const QString& s)
{
    for (char32_t c : s.toUcs4())
        if (QChar::isLetter(c)) return true;
    return false;
}

}  // namespace

std::optional<QString> englishLabel(const QString& identifier)
{
    const QStringList pieces = identifier.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // "mug,coffee_cup" gives "coffee cup". An identifier of commas alone has no pieces, is taken
    // whole and then fails the letter test.
    QString label = pieces.isEmpty() ? identifier : Text::trimmedWhitespace(pieces.last());
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    const qsizetype length = Text::graphemeCount(label);
    if (length < 2 || length > 24 || !hasLetter(label)) return std::nullopt;
    return label;
}

VisionTags tagsFromVision(const QImage& image, AppLanguage lang, const VisionRequests& vision)
{
    VisionTags out;
    if (image.isNull()) return out;

    const auto classifications = answered([&] { return vision.classify(image); });
    const int faces = answered([&] { return vision.countFaces(image); });
    const QStringList lines = answered([&] { return vision.recognizeText(image); });
    const auto animals = answered([&] { return vision.recognizeAnimals(image); });

    int kept = 0;
    for (const auto& observation : classifications) {
        if (kept >= kMaxClassifications) break;
        // The negated comparison also skips a NaN confidence. An observation that passes uses one
        // of the ten places even when resolve finds no usable label in it.
        if (!(observation.confidence >= kMinConfidence)) continue;
        ++kept;
        resolve(observation.identifier, lang, out);
    }

    if (faces > 0) out.labels.append(builtInOr(QStringLiteral("person"), lang, QStringLiteral("Person")));

    QStringList animalIds;
    for (const auto& animal : animals)
        if (!animal.labels.isEmpty()) animalIds.append(animal.labels.first());
    // Animals without labels were left out above and take none of the three places. An identifier
    // that englishLabel refuses still adds the general animal label.
    for (const QString& id : animalIds.mid(0, kMaxAnimals)) {
        if (englishLabel(id)) resolve(id, lang, out);
        else out.labels.append(builtInOr(QStringLiteral("animal"), lang, QStringLiteral("Animal")));
    }

    out.text = lines.join(QLatin1Char('\n'));
    return out;
}

VisionTags tagsFromVision(const QString& path, AppLanguage lang, const VisionRequests& vision)
{
    const std::optional<QImage> image = cgImage(path);
    if (!image) return {};
    return tagsFromVision(*image, lang, vision);
}

}  // namespace AutoTagger
