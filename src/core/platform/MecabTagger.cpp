/*
 * Splits Japanese text into words and tags each with a word class or a kind of name. shared loads
 * one model for the process, and tokens parses each text on a lattice of its own, then walks the
 * resulting nodes in order. MeCab works on UTF-8 bytes while tokens are placed in UTF-16 units, so
 * the walk converts positions as it goes. The scheme decides whether lexicalClass or nameType
 * reads a node's features.
 */
#include "platform/MecabTagger.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <mecab.h>

#include <memory>

namespace {

using Tag = WordTagger::Tag;

// The Debian dictionary in UTF-8; the system default may be another dictionary or encoding.
constexpr const char* kDictionary = "/var/lib/mecab/dic/ipadic-utf8";

// IPA part-of-speech features: "品詞,細分類1,細分類2,細分類3,活用型,活用形,原形,読み,発音".
Tag lexicalClass(const QStringList& f)
{
    // value() gives an empty string for a missing field, so the shorter feature lists of unknown
    // words are fine.
    const QString pos = f.value(0);
    const QString sub = f.value(1);
    if (pos == QStringLiteral("名詞")) {
        if (sub == QStringLiteral("代名詞")) return Tag::pronoun;
        if (sub == QStringLiteral("数")) return Tag::number;
        if (sub == QStringLiteral("形容動詞語幹") || sub == QStringLiteral("ナイ形容詞語幹")) return Tag::adjective;
        if (sub == QStringLiteral("接続詞的")) return Tag::conjunction;
        // Dependent nouns (こと, もの), suffixes (さん, 都) and quotation forms carry no topic.
        if (sub == QStringLiteral("非自立") || sub == QStringLiteral("接尾") || sub == QStringLiteral("特殊") ||
            sub == QStringLiteral("引用文字列") || sub == QStringLiteral("動詞非自立的"))
            return Tag::otherWord;
        // Whatever the tests above did not single out stays a noun, proper nouns (固有名詞) included.
        return Tag::noun;
    }
    if (pos == QStringLiteral("動詞")) return Tag::verb;
    if (pos == QStringLiteral("形容詞")) return Tag::adjective;
    if (pos == QStringLiteral("副詞")) return Tag::adverb;
    if (pos == QStringLiteral("助詞")) return Tag::particle;
    if (pos == QStringLiteral("連体詞")) return Tag::determiner;
    if (pos == QStringLiteral("接続詞")) return Tag::conjunction;
    if (pos == QStringLiteral("感動詞") || pos == QStringLiteral("フィラー")) return Tag::interjection;
    return Tag::otherWord;  // auxiliary verbs, prefixes, others
}

bool hasJapaneseLetters(const QString& s)
{
    for (char32_t c : s.toUcs4()) {
        const bool kana = c >= 0x3040 && c <= 0x30FF;
        const bool han = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
        if (kana || han) return true;
    }
    return false;
}

// Only proper nouns can be names, and the third feature tells the kind: "名詞,固有名詞,地域,一般" gives
// placeName.
Tag nameType(const QStringList& f, const QString& surface, bool unknown)
{
    if (f.value(0) != QStringLiteral("名詞") || f.value(1) != QStringLiteral("固有名詞")) return Tag::otherWord;
    const QString kind = f.value(2);
    // The dictionary files every unknown run of Latin letters under organizations.
    if (unknown && !hasJapaneseLetters(surface)) return Tag::otherWord;
    if (kind == QStringLiteral("人名")) return Tag::personalName;
    if (kind == QStringLiteral("地域")) return Tag::placeName;
    if (kind == QStringLiteral("組織")) return Tag::organizationName;
    return Tag::otherWord;
}

bool hasLetterOrDigit(const QString& text, qsizetype start, qsizetype length)
{
    // Decoded to code points, so an ideograph made of two surrogates is judged as one character.
    const auto ucs4 = QStringView(text).mid(start, length).toUcs4();
    for (char32_t c : ucs4)
        if (QChar::isLetterOrNumber(c)) return true;
    return false;
}

// UTF-16 units taken by the UTF-8 bytes [from, to).
qsizetype utf16Units(const char* from, const char* to)
{
    qsizetype n = 0;
    for (const char* p = from; p < to; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        // Only lead bytes count. Continuation bytes (0x80 to 0xBF) add nothing, and a four-byte
        // character adds 2 for its surrogate pair: "aあ𠮷" is 1 + 3 + 4 bytes and 1 + 1 + 2 = 4
        // units. Both ends must lie on character boundaries.
        if (b < 0x80 || (b >= 0xC0 && b < 0xF0)) ++n;
        else if (b >= 0xF0) n += 2;
    }
    return n;
}

}  // namespace

const MecabTagger* MecabTagger::shared()
{
    // Initialised once, even with several threads calling. A null outcome is remembered too, so a
    // dictionary installed later is noticed only after a restart.
    static const MecabTagger* tagger = []() -> const MecabTagger* {
        if (!QFileInfo::exists(QString::fromLatin1(kDictionary) + QStringLiteral("/sys.dic"))) return nullptr;
        // An empty resource file: the dictionary is named here, not by the system's configuration.
        const QByteArray args = QByteArray("-r /dev/null -d ") + kDictionary;
        MeCab::Model* model = MeCab::createModel(args.constData());
        if (!model) return nullptr;
        const MeCab::DictionaryInfo* info = model->dictionary_info();
        // Lowercasing and dropping hyphens makes "UTF-8" and "utf8" equal. Another charset would
        // misread the UTF-8 bytes that tokens passes in.
        if (!info || !info->charset || QByteArray(info->charset).toLower().replace('-', "") != "utf8") {
            delete model;
            return nullptr;
        }
        return new MecabTagger(model);
    }();
    return tagger;
}

QList<WordTagger::Token> MecabTagger::tokens(const QString& text, WordTagger::Scheme scheme) const
{
    QList<WordTagger::Token> out;
    // Must outlive the lattice: the nodes' surface pointers point into this buffer, and the
    // offsets below are measured from it.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return out;
    std::unique_ptr<MeCab::Lattice> lattice(m_model->createLattice());
    if (!lattice) return out;
    lattice->set_sentence(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!MeCab::Tagger::parse(*m_model, lattice.get())) return out;

    // cursor is the byte just after the last node, and offset is the same place in UTF-16 units;
    // the two must advance together.
    const char* cursor = utf8.constData();
    qsizetype offset = 0;
    for (const MeCab::Node* node = lattice->bos_node(); node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
        // MeCab leaves whitespace out of a node's surface, so the gap is added here. In "東京 大阪"
        // the first word ends at 2, the space adds 1 and the second starts at 3.
        offset += utf16Units(cursor, node->surface);
        const qsizetype length = utf16Units(node->surface, node->surface + node->length);
        cursor = node->surface + node->length;
        const QStringList features = QString::fromUtf8(node->feature).split(QLatin1Char(','));
        const qsizetype start = offset;
        // Advanced before the filter below, so that dropped symbols still move the position of
        // later words.
        offset += length;
        // Punctuation and symbols; the dictionary files unknown ASCII symbols under nouns.
        if (features.value(0) == QStringLiteral("記号") || !hasLetterOrDigit(text, start, length)) continue;
        WordTagger::Token token;
        token.text = text.mid(start, length);
        token.start = start;
        token.length = length;
        token.tag = scheme == WordTagger::Scheme::lexicalClass
                        ? lexicalClass(features)
                        : nameType(features, token.text, node->stat == MECAB_UNK_NODE);
        out.append(token);
    }
    return out;
}
