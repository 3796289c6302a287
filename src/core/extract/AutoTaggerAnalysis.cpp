/*
 * Derives tags, text and language from one stored file. analyze() sends images to recognition plus
 * EXIF and everything else to the document extractor. Both paths gather candidates of different
 * origin into one list and let ranked() choose among them, each with its own fallback when nothing
 * is chosen. No state is kept here between calls.
 */
#include "extract/AutoTaggerAnalysis.h"

#include "extract/DocumentExtractor.h"
#include "extract/EXIFManager.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "platform/ContentType.h"
#include "tagging/AutoTagger.h"
#include "tagging/AutoTaggerText.h"
#include "tagging/AutoTaggerVisionTags.h"
#include "tagging/Tag.h"
#include "tagging/VisionLabelLexicon.h"

namespace AutoTagger {

namespace {

// Image labels, headings and keywords count as if seen this often.
constexpr int kFixedCount = 3;
constexpr qsizetype kMinHeading = 2;
// Both bounds are inclusive and count grapheme clusters: a heading of 12 passes, one of 13 does
// not.
constexpr qsizetype kMaxHeading = 12;

Analysis imageAnalysis(const QString& path, AppLanguage lang, const VisionRequests& vision)
{
    const EXIFInfo exif = EXIFManager::read(path);
    const VisionTags seen = tagsFromVision(path, lang, vision);

    QList<TagCandidate> list;
    // Labels, recognised text and EXIF keywords compete in one ranking. Labels and keywords carry
    // a fixed count because each is named once, whereas the text's candidates bring their own.
    for (const QString& label : seen.labels) list.append({label, TagCategory::concept_, kFixedCount});
    list.append(candidates(seen.text));
    for (const QString& keyword : exif.keywords) list.append({keyword, TagCategory::manual, kFixedCount});

    Analysis out;
    out.tags = ranked(list);
    // A classifier that ran and named nothing still saw a picture, most likely of people; where
    // nothing classifies, an empty result says nothing about the picture.
    if (out.tags.isEmpty() && seen.pendingTerms.isEmpty() && vision.canClassify())
        out.tags = {VisionLabelLexicon::translate(QStringLiteral("person"), lang).value_or(QStringLiteral("Person"))};
    out.extractedText = Text::trimmedWhitespaceAndNewlines(seen.text);
    out.languageCode = Tag::detectLanguage(seen.text);
    // Terms still waiting for a translation are handed on to the caller. They also block the
    // fallback above, since they show that the classifier did name something.
    out.pendingVisionTerms = seen.pendingTerms;
    return out;
}

bool isHeadingCandidate(const QString& heading)
{
    const qsizetype length = Text::graphemeCount(heading);
    if (length < kMinHeading || length > kMaxHeading) return false;
    if (isRejected(heading)) return false;
    // The lookup uses the lower-cased heading, so capitals do not let a stop word through.
    if (stopwords().contains(Text::lowercased(heading))) return false;
    if (containsCjkJunkParticle(heading)) return false;
    return !isGenericSheetName(heading);
}

Analysis documentAnalysis(const QString& path)
{
    const DocumentExtractor::Result extracted = DocumentExtractor::extract(path);

    QList<TagCandidate> list;
    for (const QString& raw : extracted.headings) {
        // Trimmed before the check, so surrounding blanks do not count towards the length and the
        // tag itself carries none.
        const QString heading = Text::trimmedWhitespaceAndNewlines(raw);
        if (isHeadingCandidate(heading)) list.append({heading, TagCategory::concept_, kFixedCount});
    }
    list.append(candidates(extracted.text));

    Analysis out;
    // A spreadsheet gets at most one tag; for other documents no limit is passed and ranked()
    // applies its own.
    out.tags = ranked(list, isSpreadsheetFile(path) ? std::optional<int>(1) : std::nullopt);
    // When neither headings nor text yield a tag, the file name's stem goes through the same
    // candidate step and may give one.
    if (out.tags.isEmpty()) out.tags = ranked(candidates(fallbackNameStem(path)), 1);
    out.extractedText = extracted.text;
    out.languageCode = Tag::detectLanguage(extracted.text);
    return out;
}

}  // namespace

Analysis analyze(const QString& path)
{
    // The interface language is read at the time of the call, so a later change of language does
    // not affect an analysis already running.
    return analyze(path, LanguageStore::shared().language(), VisionRequests::system());
}

Analysis analyze(const QString& path, AppLanguage lang, const VisionRequests& vision)
{
    // Every kind test below, the extractor's included, asks the type of this one file.
    const ContentType::CacheScope sameFile;
    if (isImage(path)) return imageAnalysis(path, lang, vision);
    return documentAnalysis(path);
}

}  // namespace AutoTagger
