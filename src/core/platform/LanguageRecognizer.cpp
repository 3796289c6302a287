/*
 * Finds the language of a text in two stages. Letters are first counted by script, and when
 * Hangul, kana and Han weigh enough against the rest, byScript answers without any statistics.
 * Otherwise CLD2 is run and its languages are translated by codeFor. dominantLanguage and
 * hypotheses share both stages through a per-thread record of the last text, so asking both about
 * one text can cost a single count and a single CLD2 run.
 */
#include "platform/LanguageRecognizer.h"

#include "foundation/Shortcuts.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>

namespace LanguageRecognizer {

namespace {

// Tallies of letters; digits, spaces and punctuation are in none of them, so all zero means there
// is nothing to judge.
struct ScriptCounts {
    int hangul = 0;
    int kana = 0;
    int han = 0;
    int other = 0;  // letters of every other script
    int cjk() const { return hangul + kana + han; }
};

ScriptCounts countScripts(const QString& text)
{
    ScriptCounts counts;
    // Code points rather than UTF-16 units, so an ideograph stored as a surrogate pair counts
    // once.
    for (char32_t c : text.toUcs4()) {
        // Unicode gives this mark the script Common, so without the special case it would be
        // counted under other.
        if (c == 0x30FC || c == 0xFF70) {  // the prolonged-sound mark belongs to kana words
            ++counts.kana;
            continue;
        }
        if (!u_isalpha(static_cast<UChar32>(c))) continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_FAILURE(status)) continue;
        switch (script) {
        case USCRIPT_HANGUL: ++counts.hangul; break;
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_KATAKANA_OR_HIRAGANA: ++counts.kana; break;
        case USCRIPT_HAN: ++counts.han; break;
        default: ++counts.other; break;
        }
    }
    return counts;
}

// The CJK language when the CJK scripts carry the text. One CJK character stands for roughly as
// much text as three Latin letters.
std::optional<QString> byScript(const QString& text, const ScriptCounts& n)
{
    // With 2 CJK characters, 6 Latin letters still leave the text to its CJK script (6 < 6 is
    // false), while 7 send it to CLD2.
    if (n.cjk() == 0 || n.cjk() * 3 < n.other) return std::nullopt;
    // Korean may carry up to two Han per Hangul: 5 Hangul with 10 Han pass, with 11 they do not.
    // The check above has excluded all-zero counts, which would pass here.
    if (n.hangul >= n.kana && n.hangul * 2 >= n.han) return QStringLiteral("ko");
    // Japanese writes its particles and endings in kana; Chinese rarely holds any.
    if (n.kana > 0 && n.kana * 10 >= n.han) return QStringLiteral("ja");
    // Reached when kana are absent or fewer than one to ten Han: 2 kana among 21 Han give 20 < 21,
    // so the text is taken as Chinese.
    return chineseScript(text);
}

std::unique_ptr<icu::Transliterator> makeTransliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    // The pointer is owned before the status is looked at, so nothing leaks on failure. The null
    // then returned counts as no changes in changedCharacters.
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) return nullptr;
    return t;
}

// Counts the characters a transform changes, position by position.
int changedCharacters(const std::u32string& han, icu::Transliterator* t)
{
    if (!t) return 0;
    icu::UnicodeString s = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(han.data()),
                                                          static_cast<int32_t>(han.size()));
    t->transliterate(s);
    // Sized to the exact number of code points. toUTF32 then has no room for a terminator, which
    // ICU reports as a warning and not as a failure.
    std::u32string out(static_cast<std::size_t>(s.countChar32()), U'\0');
    UErrorCode status = U_ZERO_ERROR;
    s.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
    if (U_FAILURE(status)) return 0;
    // With different lengths the positions no longer correspond, so the whole text counts as one
    // change.
    if (out.size() != han.size()) return out == han ? 0 : 1;
    int changed = 0;
    for (std::size_t i = 0; i < han.size(); ++i)
        if (out[i] != han[i]) ++changed;
    return changed;
}

// hypotheses adds up shares by the code returned here, so a renaming also decides which entries
// are merged.
QString codeFor(CLD2::Language lang)
{
    const QString code = QString::fromLatin1(CLD2::LanguageCode(lang));
    // CLD2 keeps a few retired or coarse codes.
    if (code == QLatin1String("zh")) return QStringLiteral("zh-Hans");
    if (code == QLatin1String("iw")) return QStringLiteral("he");
    if (code == QLatin1String("no")) return QStringLiteral("nb");
    if (code == QLatin1String("jw")) return QStringLiteral("jv");
    return code;
}

// percents[i] belongs to languages[i]. The defaults mean that nothing was found, which is also the
// answer for empty text.
struct Cld2Result {
    CLD2::Language dominant = CLD2::UNKNOWN_LANGUAGE;
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
};

Cld2Result runCld2(const QString& text)
{
    Cld2Result r;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return r;
    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;  // not to be trusted on short text; unused
    int validPrefix = 0;
    // The flag true marks the input as plain text, so CLD2 does not look for HTML markup. Best
    // effort makes it name a language even for short text with a low score.
    r.dominant = CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), static_cast<int>(utf8.size()), true, &hints,
                                                         CLD2::kCLDFlagBestEffort, r.languages, r.percents, scores,
                                                         nullptr, &textBytes, &reliable, &validPrefix);
    return r;
}

// CLD2 has two values for an unknown language; both must be filtered out before codeFor.
bool known(CLD2::Language lang) { return lang != CLD2::UNKNOWN_LANGUAGE && lang != CLD2::TG_UNKNOWN_LANGUAGE; }

// The tagger asks for the dominant language and the hypotheses of one text, and the analysis for
// the language of a prefix that is mostly that same text: each thread keeps what it found of the
// last text it was asked about.
struct LastText {
    QString text;
    ScriptCounts counts;
    // Filled on first need, so a text decided by its script never runs CLD2.
    std::optional<Cld2Result> cld2;
};

// The reference is to the thread's single record, which the next call with another text
// overwrites. With the shortcut off the record is refilled on every call and keeps no text.
LastText& lastText(const QString& text)
{
    thread_local LastText last;
    if (!Shortcuts::on(Shortcuts::textPaths) || last.text.size() != text.size() || last.text != text) {
        last.text = Shortcuts::on(Shortcuts::textPaths) ? text : QString();
        last.counts = countScripts(text);
        // Without the reset, the previous text's languages would be given for the new one.
        last.cld2.reset();
    }
    return last;
}

// last must come from lastText for this same text; that is not checked here.
const Cld2Result& cld2Of(LastText& last, const QString& text)
{
    if (!last.cld2) last.cld2 = runCld2(text);
    return *last.cld2;
}

}  // namespace

QString chineseScript(const QString& text)
{
    std::u32string han;
    for (char32_t c : text.toUcs4()) {
        UErrorCode status = U_ZERO_ERROR;
        // Only Han is kept, so changes a transform makes to other characters cannot count.
        if (uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status)) han.push_back(c);
    }
    // Transliterators keep per-use state: one pair per thread.
    thread_local std::unique_ptr<icu::Transliterator> toSimplified = makeTransliterator("Traditional-Simplified");
    thread_local std::unique_ptr<icu::Transliterator> toTraditional = makeTransliterator("Simplified-Traditional");
    // A character altered on the way to Simplified is a Traditional one, and the reverse. For 漢字
    // only 漢 changes, giving 1 against 0 and zh-Hant; 中文 changes in neither direction and falls to
    // zh-Hans.
    const int traditional = changedCharacters(han, toSimplified.get());
    const int simplified = changedCharacters(han, toTraditional.get());
    return traditional > 0 && traditional >= simplified ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
}

std::optional<QString> dominantLanguage(const QString& text)
{
    LastText& last = lastText(text);
    const ScriptCounts counts = last.counts;
    if (counts.cjk() + counts.other == 0) return std::nullopt;
    if (auto code = byScript(text, counts)) return code;
    const Cld2Result r = cld2Of(last, text);
    if (!known(r.dominant)) return std::nullopt;
    return codeFor(r.dominant);
}

QList<Hypothesis> hypotheses(const QString& text, int maxCount)
{
    QList<Hypothesis> out;
    if (maxCount < 1) return out;
    LastText& last = lastText(text);
    const ScriptCounts counts = last.counts;
    if (counts.cjk() + counts.other == 0) return out;
    if (auto code = byScript(text, counts)) {
        out.append({*code, 1.0});
        return out;
    }
    const Cld2Result r = cld2Of(last, text);
    for (int i = 0; i < 3 && out.size() < maxCount; ++i) {
        // Skipped slots do not use up maxCount. Shares become fractions, so 62 percent is 0.62.
        if (!known(r.languages[i]) || r.percents[i] <= 0) continue;
        const QString code = codeFor(r.languages[i]);
        bool merged = false;
        for (Hypothesis& h : out)
            if (h.code == code) {
                h.probability += r.percents[i] / 100.0;
                merged = true;
            }
        if (!merged) out.append({code, r.percents[i] / 100.0});
    }
    // Falls back on the summary language when no slot had a usable share.
    if (out.isEmpty() && known(r.dominant)) out.append({codeFor(r.dominant), 1.0});
    return out;
}

}  // namespace LanguageRecognizer
