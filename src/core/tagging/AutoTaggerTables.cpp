/*
 * Holds the word lists behind the tag rules and hands them out as shared containers built on first
 * use. Two lists become hash sets for whole-word lookup, while the brands stay an ordered list
 * because they are searched for inside a tag. Each list must be written in the form its reader
 * compares with: compact for kind words and brands, merely lower-cased for stopwords. An entry in
 * another form is never matched.
 */
#include "tagging/AutoTagger.h"

// The word tables of the tag rules, written without blanks or underscores where they are compared
// with a tag's compact form.
namespace AutoTagger {

namespace {

// Takes the array by reference so that its length N is deduced and the lists can grow without a
// count to maintain. Decodes as UTF-8, which the non-Latin words need.
template <std::size_t N>
QSet<QString> setOf(const char* const (&words)[N])
{
    QSet<QString> set;
    // N is an upper bound, as a word listed twice is stored once.
    set.reserve(static_cast<qsizetype>(N));
    for (const char* w : words) set.insert(QString::fromUtf8(w));
    return set;
}

// Names of file kinds and table columns in many languages.
constexpr const char* kFileKindWords[] = {
    "表格", "电子表格", "電子表格", "試算表", "试算表", "名称", "名稱", "数量",
    "數量", "序号", "序號", "编号", "編號", "备注", "備註", "合计",
    "合計", "总计", "總計", "单价", "單價", "价格", "價格", "重量",
    "单位", "單位", "品名", "类别", "類別", "name", "item", "items",
    "quantity", "qty", "amount", "price", "total", "演示", "演示文稿", "简报",
    "簡報", "文稿", "文档", "文檔", "网页", "網頁", "电子书", "電子書",
    "spreadsheet", "spreadsheets", "workbook", "presentation", "presentations", "webpage", "webpages", "ebook",
    "e-books", "epub", "スプレッドシート", "表計算", "プレゼンテーション", "プレゼン", "ドキュメント", "書類",
    "ウェブページ", "電子書籍", "스프레드시트", "프레젠테이션", "문서", "웹페이지", "hojadecálculo", "hojadecalculo",
    "presentación", "presentacion", "documento", "páginaweb", "paginaweb", "libroelectrónico", "libroelectronico", "planilha",
    "apresentação", "apresentacao", "feuilledecalcul", "présentation", "pageweb", "livrenumérique", "livrenumerique", "tabelle",
    "kalkulationstabelle", "präsentation", "praesentation", "dokument", "webseite", "elektronischesbuch", "fogliodicalcolo", "foglioelettronico",
    "libroelettronico", "электроннаятаблица", "таблица", "презентация", "документ", "вебстраница", "электроннаякнига", "rekenblad",
    "werkblad", "presentatie", "webpagina", "arkuszkalkulacyjny", "prezentacja", "stronainternetowa", "elektroniktablo", "hesaptablosu",
    "sunum", "belge", "websayfası", "ekitap", "kalkylblad", "reknark", "presentasjon", "webbside",
    "webbsida", "nettsted", "tabulka", "prezentace", "webovástránka", "webovastrana", "táblázat", "prezentáció",
    "dokumentum", "weboldal", "υπολογιστικόφύλλο", "παρουσίαση", "έγγραφο", "ιστοσελίδα", "foaidecalcul", "prezentare",
    "paginăweb", "bảngtính", "bảntrìnhbày", "tàiliệu", "trangweb", "sáchđiệntử", "สเปรดชีต", "การนำเสนอ",
    "เอกสาร", "หน้าเว็บ", "स्प्रेडशीट", "प्रस्तुतिकरण", "दस्तावेज़", "वेबपृष्ठ", "גיליונאלקטרוני", "מצגת",
    "מסמך", "דףאינטרנט", "جدولبيانات", "عرضتقديمي", "مستند", "صفحةويب", "كتابإلكتروني",};

// Function words of about twenty languages and generic file words.
constexpr const char* kStopwords[] = {
    "the", "and", "for", "with", "from", "this", "that", "have", "are", "was",
    "were", "of", "in", "on", "to", "a", "an", "or", "as", "at",
    "by", "it", "be", "is", "not", "but", "if", "so", "we", "you",
    "they", "their", "our", "your", "的", "了", "和", "是", "在", "有",
    "我", "你", "这", "那", "与", "及", "或", "为", "也", "就",
    "都", "而", "把", "被", "让", "从", "到", "会", "能", "可以",
    "这个", "那个", "一个", "没有", "不是", "什么", "如何", "怎么", "哪些", "我们",
    "他们", "文件", "照片", "图片", "image", "photo", "file", "document", "page", "pages",
    "sheet", "sheet1", "sheet2", "worksheet", "microsoft", "excel", "powerpoint", "word", "工作表", "工作表1",
    "工作表2", "el", "la", "los", "las", "un", "una", "unos", "unas", "de",
    "del", "y", "o", "que", "en", "por", "con", "para", "os", "um",
    "uma", "dos", "das", "do", "da", "em", "com", "não", "nao", "le",
    "les", "une", "des", "du", "et", "ou", "dans", "pour", "par", "sur",
    "est", "der", "die", "und", "oder", "ein", "eine", "einer", "einem", "mit",
    "von", "zu", "im", "den", "dem", "nicht", "は", "が", "を", "に",
    "の", "と", "で", "も", "へ", "や", "です", "ます", "する", "いる",
    "ある", "この", "その", "もの", "이", "가", "은", "는", "을", "를",
    "의", "에", "도", "로", "으로", "하다", "있다", "그", "저", "il",
    "lo", "gli", "della", "dei", "delle", "nel", "nella", "per", "tra", "fra",
    "che", "sono", "questo", "questa", "più", "come", "quando", "что", "как", "это",
    "для", "или", "также", "может", "быть", "был", "были", "все", "еще", "ещё",
    "они", "она", "оно", "при", "под", "над", "про", "без", "уже", "het",
    "een", "van", "voor", "met", "aan", "bij", "niet", "zijn", "door", "over",
    "onder", "deze", "ook", "maar", "nog", "nie", "jest", "jak", "dla", "lub",
    "ale", "przez", "się", "ten", "ta", "aby", "że", "bir", "için", "ile",
    "olarak", "ancak", "veya", "çok", "daha", "gibi", "ise", "var", "yok", "och",
    "ett", "det", "till", "inte", "från", "eller", "men", "som", "har", "hade",
    "vid", "nebo", "není", "bude", "jsou", "byl", "při", "hogy", "volt", "mint",
    "meg", "vagy", "nem", "lesz", "και", "για", "από", "στο", "στην", "ότι",
    "αυτό", "είναι", "δεν", "pentru", "care", "sunt", "este", "dar", "sau", "din",
    "của", "các", "những", "một", "về", "khi", "để", "như", "này", "đó",
    "với", "trong", "không", "และ", "ของ", "เป็น", "ไม่", "บน", "กับ", "สำหรับ",
    "นี่", "और", "हैं", "नहीं", "यह", "वह", "में", "लिए", "भी", "של",
    "על", "עם", "היא", "הוא", "כי", "גם", "إلى", "على", "أن", "مع",
    "هذا", "هذه", "كان", "بعد",};

// Tested in this order; a brand anywhere in a tag rejects it.
constexpr const char* kCameraBrands[] = {
    "索尼", "佳能", "尼康", "富士", "华为", "小米", "徕卡", "松下",
    "奥林巴斯", "哈苏", "理光", "sony", "canon", "nikon", "fujifilm", "fuji",
    "apple", "iphone", "huawei", "xiaomi", "leica", "panasonic", "lumix", "olympus",
    "hasselblad", "ricoh", "pixel", "ilce",};

}  // namespace

// isRejected looks up a tag's compact form here, so an entry must be lower-case and free of spaces
// and underscores: "Feuille de calcul" is looked up as "feuilledecalcul". Hyphens survive
// compacting, which is why "e-books" keeps its own. Only the whole form counts: "price" is refused
// as a tag, "price history" is not.
const QSet<QString>& fileKindWords()
{
    // Building inside the function makes the table ready whenever it is first asked for,
    // independent of the order in which other files' statics are initialised.
    static const QSet<QString> set = setOf(kFileKindWords);
    return set;
}

// Looked up with the whole trimmed, lower-cased tag, inner spaces included. "page" is dropped
// while "page layout" passes this test. Both uniqued and the token filter of the text miner
// consult it, so a word added here disappears from single-word candidates as well as from final
// tags.
const QSet<QString>& stopwords()
{
    static const QSet<QString> set = setOf(kStopwords);
    return set;
}

// Searched as substrings of the compact form, so entries must be lower-case without spaces: "Fuji
// Film X" is tested as "fujifilmx" and found. A short entry refuses every tag that contains it,
// which makes additions here reach further than in the other two tables.
const QStringList& cameraBrands()
{
    // The lambda runs once, during the static's initialisation; afterwards the list is constant
    // and can be read from several threads.
    static const QStringList list = [] {
        QStringList l;
        for (const char* b : kCameraBrands) l.append(QString::fromUtf8(b));
        return l;
    }();
    return list;
}

}  // namespace AutoTagger
