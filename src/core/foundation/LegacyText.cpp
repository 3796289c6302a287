#include "foundation/LegacyText.h"

#include "foundation/TextDecoding.h"

#include <unicode/uchar.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace LegacyText {

namespace {

#include "foundation/LegacyTextCharacters.inc"

// The accented letters of the languages each Latin code page serves, lower-case, with the codes
// ICU's detector names them by. A text in its own code page keeps to the letters of one language;
// read in the other, its accents scatter.
struct Language {
    const char* codes;  // space-separated
    std::u16string_view letters;
};
constexpr Language kWesternLanguages[] = {
    {"fr", u"àâæçéèêëîïôœùûüÿ"},  {"es", u"áéíóúñü"}, {"pt", u"áâãàçéêíóôõú"}, {"de", u"äöüß"},
    {"it", u"àèéìòóù"},           {"nl", u"éèëïöü"},  {"sv da no fi", u"åäöæøé"},
};
constexpr Language kCentralLanguages[] = {
    {"cs", u"áčďéěíňóřšťúůýž"}, {"sk", u"áäčďéíĺľňóôŕšťúýž"}, {"pl", u"ąćęłńóśźż"}, {"hu", u"áéíóöőúüű"},
    {"ro", u"ăâîşţ"},           {"hr sl", u"čćđšž"},           {"de", u"äöüß"},
};
// The fifteen most frequent Russian letters.
constexpr char16_t kFrequentCyrillic[] = u"оеаинтсрвлкмдпуОЕАИНТСРВЛКМДПУ";
// Kana Japanese hardly uses any more: archaic, iteration marks, small ke and ka, vu forms.
constexpr char16_t kRareKana[] = u"ゐゑゔゕゖゝゞヰヱヴヵヶヷヸヹヺヽヾ";
// Punctuation East Asian text is full of.
constexpr char16_t kCjkMarks[] = u"、。，．・：；？！「」『』（）【】〈〉《》〜～\u3000";
// Typographic marks that stand in ordinary Latin and Cyrillic text.
constexpr char16_t kTypography[] = u"\u00A0«»‘’‚“”„–—…•€£¥¢©®™°§¶·±¿¡×÷½¼¾²³¹µ‰†‡‹›";
// Marks that may stand between two letters of one word.
constexpr char16_t kInWordMarks[] = u"’ʼ‐‑·\u00AD";

constexpr qsizetype kScoredLength = 32768;

bool inList(std::u16string_view list, char32_t c) { return c < 0x10000 && list.find(static_cast<char16_t>(c)) != list.npos; }

using CharSet = std::bitset<0x10000>;

CharSet setOf(std::u16string_view chars)
{
    CharSet set;
    for (const char16_t c : chars) set.set(c);
    return set;
}

struct Tiers {
    CharSet common;
    CharSet known;
};

const Tiers* tiersOf(Script script)
{
    static const Tiers simplified{setOf(kSimplifiedHanCommon), setOf(kSimplifiedHanKnown)};
    static const Tiers traditional{setOf(kTraditionalHanCommon), setOf(kTraditionalHanKnown)};
    static const Tiers japanese{setOf(kJapaneseKanjiCommon), setOf(kJapaneseKanjiKnown)};
    static const Tiers korean{setOf(kHangulCommon), setOf(kHangulKnown)};
    switch (script) {
    case Script::simplifiedChinese: return &simplified;
    case Script::traditionalChinese: return &traditional;
    case Script::japanese: return &japanese;
    case Script::korean: return &korean;
    default: return nullptr;
    }
}

// 2 for the most used characters of the script's writing, 1 for the next most used, 0 else.
int tier(Script script, char32_t c)
{
    const Tiers* tiers = tiersOf(script);
    if (!tiers || c >= 0x10000) return 0;
    return tiers->common.test(c) ? 2 : tiers->known.test(c) ? 1 : 0;
}

bool isEastAsian(Script script)
{
    return script == Script::japanese || script == Script::simplifiedChinese || script == Script::traditionalChinese ||
           script == Script::korean;
}

enum class Kind { plain, control, invalid, kana, halfKana, han, hangul, jamo, cjkMark, letter, symbol };

Kind kindOf(char32_t c)
{
    if (c < 0x80) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || c == 0x7F) return Kind::control;
        return u_isalpha(static_cast<UChar32>(c)) ? Kind::letter : Kind::plain;
    }
    if (c <= 0x9F) return Kind::control;
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    if (c == 0xFFFD || type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE) return Kind::invalid;
    if (c == 0x30FB || (c >= 0xFF61 && c <= 0xFF65)) return Kind::cjkMark;
    if ((c >= 0x3041 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return Kind::kana;
    if (c >= 0xFF66 && c <= 0xFF9F) return Kind::halfKana;
    if (c >= 0xAC00 && c <= 0xD7A3) return Kind::hangul;
    if (c >= 0x3131 && c <= 0x318E) return Kind::jamo;
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_IDEOGRAPHIC)) return Kind::han;
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFEE)) return Kind::cjkMark;
    if (u_isalpha(static_cast<UChar32>(c))) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
        if (code == USCRIPT_LATIN || code == USCRIPT_CYRILLIC || code == USCRIPT_GREEK) return Kind::letter;
    }
    return Kind::symbol;
}

UScriptCode scriptOf(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status);
}

bool isRussianLetter(char32_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }

// The score of one word (a run of Latin, Cyrillic and Greek letters) read in a code page of single
// bytes for `script`; the accented Latin letters of plain words are added to `accents`, lower-case,
// for the language they fit.
int wordScore(const char32_t* word, qsizetype length, Script script, std::u16string& accents)
{
    int score = 0;
    qsizetype ascii = 0;
    for (qsizetype i = 0; i < length; ++i) ascii += word[i] < 0x80;
    // A Latin word of mostly accented letters, or of nothing else, is what East Asian or Cyrillic
    // bytes look like in a Latin code page; real words carry an accent here and there.
    const bool mostlyAccented = (length >= 6 && length - ascii > ascii) || (length >= 2 && ascii == 0);
    // The same accented letter as a capital at one end and a small one at the other ("Ťapť"):
    // quotation marks read as letters.
    const auto lower = [](char32_t c) { return u_tolower(static_cast<UChar32>(c)); };
    if (length >= 3 && word[0] >= 0x80 && word[0] != word[length - 1] && lower(word[0]) == lower(word[length - 1])) score -= 6;
    for (qsizetype i = 0; i < length; ++i) {
        const char32_t c = word[i];
        if (i > 0) {
            const char32_t before = word[i - 1];
            if (scriptOf(before) != scriptOf(c)) score -= 4;
            const bool accent = before >= 0x80 || c >= 0x80;
            if (accent && u_islower(static_cast<UChar32>(before)) && u_isupper(static_cast<UChar32>(c))) score -= 3;
            // Capitals running into small letters ("ĘĐí"): neither a capitalised word nor one in
            // capitals.
            if (accent && i + 1 < length && u_isupper(static_cast<UChar32>(before)) && u_isupper(static_cast<UChar32>(c)) &&
                u_islower(static_cast<UChar32>(word[i + 1])))
                score -= 2;
        }
        if (c < 0x80) continue;
        const UScriptCode code = scriptOf(c);
        if (code == USCRIPT_LATIN && (script == Script::western || script == Script::centralEuropean)) {
            // Of the words of one accented letter only French "à" and Portuguese "à" and "é" are
            // common; any other is a mark read as a letter.
            const bool strayLetter = length == 1 && !(script == Script::western && inList(u"àéÀÉ", c));
            if (mostlyAccented || strayLetter) score -= 1;
            else accents.push_back(static_cast<char16_t>(u_tolower(static_cast<UChar32>(c))));
        } else if (code == USCRIPT_CYRILLIC && script == Script::cyrillic) {
            score += inList(kFrequentCyrillic, c) ? 1 : isRussianLetter(c) ? 0 : -1;
        } else {
            score -= 3;
        }
    }
    return score;
}

std::span<const Language> languagesOf(Script script)
{
    if (script == Script::western) return kWesternLanguages;
    if (script == Script::centralEuropean) return kCentralLanguages;
    return {};
}

qsizetype lettersOf(const Language& language, const std::u16string& accents)
{
    return std::count_if(accents.begin(), accents.end(), [&](char16_t c) { return language.letters.find(c) != language.letters.npos; });
}

// How many of the accents the best fitting language of the script's code page has.
qsizetype languageFit(const std::u16string& accents, Script script)
{
    qsizetype best = 0;
    for (const Language& language : languagesOf(script)) best = std::max(best, lettersOf(language, accents));
    return best;
}

bool isEastAsianLetter(Kind kind)
{
    return kind == Kind::han || kind == Kind::kana || kind == Kind::halfKana || kind == Kind::hangul || kind == Kind::jamo;
}

int characterScore(Kind kind, char32_t c, Script script)
{
    const bool eastAsian = isEastAsian(script);
    switch (kind) {
    case Kind::plain: return 0;
    case Kind::control:
    case Kind::invalid: return -8;
    case Kind::kana: return script == Script::japanese ? (inList(kRareKana, c) ? 1 : 4) : -4;
    case Kind::halfKana: return script == Script::japanese ? -1 : -4;
    case Kind::han: {
        if (!eastAsian) return -4;
        if (script == Script::korean) return -1;
        static constexpr int byTier[] = {-1, 1, 3};
        return byTier[tier(script, c)];
    }
    case Kind::hangul: {
        if (script != Script::korean) return -4;
        static constexpr int byTier[] = {-1, 1, 4};
        return byTier[tier(script, c)];
    }
    case Kind::jamo: return script == Script::korean ? -2 : -4;
    case Kind::cjkMark: return eastAsian ? (inList(kCjkMarks, c) ? 1 : 0) : -2;
    case Kind::letter: return c >= 0x80 && eastAsian ? -3 : 0;  // single-byte scripts: by word
    case Kind::symbol: return inList(kTypography, c) ? 0 : -2;
    }
    return 0;
}

struct Judgement {
    int score = 0;
    std::u16string accents;  // the accented Latin letters of plain words, lower-case
};

// A closing mark within the next 200 characters.
bool closedAfter(const std::vector<char32_t>& cs, qsizetype i, char32_t close)
{
    const auto from = cs.begin() + i + 1;
    const auto to = from + std::min<qsizetype>(static_cast<qsizetype>(cs.size()) - i - 1, 200);
    return std::find(from, to, close) != to;
}

Judgement judge(QStringView text, Script script)
{
    std::vector<char32_t> cs;
    cs.reserve(static_cast<std::size_t>(std::min(text.size(), kScoredLength)));
    for (qsizetype i = 0; i < text.size() && i < kScoredLength; ++i) {
        const QChar u = text[i];
        if (u.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cs.push_back(QChar::surrogateToUcs4(u, text[i + 1]));
            ++i;
        } else {
            cs.push_back(u.unicode());
        }
    }
    const qsizetype n = static_cast<qsizetype>(cs.size());
    std::vector<Kind> kinds(cs.size());
    for (qsizetype i = 0; i < n; ++i) kinds[i] = kindOf(cs[i]);
    const auto kindAt = [&](qsizetype i) { return i >= 0 && i < n ? kinds[i] : Kind::plain; };
    const bool eastAsian = isEastAsian(script);

    Judgement result;
    int& score = result.score;
    for (qsizetype i = 0; i < n; ++i) {
        const Kind kind = kinds[i];
        score += characterScore(kind, cs[i], script);
        // Paired marks of Western typography, which other code pages read as letters: Spanish
        // questions and exclamations, and angle quotes.
        if (script == Script::western) {
            const char32_t c = cs[i];
            if ((c == u'¿' && closedAfter(cs, i, u'?')) || (c == u'¡' && closedAfter(cs, i, u'!')) ||
                (c == u'«' && closedAfter(cs, i, u'»')) || (c == u'»' && closedAfter(cs, i, u'«')))
                score += 3;
        }
        // The same angle quotes read in ISO 8859-2: a "Ť" that opens a word and a "ť" that closes
        // a later one.
        if (script == Script::centralEuropean && cs[i] == u'Ť' && kindAt(i - 1) != Kind::letter) {
            for (qsizetype j = i + 1; j < n && j <= i + 200; ++j) {
                if (cs[j] == u'ť' && kindAt(j + 1) != Kind::letter) {
                    score -= 3;
                    break;
                }
            }
        }
        const bool betweenLetters = kindAt(i - 1) == Kind::letter && kindAt(i + 1) == Kind::letter;
        // A symbol inside a word: what single-byte readings of other code pages are full of.
        if (kind == Kind::symbol && betweenLetters && !inList(kInWordMarks, cs[i])) score -= 4;
        // Korean puts a space between words; Chinese and Japanese run their characters on.
        if (eastAsian && cs[i] == u' ' && isEastAsianLetter(kindAt(i - 1)) && isEastAsianLetter(kindAt(i + 1)))
            score += script == Script::korean ? 1 : -2;
        // One Han character, kana or syllable alone against a Latin letter is a misread accent.
        if (eastAsian && isEastAsianLetter(kind) && !isEastAsianLetter(kindAt(i - 1)) && !isEastAsianLetter(kindAt(i + 1)) &&
            (kindAt(i - 1) == Kind::letter || kindAt(i + 1) == Kind::letter))
            score -= 4;
    }
    if (!eastAsian) {
        for (qsizetype i = 0; i < n;) {
            if (kinds[i] != Kind::letter) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && kinds[end] == Kind::letter) ++end;
            score += wordScore(cs.data() + i, end - i, script, result.accents);
            i = end;
        }
        score += 2 * static_cast<int>(languageFit(result.accents, script));
    }
    return result;
}

}  // namespace

int plausibility(QStringView text, Script script) { return judge(text, script).score; }

namespace {

struct CodePage {
    const char* name;  // the ICU converter; empty for the Western reading
    Script script;
    std::array<const char*, 2> detectorNames;  // what ICU's detector calls it
};

// In the order that settles a tie the detector leaves open.
const std::array<CodePage, 10> kCodePages{{
    {"gb18030", Script::simplifiedChinese, {"GB18030", nullptr}},
    {"GBK", Script::simplifiedChinese, {"GB18030", nullptr}},
    {"Big5", Script::traditionalChinese, {"Big5", nullptr}},
    {"Shift_JIS", Script::japanese, {"Shift_JIS", nullptr}},
    {"EUC-JP", Script::japanese, {"EUC-JP", nullptr}},
    {"EUC-KR", Script::korean, {"EUC-KR", nullptr}},
    {"", Script::western, {"ISO-8859-1", "windows-1252"}},
    {"ISO-8859-2", Script::centralEuropean, {"ISO-8859-2", "windows-1250"}},
    {"ISO-8859-5", Script::cyrillic, {"ISO-8859-5", nullptr}},
    {"KOI8-R", Script::cyrillic, {"KOI8-R", nullptr}},
}};

// ISO 8859-1 when the bytes hold none of 80-9F (the C1 controls, which real Latin-1 text never
// uses); else Windows-1252, whose punctuation and euro sign they are; else, for the five bytes
// Windows-1252 leaves unassigned, Mac Roman.
std::optional<QString> western(const QByteArray& bytes)
{
    bool high = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) return TextDecoding::charset(bytes, "macintosh");
        high = high || (b >= 0x80 && b <= 0x9F);
    }
    return high ? TextDecoding::charset(bytes, "windows-1252") : QString::fromLatin1(bytes);
}

std::optional<QString> strict(const QByteArray& bytes, const CodePage& page, bool cut)
{
    if (!*page.name) return western(bytes);
    if (auto text = TextDecoding::charset(bytes, page.name)) return text;
    // A character of up to four bytes may have been split by the cut.
    for (qsizetype drop = 1; cut && drop <= 3 && drop < bytes.size(); ++drop)
        if (auto text = TextDecoding::charset(bytes.first(bytes.size() - drop), page.name)) return text;
    return std::nullopt;
}

struct DetectorMatch {
    std::string name;
    std::string language;
    int confidence;
};

// What ICU's statistical detector makes of the bytes, most confident first.
std::vector<DetectorMatch> detectorMatches(const QByteArray& bytes)
{
    std::vector<DetectorMatch> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status)) return out;
    // The detector's statistics settle well within the first 64 KiB.
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(std::min<qsizetype>(bytes.size(), 65536)), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status) || !matches) return out;
    for (int32_t m = 0; m < found; ++m) {
        UErrorCode s = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[m], &s);
        const char* language = ucsdet_getLanguage(matches[m], &s);
        const int32_t confidence = ucsdet_getConfidence(matches[m], &s);
        if (U_SUCCESS(s) && name) out.push_back({name, language ? language : "", confidence});
    }
    return out;
}

// Whether the detector's language for a Latin reading is one its accents belong to: the detector
// names a code page by letter statistics alone, and a French text can look Romanian to it.
bool fitsLanguage(const std::string& code, const std::u16string& accents, Script script)
{
    for (const Language& language : languagesOf(script)) {
        const std::string_view codes = language.codes;
        for (std::size_t at = 0; at < codes.size();) {
            const std::size_t end = std::min(codes.find(' ', at), codes.size());
            if (codes.substr(at, end - at) == code) return 4 * lettersOf(language, accents) >= 3 * qsizetype(accents.size());
            at = end + 1;
        }
    }
    return true;  // a language without a table of its own
}

}  // namespace

std::optional<QString> decode(const QByteArray& bytes, bool cut)
{
    struct Reading {
        std::size_t page;
        QString text;
        Judgement judgement;
    };
    std::vector<Reading> readings;
    for (std::size_t p = 0; p < kCodePages.size(); ++p) {
        if (auto text = strict(bytes, kCodePages[p], cut)) {
            Judgement judgement = judge(*text, kCodePages[p].script);
            readings.push_back({p, std::move(*text), std::move(judgement)});
        }
    }
    if (readings.empty()) return std::nullopt;
    int best = readings.front().judgement.score;
    for (const Reading& r : readings) best = std::max(best, r.judgement.score);
    std::vector<const Reading*> tied;
    for (const Reading& r : readings)
        if (r.judgement.score == best) tied.push_back(&r);
    const bool sameText = std::all_of(tied.begin(), tied.end(), [&](const Reading* r) { return r->text == tied.front()->text; });
    if (tied.size() == 1 || sameText) return tied.front()->text;

    // A tie: the reading the detector is most confident of, in the list's order among equals.
    const std::vector<DetectorMatch> matches = detectorMatches(bytes);
    const auto confidence = [&](const Reading& r) {
        const CodePage& page = kCodePages[r.page];
        int most = -1;
        for (const DetectorMatch& m : matches) {
            const bool named = std::any_of(page.detectorNames.begin(), page.detectorNames.end(),
                                           [&](const char* alias) { return alias && m.name == alias; });
            if (named && fitsLanguage(m.language, r.judgement.accents, page.script)) most = std::max(most, m.confidence);
        }
        return most;
    };
    const Reading* chosen = tied.front();
    int chosenConfidence = confidence(*chosen);
    for (const Reading* r : tied) {
        const int c = confidence(*r);
        if (c > chosenConfidence) {
            chosen = r;
            chosenConfidence = c;
        }
    }
    return chosen->text;
}

}  // namespace LegacyText
