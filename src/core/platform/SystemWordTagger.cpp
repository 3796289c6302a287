/*
 * Splits a text into words and gives each one a word class or a name type, depending on the
 * scheme. The language is reduced to a base code, and Japanese goes to MeCab when that tagger is
 * available; other text is cut by an ICU word iterator into Word records. For name types,
 * nameTypes reads capitalisation and neighbouring words. For word classes, taggedClasses maps the
 * Apertium units onto the words, and lexicalClass steps in with word lists and suffixes where
 * there are none. Iterators, the last word list and the last recognised language are kept per
 * thread, so calls on different threads share only constant tables.
 */
#include "platform/SystemWordTagger.h"

#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "platform/ApertiumTagger.h"
#include "platform/LanguageRecognizer.h"
#include "platform/MecabTagger.h"

#include <QHash>
#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <initializer_list>
#include <memory>

namespace {

using Tag = WordTagger::Tag;

// Builds a lookup set from UTF-8 literals. A word listed twice is stored once, so repeats in the
// lists below are harmless.
QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* w : words) set.insert(QString::fromUtf8(w));
    return set;
}

// Closed-class words (articles, pronouns, prepositions, conjunctions, auxiliaries and the most
// frequent verbs and adverbs): never nouns, never names.
const QHash<QString, QSet<QString>>& functionWords()
{
    // Built on the first call and constant afterwards, so wordsOf can hand out references into it.
    // Keys are base codes without a region. Words are looked up by their lower-cased form, so an
    // entry with a capital would never match.
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("en"),
         setOf({"a", "an", "the", "this", "that", "these", "those", "some", "any", "each", "every", "all", "both",
                "no", "not", "i", "me", "my", "mine", "you", "your", "yours", "he", "him", "his", "she", "her", "hers",
                "it", "its", "we", "us", "our", "ours", "they", "them", "their", "theirs", "who", "whom", "whose",
                "which", "what", "where", "when", "why", "how", "of", "in", "on", "at", "by", "for", "with", "from",
                "to", "into", "onto", "over", "under", "about", "after", "before", "between", "through", "during",
                "without", "within", "against", "among", "and", "or", "but", "nor", "so", "yet", "if", "because",
                "although", "while", "than", "as", "is", "am", "are", "was", "were", "be", "been", "being", "have",
                "has", "had", "do", "does", "did", "will", "would", "shall", "should", "can", "could", "may",
                "might", "must", "get", "got", "make", "made", "take", "took", "go", "went", "come", "came", "see",
                "saw", "know", "knew", "say", "said", "very", "also", "just", "only", "then", "there", "here",
                "now", "more", "most", "much", "many", "such", "other", "same", "own", "up", "down", "out", "off",
                "again", "further", "once", "too", "even", "still", "new", "good", "first", "last"})},
        {QStringLiteral("de"),
         setOf({"der", "die", "das", "den", "dem", "des", "ein", "eine", "einer", "eines", "einem", "einen", "und",
                "oder", "aber", "doch", "denn", "weil", "dass", "wenn", "als", "wie", "ob", "ich", "du", "er", "sie",
                "es", "wir", "ihr", "mich", "dich", "sich", "uns", "euch", "mein", "dein", "sein", "unser", "euer",
                "in", "im", "an", "am", "auf", "aus", "bei", "mit", "nach", "von", "vom", "zu", "zum", "zur", "für",
                "über", "unter", "vor", "hinter", "neben", "zwischen", "durch", "gegen", "ohne", "um", "ist", "sind",
                "war", "waren", "bin", "bist", "hat", "haben", "hatte", "wird", "werden", "wurde", "kann", "können",
                "muss", "soll", "nicht", "auch", "noch", "schon", "nur", "sehr", "hier", "dort", "dann", "so"})},
        {QStringLiteral("fr"),
         setOf({"le", "la", "les", "l", "un", "une", "des", "du", "de", "d", "au", "aux", "ce", "cet", "cette",
                "ces", "et", "ou", "mais", "donc", "or", "ni", "car", "que", "qu", "qui", "quoi", "dont", "où",
                "je", "j", "tu", "il", "elle", "on", "nous", "vous", "ils", "elles", "me", "te", "se", "lui", "leur",
                "mon", "ma", "mes", "ton", "ta", "tes", "son", "sa", "ses", "notre", "votre", "nos", "vos", "à",
                "dans", "par", "pour", "sur", "sous", "avec", "sans", "chez", "entre", "vers", "est", "sont",
                "était", "être", "a", "ont", "avait", "avoir", "fait", "ne", "pas", "plus", "très", "aussi", "si",
                "comme", "tout", "tous", "toute", "toutes"})},
        {QStringLiteral("es"),
         setOf({"el", "la", "los", "las", "lo", "un", "una", "unos", "unas", "de", "del", "al", "y", "e", "o", "u",
                "pero", "sino", "que", "quien", "cual", "donde", "cuando", "como", "yo", "tú", "él", "ella",
                "nosotros", "vosotros", "ellos", "ellas", "me", "te", "se", "nos", "le", "les", "mi", "tu", "su",
                "sus", "nuestro", "en", "por", "para", "con", "sin", "sobre", "entre", "hasta", "desde", "es",
                "son", "era", "fue", "ser", "estar", "está", "están", "ha", "han", "haber", "hay", "no", "sí",
                "muy", "más", "también", "ya", "este", "esta", "estos", "estas", "ese", "esa"})},
        {QStringLiteral("pt"),
         setOf({"o", "a", "os", "as", "um", "uma", "uns", "umas", "de", "do", "da", "dos", "das", "no", "na",
                "nos", "nas", "ao", "aos", "e", "ou", "mas", "que", "quem", "qual", "onde", "quando", "como", "eu",
                "tu", "ele", "ela", "nós", "vós", "eles", "elas", "me", "te", "se", "lhe", "meu", "minha", "seu",
                "sua", "em", "por", "para", "com", "sem", "sobre", "entre", "até", "desde", "é", "são", "era",
                "foi", "ser", "estar", "está", "tem", "têm", "ter", "há", "não", "sim", "muito", "mais", "também",
                "já", "este", "esta", "isso", "isto", "esse", "essa"})},
        {QStringLiteral("it"),
         setOf({"il", "lo", "la", "i", "gli", "le", "un", "uno", "una", "di", "del", "della", "dei", "degli",
                "delle", "al", "alla", "ai", "nel", "nella", "e", "ed", "o", "ma", "che", "chi", "cui", "dove",
                "quando", "come", "io", "tu", "lui", "lei", "noi", "voi", "loro", "mi", "ti", "si", "ci", "vi",
                "mio", "tuo", "suo", "nostro", "in", "a", "da", "per", "con", "su", "tra", "fra", "è", "sono",
                "era", "essere", "ha", "hanno", "avere", "non", "sì", "molto", "più", "anche", "già", "questo",
                "questa", "quello", "quella"})},
        {QStringLiteral("nl"),
         setOf({"de", "het", "een", "en", "of", "maar", "dat", "die", "dit", "deze", "wie", "wat", "waar", "wanneer",
                "hoe", "ik", "jij", "je", "hij", "zij", "ze", "wij", "we", "jullie", "mijn", "jouw", "zijn", "haar",
                "ons", "onze", "in", "op", "aan", "bij", "met", "van", "voor", "naar", "uit", "over", "onder",
                "door", "is", "was", "waren", "ben", "bent", "heeft", "hebben", "had", "wordt", "worden", "niet",
                "ook", "nog", "al", "zeer", "heel"})},
        {QStringLiteral("ru"),
         setOf({"и", "в", "во", "не", "что", "он", "на", "я", "с", "со", "как", "а", "то", "все", "она", "так",
                "его", "но", "да", "ты", "к", "у", "же", "вы", "за", "бы", "по", "только", "ее", "её", "мне",
                "было", "вот", "от", "меня", "еще", "ещё", "нет", "о", "из", "ему", "теперь", "когда", "даже",
                "ну", "ли", "если", "уже", "или", "ни", "быть", "был", "него", "до", "вас", "нибудь", "опять",
                "уж", "вам", "ведь", "там", "потом", "себя", "ничего", "ей", "может", "они", "тут", "где", "есть",
                "надо", "ней", "для", "мы", "тебя", "их", "чем", "была", "сам", "чтоб", "без", "будто", "чего",
                "раз", "тоже", "себе", "под", "будет", "это", "этот", "эта", "эти", "при", "над", "про"})},
        {QStringLiteral("zh"),
         setOf({"我们", "你们", "他们", "她们", "它们", "自己", "这个", "那个", "这些", "那些", "这里", "那里", "什么",
                "怎么", "为什么", "因为", "所以", "但是", "可是", "而且", "或者", "如果", "虽然", "已经", "正在", "可以",
                "应该", "能够", "需要", "没有", "不是", "就是", "还是", "一个", "一些", "非常", "比较", "进行", "通过",
                "对于", "关于", "以及", "以后", "之后", "之前", "我們", "你們", "他們", "這個", "那個", "這些", "這裡",
                "為什麼", "因為", "所以", "但是", "如果", "雖然", "已經", "可以", "應該", "沒有", "一個", "關於", "進行"})},
    };
    return table;
}

// Frequent English verbs (base forms and irregular past forms), adjectives and adverbs that word
// shape alone would take for nouns. Words mostly used as nouns (report, plan, work …) are left out.
const QSet<QString>& englishVerbs()
{
    // Regular forms need no entry here: isEnglishVerb strips "s" and "es", and lexicalClass
    // catches "-ing" and "-ed" by suffix. Irregular pasts such as "brought" have no telling ending
    // and must be listed.
    static const QSet<QString> set = setOf(
        {"add", "agree", "allow", "appear", "apply", "ask", "avoid", "become", "became", "begin", "began", "begun",
         "believe", "bring", "brought", "build", "built", "buy", "bought", "call", "carry", "cause", "choose", "chose",
         "chosen", "claim", "consider", "contain", "continue", "create", "decide", "deliver", "depend", "describe",
         "determine", "develop", "discuss", "done", "drew", "drive", "drove", "ensure", "establish", "exist", "expect",
         "explain", "fail", "fall", "fell", "feel", "felt", "find", "found", "finish", "follow", "forget", "forgot",
         "give", "gave", "given", "gone", "grow", "grew", "grown", "happen", "hear", "heard", "help", "hold", "held",
         "hope", "identify", "imagine", "improve", "include", "increase", "indicate", "intend", "involve", "join",
         "keep", "kept", "known", "lead", "led", "learn", "leave", "left", "lose", "lost", "love", "maintain",
         "manage", "mean", "meant", "meet", "met", "mention", "miss", "move", "need", "notice", "obtain", "occur",
         "offer", "open", "pay", "paid", "perform", "prepare", "present", "prevent", "produce", "prove", "provide",
         "put", "raise", "reach", "realize", "receive", "recognize", "recover", "reduce", "reflect", "refuse",
         "remain", "remember", "remove", "replace", "represent", "require", "return", "reveal", "rise", "rose", "run",
         "ran", "seem", "seen", "sell", "sold", "send", "sent", "serve", "show", "shown", "sit", "sat", "speak",
         "spoke", "spend", "spent", "stand", "stood", "start", "stay", "suggest", "suppose", "talk", "taken", "teach",
         "taught", "tell", "told", "tend", "think", "thought", "try", "tried", "turn", "understand", "understood",
         "use", "want", "wait", "walk", "win", "won", "wish", "write", "wrote", "written", "highlight"});
    return set;
}

// Consulted after the closed-class words and the verbs, so a word that is also in one of those
// lists never gets this far. "good" and "new" are closed-class words here and come out as
// otherWord.
const QSet<QString>& englishAdjectives()
{
    static const QSet<QString> set = setOf(
        {"able", "available", "big", "certain", "clear", "different", "early", "easy", "economic", "free", "full",
         "great", "high", "human", "important", "large", "late", "likely", "local", "long", "low", "main", "major",
         "national", "next", "old", "possible", "real", "recent", "several", "short", "similar", "small", "social",
         "special", "strong", "various", "whole", "young", "best", "better", "less", "least", "few", "fewer"});
    return set;
}

// Adverbs without the "-ly" ending that lexicalClass looks for; left out of this set, they would
// fall through to noun.
const QSet<QString>& englishAdverbs()
{
    static const QSet<QString> set = setOf(
        {"almost", "already", "always", "however", "maybe", "never", "often", "perhaps", "quite", "rather",
         "sometimes", "soon", "therefore", "thus", "today", "tomorrow", "yesterday", "together", "away", "ago"});
    return set;
}

// Expects a lower-cased word. The length limits leave a stem of at least three letters.
bool isEnglishVerb(const QString& lower)
{
    if (englishVerbs().contains(lower)) return true;
    // Third-person forms: "expects", "reaches"
    if (lower.size() > 3 && lower.endsWith(QLatin1Char('s')) && englishVerbs().contains(lower.chopped(1))) return true;
    // For "reaches", dropping one letter gives "reache", which is not listed; dropping two gives
    // "reach", which is.
    return lower.size() > 4 && lower.endsWith(QLatin1String("es")) && englishVerbs().contains(lower.chopped(2));
}

// A language without a list of its own, and the empty code of unrecognised text, get the English
// list. The reference stays valid because it points into a static table.
const QSet<QString>& wordsOf(const QString& base)
{
    // The result is a reference, so even the empty fallback needs static storage.
    static const QSet<QString> none;
    const auto& table = functionWords();
    const auto it = table.constFind(base);
    if (it != table.cend()) return *it;
    const auto en = table.constFind(QStringLiteral("en"));
    return en != table.cend() ? *en : none;
}

// Compared lower-cased. Months and weekdays are capitalised in English without being names.
const QSet<QString>& calendarWords()
{
    static const QSet<QString> set =
        setOf({"january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
               "november", "december", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
               "sunday"});
    return set;
}

// Matched against lower-cased words, but only inside a run of capitalised words, so "bank" or
// "group" in plain lower case never makes a name.
const QSet<QString>& organizationWords()
{
    static const QSet<QString> set =
        setOf({"inc", "corp", "corporation", "ltd", "llc", "llp", "gmbh", "ag", "kg", "sa", "sas", "sarl", "spa",
               "plc", "co", "company", "group", "holdings", "university", "universität", "université", "universidad",
               "universidade", "università", "college", "institute", "institut", "instituto", "bank", "foundation",
               "stiftung", "association", "society", "ministry", "ministerium", "agency", "council", "committee",
               "hospital", "press", "airlines"});
    return set;
}

// Read like the organization words and tested after them: a run that holds both "river" and "bank"
// is an organization.
const QSet<QString>& placeWords()
{
    static const QSet<QString> set =
        setOf({"city", "county", "river", "mount", "mountain", "mountains", "lake", "island", "islands", "street",
               "avenue", "road", "bay", "valley", "republic", "kingdom", "state", "states", "province", "prefecture",
               "park", "island", "coast", "sea", "ocean"});
    return set;
}

// One set serves several languages at once; nameTypes skips this cue for German.
const QSet<QString>& placePrepositions()
{
    static const QSet<QString> set = setOf({"in", "at", "from", "near", "into", "à", "en", "em", "desde", "vers"});
    return set;
}

// Written without the period, because the word iterator leaves it outside the word: "Dr." yields
// the word "Dr". In nameTypes an honorific marks the next run as a person and also keeps its
// period from counting as a sentence end.
const QSet<QString>& honorifics()
{
    static const QSet<QString> set = setOf({"mr", "mrs", "ms", "miss", "dr", "prof", "sir", "dame", "lord", "lady",
                                            "herr", "frau", "mme", "mlle", "sr", "sra", "srta", "dra", "dott"});
    return set;
}

// A word's place in the text, in UTF-16 units, along with its original and lower-cased forms.
// Lists of words are in text order and do not overlap; the two halves of a split elision touch,
// with no gap between them.
struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
    bool isNumber = false;
    bool elided = false;  // a French elided word before its apostrophe: "l'", "qu'"
    QString text;
    QString lower;
};

// The part before the first hyphen, lower-cased: "pt-BR" gives "pt". Without a given language the
// text's dominant one is used, and the result is empty when none is recognised, which the callers
// below treat like English.
QString baseLanguage(const std::optional<QString>& language, const QString& text)
{
    const QString code = language ? *language : LanguageRecognizer::dominantLanguage(text).value_or(QString());
    return Text::lowercased(code.section(QLatin1Char('-'), 0, 0));
}

// A word iterator for the language, made once per thread and language: setText starts it afresh.
icu::BreakIterator* wordIterator(const QString& base, std::unique_ptr<icu::BreakIterator>& made)
{
    // There are two owners to keep apart. With the shortcut off, `made` owns the iterator, so the
    // caller must keep it alive as long as the pointer; with it on, the thread's table owns it and
    // `made` stays null. The result is null when ICU cannot create an iterator.
    UErrorCode status = U_ZERO_ERROR;
    const auto make = [&] {
        const icu::Locale locale(base.toLatin1().constData());
        return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createWordInstance(locale, status));
    };
    if (!Shortcuts::on(Shortcuts::textPaths)) {
        made = make();
        return U_SUCCESS(status) ? made.get() : nullptr;
    }
    // An iterator carries its text and position, so it cannot be shared between threads.
    thread_local QHash<QString, std::shared_ptr<icu::BreakIterator>> kept;
    auto at = kept.find(base);
    if (at == kept.end()) {
        std::unique_ptr<icu::BreakIterator> it = make();
        // A failure is not stored, so the next call tries again.
        if (U_FAILURE(status) || !it) return nullptr;
        // QHash needs copyable values, hence shared_ptr rather than unique_ptr.
        at = kept.insert(base, std::shared_ptr<icu::BreakIterator>(std::move(it)));
    }
    return at->get();
}

// The length of the elided word that leads a French word ("l'" of "l'homme", "qu'" of "qu'il"),
// apostrophe included; 0 when there is none. Word breaks keep such pairs together.
qsizetype elisionLength(const QString& lower)
{
    // Expects lower case. The word must go on after the apostrophe: "l'homme" gives 2 and "qu'il"
    // gives 3, while a bare "l'" gives 0. "jusqu'à" gives 0 too, since its second letter is not an
    // apostrophe, and it stays one word.
    static const QStringView elided[] = {u"qu", u"l", u"d", u"n", u"s", u"j", u"c", u"m", u"t"};
    for (const QStringView e : elided) {
        if (lower.size() <= e.size() + 1 || !lower.startsWith(e)) continue;
        // Both the straight and the typographic apostrophe (U+2019) count.
        const QChar apostrophe = lower.at(e.size());
        if (apostrophe == QLatin1Char('\'') || apostrophe == QChar(0x2019)) return e.size() + 1;
    }
    return 0;
}

// Cuts the text at ICU word boundaries and keeps only segments holding letters, digits or
// ideographs. The list is empty when no iterator can be made. With `elisions` set, a leading
// French elision becomes a word of its own.
QList<Word> breakWords(const QString& text, const QString& base, bool elisions)
{
    QList<Word> words;
    std::unique_ptr<icu::BreakIterator> made;
    icu::BreakIterator* const it = wordIterator(base, made);
    if (!it) return words;
    // A read-only alias: the iterator keeps a reference to it until it is given another text.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(alias);
    // A kept iterator outlives this call, so it must let go of `alias` and the caller's text
    // before they disappear. Being declared last, `release` is destroyed first, while the iterator
    // and the alias both still exist, and it does so on every way out from here.
    struct Release {
        icu::BreakIterator* it;
        ~Release()
        {
            // Static because the iterator goes on referring to this string after the destructor
            // has returned.
            static const icu::UnicodeString nothing;
            it->setText(nothing);
        }
    } release{it};
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // The status describes the segment that ends at the current boundary, that is [start,
        // end). It must be read before the iterator moves on.
        const int32_t rule = it->getRuleStatus();
        if (rule < UBRK_WORD_NONE_LIMIT) continue;  // spaces, punctuation, symbols
        Word w;
        w.start = start;
        w.length = end - start;
        // Statuses below the "none" limit were skipped above, so what remains under the number
        // limit is exactly the number range.
        w.isNumber = rule < UBRK_WORD_NUMBER_LIMIT;
        w.text = text.mid(start, end - start);
        w.lower = Text::lowercased(w.text);
        if (elisions) {
            // "l'homme" at 10 with length 7 gives cut 2: first "l'" at 10 with length 2, then
            // "homme" at 12 with length 5. The article is appended first so that the list stays in
            // text order, which nameTypes and taggedClasses rely on.
            if (const qsizetype cut = elisionLength(w.lower); cut > 0 && cut < w.length) {
                Word article = w;
                article.length = cut;
                article.elided = true;
                article.text = w.text.left(cut);
                article.lower = w.lower.left(cut);
                words.append(article);
                w.start += cut;
                w.length -= cut;
                w.text = w.text.mid(cut);
                w.lower = w.lower.mid(cut);
            }
        }
        words.append(w);
    }
    return words;
}

// Joins a surrogate pair, without which a rarer ideograph outside the basic plane would not be
// seen as Han by scriptOf. An empty string gives 0, and a lone surrogate is returned as it stands.
char32_t firstCodePoint(const QString& s)
{
    if (s.isEmpty()) return 0;
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

// An ICU error yields the unknown script, which classByShape leaves undecided.
UScriptCode scriptOf(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_SUCCESS(status) ? script : USCRIPT_UNKNOWN;
}

// False for scripts without case, such as Arabic or Hebrew. Callers test this first, because
// isUpper alone cannot tell a small letter from one that has no case.
bool isCased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }
// Titlecase digraphs such as U+01C5 are not upper case to ICU, yet they do begin a capitalised
// word.
bool isUpper(char32_t c) { return u_isupper(static_cast<UChar32>(c)) || u_istitle(static_cast<UChar32>(c)); }

// Digits and signs are ignored, but at least two letters are needed: "B2B" passes, while "A" and
// "G7" do not.
bool isAllUpper(const QString& s)
{
    int letters = 0;
    for (char32_t c : s.toUcs4()) {
        if (!u_isalpha(static_cast<UChar32>(c))) continue;
        if (!isUpper(c)) return false;
        ++letters;
    }
    return letters >= 2;
}

// `minLength` applies to the whole word, ending included, and keeps short words from matching by
// accident: with "ly" and 5, "quickly" matches and "fly" does not.
bool endsWithAny(const QString& s, std::initializer_list<QStringView> endings, qsizetype minLength)
{
    if (s.size() < minLength) return false;
    for (const QStringView e : endings)
        if (s.endsWith(e)) return true;
    return false;
}

// The class of numbers and of the scripts whose words are classed by script alone, whatever the
// language.
std::optional<Tag> classByShape(const Word& w)
{
    // Both lexicalClass and taggedClasses ask this first, so for these words the script outranks
    // any dictionary. The first character alone decides the script; an empty result leaves the
    // word to the caller.
    if (w.isNumber) return Tag::number;
    switch (scriptOf(firstCodePoint(w.text))) {
    case USCRIPT_HAN:
        // The Chinese list is used here whatever the text's language is, and it is matched against
        // the word as written, since Han has no case.
        if (wordsOf(QStringLiteral("zh")).contains(w.text)) return Tag::otherWord;
        // Single characters are mostly verbs, measure words and particles.
        return Text::graphemeCount(w.text) >= 2 ? Tag::noun : Tag::otherWord;
    case USCRIPT_HANGUL:
        // The endings mark verb forms: "합니다" ends in "다" and is a verb, "학교" matches none and is a
        // noun. The minimum of 2 leaves a single syllable such as "고" a noun.
        return endsWithAny(w.text, {u"다", u"요", u"니다", u"습니다", u"고", u"며", u"지만"}, 2) ? Tag::verb : Tag::noun;
    case USCRIPT_HIRAGANA: return Tag::particle;
    case USCRIPT_KATAKANA: return Tag::noun;
    default: return std::nullopt;
    }
}

// The word lists and suffix rules, where no tagger serves the language.
Tag lexicalClass(const Word& w, const QString& base)
{
    // The first rule that matches wins, so the order carries meaning: script and number, elision,
    // closed-class words, then the rules of the language. A cased word no rule claims ends as a
    // noun, except in German.
    if (const auto byShape = classByShape(w)) return *byShape;
    if (w.elided) return Tag::otherWord;
    const char32_t first = firstCodePoint(w.text);
    if (wordsOf(base).contains(w.lower)) return Tag::otherWord;
    // Must precede the German rule, where a letter without case would otherwise count as small.
    if (!isCased(first)) return Tag::noun;
    // German capitalises its nouns: "Haus" is a noun, "laufen" is not. A sentence opening with
    // "Der" does no harm, because closed-class words have already returned.
    if (base == QLatin1String("de")) return isUpper(first) ? Tag::noun : Tag::otherWord;
    if (base == QLatin1String("en") || base.isEmpty()) {
        // The lists go before the suffixes because they hold words whose endings mislead: "apply"
        // and "early" both end in "ly" with five letters, and would come out as adverbs instead of
        // verb and adjective.
        if (isEnglishVerb(w.lower)) return Tag::verb;
        if (englishAdjectives().contains(w.lower)) return Tag::adjective;
        if (englishAdverbs().contains(w.lower)) return Tag::adverb;
        if (endsWithAny(w.lower, {u"ly"}, 5)) return Tag::adverb;
        if (endsWithAny(w.lower, {u"ing"}, 6) || endsWithAny(w.lower, {u"ed"}, 5)) return Tag::verb;
        if (endsWithAny(w.lower, {u"ous", u"ful", u"ive", u"able", u"ible", u"less", u"ical", u"ish"}, 6)) return Tag::adjective;
        return Tag::noun;
    }
    // The minimum of 7 keeps the noun "mente" itself from being an adverb, while "claramente" is
    // one.
    if (base == QLatin1String("es") || base == QLatin1String("it") || base == QLatin1String("pt"))
        return endsWithAny(w.lower, {u"mente"}, 7) ? Tag::adverb : Tag::noun;
    return Tag::noun;
}

// Tests the characters of [from, to). An empty range, as between the halves of an elision, gives
// false.
bool gapHas(const QString& text, qsizetype from, qsizetype to, bool (*test)(QChar))
{
    for (qsizetype i = from; i < to; ++i)
        if (test(text.at(i))) return true;
    return false;
}

// Line breaks count as sentence ends, so the first word of each line is treated as an opening
// word.
bool isSentenceEnd(QChar c)
{
    static const QString ends = QStringLiteral(".!?。！？\n\r\u2028\u2029");
    return ends.contains(c);
}
bool isLineBreak(QChar c) { return Text::isNewline(c.unicode()); }
bool isNotSpace(QChar c) { return !Text::isWhitespace(c.unicode()); }

// Capitalised runs inside sentences, with cues that tell persons, places and organizations apart.
QList<Tag> nameTypes(const QString& text, const QList<Word>& words, const QString& base)
{
    // Works in three passes: mark the capitalised and sentence-initial words, find the lines in
    // title case, then tag each run of capitalised words as one unit. The result has one tag per
    // word at the same index, and words outside a recognised run stay otherWord.
    const qsizetype n = words.size();
    QList<Tag> tags(n, Tag::otherWord);
    const QSet<QString>& closed = wordsOf(base);
    const bool german = base == QLatin1String("de");

    QList<bool> cap(n, false);
    QList<bool> initial(n, false);
    QList<bool> titleLine(n, false);  // the word's line is written in title case or all capitals
    for (qsizetype i = 0; i < n; ++i) {
        const Word& w = words[i];
        const char32_t first = firstCodePoint(w.text);
        // Closed-class words are left out even when capitalised, so "The" at the start of a
        // sentence neither begins a run nor extends one.
        cap[i] = !w.isNumber && !w.elided && isCased(first) && isUpper(first) && !closed.contains(w.lower) &&
                 !calendarWords().contains(w.lower);
        const qsizetype gapStart = i == 0 ? 0 : words[i - 1].start + words[i - 1].length;
        const bool afterTitle = i > 0 && honorifics().contains(words[i - 1].lower);
        // In "Dr. Smith" the period would make "Smith" look like the start of a sentence; the
        // honorific before it cancels that. The first word of the text always counts as initial.
        initial[i] = i == 0 || (!afterTitle && gapHas(text, gapStart, w.start, isSentenceEnd));
    }
    for (qsizetype i = 0; i < n;) {
        // Here [i, j) covers the words of one line. Capitals mean little in a heading, so the cues
        // that rest on them alone are switched off there.
        qsizetype j = i + 1;
        while (j < n && !gapHas(text, words[j - 1].start + words[j - 1].length, words[j].start, isLineBreak)) ++j;
        int cased = 0, capital = 0;
        for (qsizetype k = i; k < j; ++k) {
            if (words[k].isNumber || words[k].elided || !isCased(firstCodePoint(words[k].text))) continue;
            if (closed.contains(words[k].lower)) continue;
            ++cased;
            if (isUpper(firstCodePoint(words[k].text))) ++capital;
        }
        // In "The History of Rome" the words "The" and "of" are not counted, leaving two cased
        // words, both capitalised: a title. A line with only one counted word is never a title, so
        // a lone name keeps its cues.
        const bool title = cased >= 2 && capital == cased;
        for (qsizetype k = i; k < j; ++k) titleLine[k] = title;
        i = j;
    }

    for (qsizetype i = 0; i < n;) {
        if (!cap[i]) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;  // the run is [i, j): capitalised words separated by blanks only
        while (j < n && cap[j] && !gapHas(text, words[j - 1].start + words[j - 1].length, words[j].start, isNotSpace)) ++j;
        // Punctuation ends a run. In "Dr. Smith" the period closes the run at "Dr", so "Smith"
        // opens its own run with "dr" as the word before it.
        const qsizetype prevEnd = i == 0 ? 0 : words[i - 1].start + words[i - 1].length;
        const QString before = i == 0 ? QString() : words[i - 1].lower;
        // A preposition counts only when nothing but blanks follows it: "in Rome" qualifies, "in
        // (Rome" does not.
        const bool blanksBefore = i > 0 && !gapHas(text, prevEnd, words[i].start, isNotSpace);
        bool org = false, place = false;
        for (qsizetype k = i; k < j; ++k) {
            org = org || organizationWords().contains(words[k].lower);
            place = place || placeWords().contains(words[k].lower);
        }
        Tag tag = Tag::otherWord;
        // The strongest evidence comes first: a word inside the run, then an honorific before it,
        // and bare capitals last. German skips the last two cues because its common nouns are
        // capitalised as well. Elsewhere, a run of two or more words inside a sentence, such as
        // "John Smith" in "we met John Smith", is taken for a person, while a single capitalised
        // word with no other cue stays otherWord.
        if (org) tag = Tag::organizationName;
        else if (i > 0 && honorifics().contains(before)) tag = Tag::personalName;
        else if (place) tag = Tag::placeName;
        else if (j - i == 1 && !titleLine[i] && isAllUpper(words[i].text) && words[i].text.size() <= 6)
            tag = Tag::organizationName;  // an acronym
        else if (!german && blanksBefore && placePrepositions().contains(before)) tag = Tag::placeName;
        else if (!german && !initial[i] && j - i >= 2 && !titleLine[i]) tag = Tag::personalName;
        for (qsizetype k = i; k < j; ++k) tags[k] = tag;
        i = j;
    }
    return tags;
}

bool isContent(Tag tag)
{
    return tag == Tag::noun || tag == Tag::verb || tag == Tag::adjective || tag == Tag::adverb;
}

// Classes of the words from the tagger's units. A word within one unit takes its class ("e" and
// "mail" of "e-mail"), unless it is one of the language's closed-class words ("est" of "c'est");
// a word over several units ("John's") takes the first content class among them. A word the
// dictionary does not know ("ffi_type" is one word over an unknown "ffi" and "type") is a noun in
// the text's own language only: in any other language it is a word of the text's language and
// nothing of this one. A word no unit covers keeps the class of the word lists.
QList<Tag> taggedClasses(const QList<Word>& words, const QList<ApertiumTagger::Unit>& units, const QString& base,
                         bool mainLanguage)
{
    // Exactly one tag is appended per word on every branch, because tokens pairs the two lists by
    // index.
    QList<Tag> tags;
    tags.reserve(words.size());
    // `u` only moves forward, so words and units must both be in text order.
    qsizetype u = 0;
    for (const Word& w : words) {
        if (const auto byShape = classByShape(w)) {
            tags.append(*byShape);
            continue;
        }
        // Only units that end before the word are passed for good. A unit overlapping the word is
        // read through `k` and stays available, since the next word may lie in it too: for
        // "e-mail" as one unit, both "e" and "mail" find it.
        const qsizetype end = w.start + w.length;
        while (u < units.size() && units[u].start + units[u].length <= w.start) ++u;
        std::optional<Tag> first, content;
        bool unknown = false;
        bool within = false;  // the word is a part of a longer unit
        for (qsizetype k = u; k < units.size() && units[k].start < end; ++k) {
            unknown = unknown || !units[k].known;
            // True when a unit sticks out of the word on either side; a unit that matches the word
            // exactly, or is smaller, does not count.
            within = within || units[k].start < w.start || units[k].start + units[k].length > end;
            if (!first) first = units[k].tag;
            if (!content && isContent(units[k].tag)) content = units[k].tag;
        }
        // From here on `first` is set, so the last branch can dereference it. The closed-class
        // test goes before the unknown one, so a little word keeps its class even inside a unit
        // the dictionary lacks.
        if (!first) tags.append(lexicalClass(w, base));
        // The little words inside an expression keep their own class.
        else if (within && (w.elided || wordsOf(base).contains(w.lower))) tags.append(Tag::otherWord);
        else if (unknown) tags.append(mainLanguage ? Tag::noun : Tag::otherWord);
        else tags.append(content.value_or(*first));
    }
    return tags;
}

// The text's own language: the one it is tagged in when no language is asked for, else the one
// recognised in it.
QString ownLanguage(const QString& text, const QString& base, const std::optional<QString>& language)
{
    // With no language given, `base` already came from recognising this text, so there is no need
    // to do it again.
    if (!language) return base;
    // The passes over one text ask for each of its languages in turn.
    thread_local struct {
        QString text;
        QString own;
    } last;
    const bool keep = Shortcuts::on(Shortcuts::textPaths);
    // A null text marks a memo that has not been filled yet. Sizes are compared first, so texts of
    // different length are told apart without reading them.
    if (keep && !last.text.isNull() && last.text.size() == text.size() && last.text == text) return last.own;
    const QString own = baseLanguage(std::nullopt, text);
    if (keep) {
        last.text = text;
        last.own = own;
    }
    return own;
}

}  // namespace

QList<WordTagger::Token> SystemWordTagger::tokens(const QString& text, Scheme scheme,
                                                  const std::optional<QString>& language) const
{
    QList<Token> out;
    if (text.isEmpty()) return out;
    const QString base = baseLanguage(language, text);
    // Without a MeCab tagger, Japanese goes on through the general path below, where script
    // decides the class of kana and Han words.
    if (base == QLatin1String("ja"))
        if (const MecabTagger* mecab = MecabTagger::shared()) return mecab->tokens(text, scheme);

    // Needed beside `base` because the language asked for may differ from the one the text is
    // written in: an English pass over a French text still has to split "l'homme".
    const QString own = ownLanguage(text, base, language);
    // French elisions are words of their own in any pass over a French text.
    const bool elisions = base == QLatin1String("fr") || own == QLatin1String("fr");

    // Both schemes are asked of the same text one after the other: each thread keeps the words
    // of the last text and language.
    thread_local struct {
        QString text;
        QString base;
        bool elisions = false;
        QList<Word> words;
    } last;
    QList<Word> fresh;
    const bool keep = Shortcuts::on(Shortcuts::textPaths);
    // `elisions` belongs to the key because it changes how the words are cut.
    if (!keep || last.base != base || last.elisions != elisions || last.text.size() != text.size() || last.text != text) {
        fresh = breakWords(text, base, elisions);
        if (keep) {
            last.text = text;
            last.base = base;
            last.elisions = elisions;
            last.words = fresh;
        }
    }
    // After a hit `fresh` is empty, so the words must be read from the memo. `keep` is read once
    // above, so filling and reading cannot disagree within a call.
    const QList<Word>& words = keep ? last.words : fresh;
    // Left empty when Apertium has no units for the language; the loop below then falls back to
    // lexicalClass.
    QList<Tag> tags;
    if (scheme == Scheme::nameType) {
        tags = nameTypes(text, words, base);
    } else {
        // Text with no recognised language is tagged as English, as the word lists do.
        const QString tagged = base.isEmpty() ? QStringLiteral("en") : base;
        // Text whose own language is not recognised counts as being in the tagged language, so its
        // unknown words become nouns.
        if (const auto units = ApertiumTagger::units(text, tagged))
            tags = taggedClasses(words, *units, base, own.isEmpty() || own == base);
    }
    out.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        // nameTypes returns a tag for each word, so this fallback never puts word classes into a
        // name-type result. Start and length refer to the original text.
        out.append({w.text, w.start, w.length, tags.isEmpty() ? lexicalClass(w, base) : tags[i]});
    }
    return out;
}
