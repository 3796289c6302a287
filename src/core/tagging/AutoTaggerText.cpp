/*
 * Turns text into ranked tags and answers a few questions about lines, sheet names and file names.
 * candidates cuts the text to the configured length, gathers nouns and names for each likely
 * language, adds the script runs found by scriptTokens and merges everything through aggregated.
 * ranked then weighs those candidates, sorts them and lets uniqued make the final choice. Weights,
 * rules and limits come from the shared TagWeightBox, read anew on each call, so a changed setting
 * takes effect with the next one.
 */
#include "tagging/AutoTaggerText.h"

#include "foundation/IcuRegex.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "platform/ContentType.h"
#include "platform/LanguageRecognizer.h"
#include "tagging/AutoTagger.h"
#include "tagging/TagWeightBox.h"

#include <QHash>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace AutoTagger {

namespace {

// Counts matches found, including those the token filter then refuses, so it bounds the work per
// pattern and not the number of results.
constexpr int kMaxMatchesPerPattern = 300;
constexpr double kHypothesisMark = 0.12;
constexpr int kMaxHypotheses = 4;

bool hasDecimalDigit(const QString& s)
{
    for (char32_t c : s.toUcs4())
        if (QChar::isDigit(c)) return true;
    return false;
}

// `trimmed` is already trimmed of white space and line breaks.
bool isAcceptedToken(const QString& trimmed)
{
    const qsizetype length = Text::graphemeCount(trimmed);
    // The cheap length test comes first and keeps long strings away from the regular expressions
    // and the remembered answers of isRejected.
    if (length < 2 || length > 24) return false;
    if (isRejected(trimmed)) return false;
    if (stopwords().contains(Text::lowercased(trimmed))) return false;
    // Short mixtures with a digit are mostly codes: "mp3" is refused, "html5" with its five
    // characters passes.
    if (length < 5 && hasDecimalDigit(trimmed)) return false;
    return true;
}

// Other word classes give nullopt, which candidates takes as a sign to skip the token.
std::optional<TagCategory> nameCategory(WordTagger::Tag tag)
{
    switch (tag) {
    case WordTagger::Tag::personalName: return TagCategory::person;
    case WordTagger::Tag::placeName: return TagCategory::place;
    case WordTagger::Tag::organizationName: return TagCategory::organization;
    default: return std::nullopt;
    }
}

// The result borrows the string's buffer without copying, so the QString must outlive it and stay
// unchanged meanwhile.
icu::UnicodeString icuAlias(const QString& s)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

// The runs of one script the fragments are taken from: the characters of `script`, or those from
// `first` to `last` when a range is given, with `also`.
struct ScriptPattern {
    const char* source;
    // USCRIPT_INVALID_CODE marks a row that is recognised by its range alone.
    UScriptCode script;
    // Zero means unused. `also` exists for the long-vowel mark U+30FC, which Unicode assigns to
    // the Common script, so a test for Katakana would miss it.
    char32_t first = 0, last = 0, also = 0;
};

// Matching is greedy and does not overlap: eight Han characters in a row give a piece of six and
// one of two, while of seven the last is left out. Each row's script data must cover its
// expression, or the presence test would skip a pattern that could match. Latin must remain last,
// as kLatinPattern is derived from that position.
const ScriptPattern kScriptPatterns[] = {
    {"[\\u4E00-\\u9FFF]{2,6}", USCRIPT_INVALID_CODE, 0x4E00, 0x9FFF},
    {"[\\p{Hiragana}]{2,12}", USCRIPT_HIRAGANA},
    {"[\\p{Katakana}ー]{2,12}", USCRIPT_KATAKANA, 0, 0, 0x30FC},
    {"[\\p{Hangul}]{2,8}", USCRIPT_HANGUL},
    {"[\\p{Cyrillic}]{3,20}", USCRIPT_CYRILLIC},
    {"[\\p{Arabic}]{3,20}", USCRIPT_ARABIC},
    {"[\\p{Thai}]{3,20}", USCRIPT_THAI},
    {"[\\p{Latin}]{4,24}", USCRIPT_LATIN},
};
constexpr std::size_t kScriptPatternCount = std::size(kScriptPatterns);
constexpr std::size_t kLatinPattern = kScriptPatternCount - 1;

// Compiled once: every file's text is matched against them. A compiled pattern may be shared
// between threads; each call makes its own matchers. In the order of kScriptPatterns; a pattern
// that does not compile is null.
const std::vector<std::unique_ptr<icu::RegexPattern>>& scriptPatterns()
{
    static const auto patterns = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> compiled;
        for (const ScriptPattern& p : kScriptPatterns) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> pattern(
                icu::RegexPattern::compile(icuAlias(QString::fromUtf8(p.source)), 0, parseError, status));
            // A null entry holds the place of a failed pattern, so that indexes still agree with
            // kScriptPatterns.
            compiled.push_back(U_SUCCESS(status) ? std::move(pattern) : nullptr);
        }
        return compiled;
    }();
    return patterns;
}

// Which patterns can match at all: one of their characters is in the text. A pattern with none
// finds nothing, so it is not run.
// `ascii`: set when every character of the text is below U+0080.
std::array<bool, kScriptPatternCount> patternsWithCharacters(const QString& text, bool& ascii)
{
    std::array<bool, kScriptPatternCount> found{};
    ascii = false;
    if (!Shortcuts::on(Shortcuts::textPaths)) {
        // With the shortcut off every pattern counts as present and ascii stays false, which sends
        // all of them through ICU.
        found.fill(true);
        return found;
    }
    ascii = true;
    const QStringView view(text);
    for (qsizetype at = 0; at < view.size();) {
        char32_t c = view[at].unicode();
        if (c >= 0x80) ascii = false;
        if (c < 0x80) {
            // Below U+0080 the letters are Latin and nothing else is any of these scripts.
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) found[kLatinPattern] = true;
            ++at;
            continue;
        }
        // A valid pair is joined and consumed as one character; a lone surrogate is stepped over
        // singly, so the loop always advances.
        if (QChar::isHighSurrogate(c) && at + 1 < view.size() && view[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(view[at], view[at + 1]);
            at += 2;
        } else {
            ++at;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        for (std::size_t i = 0; i < kScriptPatternCount; ++i) {
            const ScriptPattern& p = kScriptPatterns[i];
            // The status test matters because a failed lookup yields USCRIPT_INVALID_CODE, which
            // would equal the script of the Han row. Marking a pattern needlessly costs one
            // fruitless run; missing one would lose its tokens.
            if ((U_SUCCESS(status) && script == p.script) || (p.last && c >= p.first && c <= p.last) || (p.also && c == p.also))
                found[i] = true;
        }
    }
    return found;
}

}  // namespace

// Results are grouped by pattern in table order, and within a pattern they follow the text.
// Repeats are kept, since aggregated counts them.
QStringList scriptTokens(const QString& text)
{
    QStringList kept;
    if (text.isEmpty()) return kept;
    const icu::UnicodeString input = icuAlias(text);
    bool ascii = false;
    const std::array<bool, kScriptPatternCount> present = patternsWithCharacters(text, ascii);
    const auto take = [&](qsizetype start, qsizetype end) {
        const QString match = text.mid(start, end - start);
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(match);
        if (isAcceptedToken(trimmed) && !containsCjkJunkParticle(trimmed)) kept.append(match);
    };
    for (std::size_t i = 0; i < kScriptPatternCount; ++i) {
        const std::unique_ptr<icu::RegexPattern>& pattern = scriptPatterns()[i];
        if (!pattern || !present[i]) continue;
        if (ascii && i == kLatinPattern) {
            // In ASCII the Latin letters are a-z and A-Z: the pattern takes the first 24 of each
            // run of them, then the next 24 of the rest while four or more are left.
            const QStringView view(text);
            const auto letter = [&](qsizetype at) {
                const char16_t c = view[at].unicode();
                return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            };
            int seen = 0;
            for (qsizetype at = 0; at < view.size() && seen < kMaxMatchesPerPattern;) {
                if (!letter(at)) {
                    ++at;
                    continue;
                }
                qsizetype end = at;
                while (end < view.size() && letter(end)) ++end;
                // A run of 50 letters gives 0-24 and 24-48, and the 2 left over end the loop.
                // Refused pieces count towards the cap just as refused matches do in the ICU loop
                // below, so both ways stop at the same place.
                for (qsizetype start = at; end - start >= 4 && seen < kMaxMatchesPerPattern; ++seen) {
                    const qsizetype stop = start + std::min<qsizetype>(24, end - start);
                    take(start, stop);
                    start = stop;
                }
                // Continues behind the whole run, passing over any remainder too short to match.
                at = end;
            }
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher) continue;
        // Matcher offsets count UTF-16 units, the same units QString uses, so they can be passed
        // to take directly.
        for (int seen = 0; seen < kMaxMatchesPerPattern && matcher->find(status) && U_SUCCESS(status); ++seen) {
            const int32_t start = matcher->start(status);
            const int32_t end = matcher->end(status);
            if (U_FAILURE(status)) break;
            take(start, end);
        }
    }
    return kept;
}

QList<TagCandidate> candidates(const QString& text, const WordTagger& tagger)
{
    const int limit = TagWeightBox::shared().read([](const TagWeightSnapshot& s) { return s.scanCharacterLimit; });
    // A limit below 1 leaves nothing to scan, and the blank test then ends the call with no
    // candidates. Cutting by graphemes avoids splitting a character.
    const QString prefix = limit < 1 ? QString() : Text::graphemePrefix(text, limit);
    if (Text::isBlank(prefix)) return {};

    // The dominant language first, then every further hypothesis above the mark; nothing
    // recognised leaves the language to the tagger.
    QList<std::optional<QString>> languages;
    if (auto dominant = LanguageRecognizer::dominantLanguage(prefix)) languages.append(*dominant);
    for (const auto& h : LanguageRecognizer::hypotheses(prefix, kMaxHypotheses)) {
        // The dominant language usually returns among the hypotheses; listing it twice would
        // tokenise the text twice and inflate its counts.
        if (h.probability >= kHypothesisMark && !languages.contains(std::optional<QString>(h.code)))
            languages.append(h.code);
    }
    if (languages.isEmpty()) languages.append(std::nullopt);

    // One pair is added per sighting, not per place in the text. A word standing once but found as
    // a noun, as a place name and as a Latin run enters three times, so aggregated gives it a
    // count of 3.
    QList<QPair<QString, TagCategory>> pairs;
    for (const auto& language : languages) {
        for (const auto& token : tagger.tokens(prefix, WordTagger::Scheme::lexicalClass, language)) {
            if (token.tag != WordTagger::Tag::noun) continue;
            const QString trimmed = Text::trimmedWhitespaceAndNewlines(token.text);
            if (isAcceptedToken(trimmed)) pairs.append({trimmed, TagCategory::concept_});
        }
        for (const auto& token : tagger.tokens(prefix, WordTagger::Scheme::nameType, language)) {
            const auto category = nameCategory(token.tag);
            if (!category) continue;
            const QString trimmed = Text::trimmedWhitespaceAndNewlines(token.text);
            if (isAcceptedToken(trimmed)) pairs.append({trimmed, *category});
        }
    }
    for (const QString& fragment : scriptTokens(prefix)) pairs.append({fragment, TagCategory::fragment});
    return aggregated(pairs);
}

bool isNounishLine(const QString& line, const WordTagger& tagger)
{
    if (containsCjkJunkParticle(line)) return false;
    const auto tokens = tagger.tokens(line, WordTagger::Scheme::lexicalClass);
    const auto nounish = std::count_if(tokens.cbegin(), tokens.cend(), [](const WordTagger::Token& t) {
        return t.tag == WordTagger::Tag::noun || WordTagger::isName(t.tag);
    });
    // An empty line is settled before the division. Two nounish tokens out of three fall short at
    // 0.67; three out of four pass.
    return !tokens.isEmpty() && static_cast<double>(nounish) / static_cast<double>(tokens.size()) >= 0.7;
}

// Merges pairs that differ only in case: "Paris" as concept_ and "paris" as place become one
// "Paris" with count 2, under whichever category weighs more. The first spelling stays, and on
// equal weights so does the first category.
QList<TagCandidate> aggregated(const QList<QPair<QString, TagCategory>>& pairs)
{
    const QMap<QString, double> weights =
        TagWeightBox::shared().read([](const TagWeightSnapshot& s) { return s.weights; });
    // Each category's weight looked up once, not for every repeated candidate.
    std::array<std::optional<double>, 16> known;
    const auto weightOf = [&](TagCategory category) {
        const auto slot = static_cast<std::size_t>(category);
        if (!Shortcuts::on(Shortcuts::textPaths) || slot >= known.size()) return TagCategories::effectiveWeight(category, weights);
        if (!known[slot]) known[slot] = TagCategories::effectiveWeight(category, weights);
        return *known[slot];
    };
    // Stores positions and not pointers, because appending to merged may move its elements.
    QHash<QString, qsizetype> index;
    QList<TagCandidate> merged;  // in order of first appearance, which keeps results repeatable
    for (const auto& [text, category] : pairs) {
        const QString key = Text::lowercased(text);
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, merged.size());
            merged.append({text, category, 1});
            continue;
        }
        TagCandidate& stored = merged[*it];
        ++stored.count;
        if (weightOf(category) > weightOf(stored.category)) stored.category = category;
    }
    return merged;
}

QStringList ranked(const QList<TagCandidate>& candidates, std::optional<int> minOccurrencesOverride)
{
    struct Settings {
        QMap<QString, double> weights;
        QList<TagWeightRule> rules;
        int minOccurrences;
        int maxTagsPerFile;
    };
    // Everything is copied in a single read, so weights, rules and limits belong to the same
    // snapshot even if settings change meanwhile.
    const Settings settings = TagWeightBox::shared().read([](const TagWeightSnapshot& s) {
        return Settings{s.weights, s.rules, s.minOccurrences, s.maxTagsPerFile};
    });
    // Raised to at least 1, so an override of 0 acts like 1.
    const int threshold = std::max(1, minOccurrencesOverride.value_or(settings.minOccurrences));

    // Rule words are prepared once; enabled rules only, blank words ignored.
    QList<QPair<QString, double>> rules;
    for (const TagWeightRule& rule : settings.rules) {
        if (!rule.isEnabled) continue;
        const QString word = Text::lowercased(Text::trimmedWhitespaceAndNewlines(rule.word));
        if (!word.isEmpty()) rules.append({word, rule.weight});
    }

    struct Scored {
        const TagCandidate* candidate;
        double score;
    };
    QList<Scored> survivors;
    for (const TagCandidate& c : candidates) {
        if (c.count < threshold) continue;
        const QString lower = Text::lowercased(c.text);
        double factor = 1.0;
        if (!lower.isEmpty()) {
            // Each matching rule multiplies the factor: "invoice" under the rules "invoice" 2 and
            // "voice" 1.5 gets 3. A weight of 0 therefore removes every tag containing its word.
            for (const auto& [word, weight] : rules)
                if (lower == word || lower.contains(word)) factor *= weight;
        }
        // Written as a negation so that NaN is dropped along with zero and negative values; the
        // score test below does the same, and the sort relies on comparable scores.
        if (!(factor > 0)) continue;
        // With factor 2, count 3 and category weight 1.5 the score is 9.
        const double score =
            factor * (static_cast<double>(c.count) * TagCategories::effectiveWeight(c.category, settings.weights));
        if (!(score > 0)) continue;
        // Points into the caller's list, which is neither changed nor released before the texts
        // are copied out.
        survivors.append({&c, score});
    }
    // Ties in score fall to the higher count, then to code point order, so the same candidates
    // rank alike whatever the locale.
    std::stable_sort(survivors.begin(), survivors.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.candidate->count != b.candidate->count) return a.candidate->count > b.candidate->count;
        return Text::compareCodePoints(a.candidate->text, b.candidate->text) < 0;
    });
    QStringList texts;
    texts.reserve(survivors.size());
    for (const Scored& s : survivors) texts.append(s.candidate->text);
    // The cap is applied inside uniqued, after its own refusals, so a rejected or repeated text
    // does not use up a place.
    return uniqued(texts, settings.maxTagsPerFile >= 1 ? std::optional<int>(settings.maxTagsPerFile) : std::nullopt);
}

// True for names that say nothing about the content: blank ones, and a default word with an
// optional number. "Sheet 12" and "工作表3" match; "Sheet A" does not, since only digits may follow.
bool isGenericSheetName(const QString& name)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(name);
    if (trimmed.isEmpty()) return true;
    static const IcuRegex generic(QStringLiteral(
        "^(?i)(sheet|worksheet|hoja|feuille|folha|tabelle|planilha|plan|лист|シート|시트|工作表)\\s*\\d*$"));
    return generic.contains(trimmed);
}

bool isSpreadsheetFile(const QString& path)
{
    static const QSet<QString> extensions{QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xlsb"),
                                          QStringLiteral("xls"),  QStringLiteral("csv"),  QStringLiteral("tsv"),
                                          QStringLiteral("ods"),  QStringLiteral("numbers")};
    if (extensions.contains(pathExtension(path))) return true;
    const auto type = ContentType::ofFile(path);
    if (!type) return false;
    // Reached only when the extension is not listed. Comma-separated text is compared by exact
    // identifier, apart from the spreadsheet conformance test.
    return type->conformsTo(ContentType::spreadsheet) || type->identifier() == ContentType::commaSeparatedText;
}

// Derives a readable name from the path alone: "/x/3fa85f64_Annual-Report_2023.pdf" gives "Annual
// Report 2023".
QString fallbackNameStem(const QString& path)
{
    QString trimmedPath = path;
    while (trimmedPath.size() > 1 && trimmedPath.endsWith(QLatin1Char('/'))) trimmedPath.chop(1);
    const QString name = trimmedPath.mid(trimmedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading or final dot does not start an extension, so ".profile" and "name." stay whole.
    QString stem = dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;

    const QStringList characters = Text::graphemes(stem);
    // Index 8 is the ninth grapheme, which has to be the underscore after eight hash digits; a
    // name of eight or fewer is left alone.
    if (characters.size() > 8 && characters[8] == QLatin1String("_")) {
        const bool hashPrefix = std::all_of(characters.cbegin(), characters.cbegin() + 8, [](const QString& c) {
            // A grapheme of several units, such as a letter with a combining accent, is no hex
            // digit.
            if (c.size() != 1) return false;
            const char16_t u = c.at(0).unicode();
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        });
        // Nothing remains when the name ends at the underscore, so "3fa85f64_.pdf" gives an empty
        // stem.
        if (hashPrefix) stem = characters.mid(9).join(QString());
    }
    // Must follow the hash test, which needs the underscore still in place.
    stem.replace(QLatin1Char('_'), QLatin1Char(' '));
    stem.replace(QLatin1Char('-'), QLatin1Char(' '));
    return stem;
}

}  // namespace AutoTagger
