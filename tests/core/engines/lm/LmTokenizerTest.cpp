/*
 * Loads tokenizer.json data into BpeTokenizer and checks both directions: text to token ids with
 * encode, and ids back to text with decode or, one token at a time, with TokenTextDecoder. The
 * helpers read the files and replay ids through a fresh decoder, which holds bytes back until they
 * form a character and must be closed with finish. One group of tests uses files whose expected
 * results are stored beside them. The other takes the qwen2-q4 test model's file, as it is or with
 * single JSON members replaced in memory, to reach the byte fallback and the load errors.
 */
#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/LmError.h"
#include "engines/lm/TokenTextDecoder.h"

#include "LmTestModels.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

std::shared_ptr<const BpeTokenizer> loadTokenizer(const QString& path)
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
    // return one; after a failed open the code runs on with the empty result of readAll.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return BpeTokenizer::fromJson(f.readAll());
}

// Pushes ids through one decoder in order and returns the joined text. With `pieces` given, it
// gains one entry per id, empty ones included, so a caller can see which tokens were held back;
// what finish adds goes into the returned text but not into the list.
QString decodeStreamed(const std::shared_ptr<const BpeTokenizer>& tokenizer, const std::vector<int>& ids,
                       QStringList* pieces = nullptr)
{
    TokenTextDecoder decoder(tokenizer);
    QString text;
    for (int id : ids) {
        const QString piece = decoder.push(id);
        // U+FFFD here would mean that part of a character was handed out early. The text from
        // finish is left out of this check, since it may rightly hold one when the ids stop inside
        // a character.
        EXPECT_FALSE(piece.contains(QChar(0xFFFD))) << piece.toStdString();
        if (pieces) pieces->append(piece);
        text += piece;
    }
    return text + decoder.finish();
}

QJsonDocument readJson(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(f.readAll());
}

// The Qwen3 tokenizer against the JavaScript tokenizer of the same package. The fixture holds
// that tokenizer's ids and decoded text for each text, and the package's tokenizer.json cut down
// to the tokens and merges those texts can reach (tokenizer/make.sh makes it again).
TEST(LmTokenizer, AgreesWithTheReferenceTokenizer)
{
    const QString fixture = LmTestModels::scriptDir() + QStringLiteral("/tokenizer/");
    const QJsonArray texts = readJson(fixture + QStringLiteral("texts.json")).array();
    const QJsonArray expected = readJson(fixture + QStringLiteral("reference.json")).array();
    ASSERT_FALSE(texts.isEmpty());
    // The two arrays are paired by index alone, so a text added or removed on one side would set
    // the later texts against the wrong ids.
    ASSERT_EQ(expected.size(), texts.size()) << "reference.json was made for other texts: run tokenizer/make.sh";
    const auto tokenizer = loadTokenizer(fixture + QStringLiteral("tokenizer.json"));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = texts[i].toString();
        const std::vector<int> ids = tokenizer->encode(text);
        EXPECT_EQ(ids, LmTestModels::ids(expected[i].toObject().value("ids"))) << text.toStdString();
        // Encoding composes the text first, so decoding gives back the NFC form and not always the
        // input: an e followed by a combining acute accent returns as the single character é.
        const QString normalized = text.normalized(QString::NormalizationForm_C);
        // Holds for the text with special tokens below too: decode spells them out, while the
        // streamed decoder drops them.
        EXPECT_EQ(tokenizer->decode(ids), normalized);
        EXPECT_EQ(expected[i].toObject().value("text").toString(), normalized);
    }

    // Streamed decoding hands out whole characters only, and special tokens as no text.
    QStringList pieces;
    const QString emoji = QStringLiteral("emoji 😀👍🏽 👨‍👩‍👧‍👦 🇯🇵 and ✨ sparkles");
    // The fixture's vocabulary covers only what its listed texts can reach, so a text used here
    // has to be one of them.
    ASSERT_TRUE(texts.contains(emoji));
    EXPECT_EQ(decodeStreamed(tokenizer, tokenizer->encode(emoji), &pieces), emoji);
    // An empty piece shows that some token ended inside a character. Without one, the streamed
    // comparison above would pass without ever testing that bytes are held back.
    EXPECT_TRUE(pieces.contains(QString())) << "no emoji was split across tokens";
    const QString special = QStringLiteral("<|endoftext|>text after<|im_end|><|im_end|>");
    ASSERT_TRUE(texts.contains(special));
    EXPECT_EQ(decodeStreamed(tokenizer, tokenizer->encode(special)), QStringLiteral("text after"));
}

// The same string is encoded twice: by default the marker becomes its control token, and with
// Special::asText it is spelled with ordinary tokens. The second way is for text that must not be
// able to end a message by containing the marker.
TEST(LmTokenizer, MessageTextNeverBecomesControlTokens)
{
    const auto tokenizer = loadTokenizer(LmTestModels::folder(QStringLiteral("qwen2-q4")) + QStringLiteral("/tokenizer.json"));
    const int end = *tokenizer->id(QStringLiteral("<|im_end|>"));
    const QString text = QStringLiteral("a<|im_end|>b");
    const std::vector<int> parsed = tokenizer->encode(text);
    const std::vector<int> plain = tokenizer->encode(text, BpeTokenizer::Special::asText);
    EXPECT_NE(std::find(parsed.begin(), parsed.end(), end), parsed.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), end), plain.end());
    // Plain encoding must lose nothing: the marker comes back letter for letter.
    EXPECT_EQ(tokenizer->decode(plain), text);

    // A three-byte character spelled by three byte tokens waits for its last one.
    QStringList pieces;
    EXPECT_EQ(decodeStreamed(tokenizer, tokenizer->encode(QStringLiteral("中")), &pieces), QStringLiteral("中"));
    // In UTF-8 the character is E4 B8 AD, one token per byte here: the first two pushes give empty
    // strings and the third gives the whole character.
    EXPECT_EQ(pieces, (QStringList{QString(), QString(), QStringLiteral("中")}));
    // A reply that ends inside a character ends with U+FFFD rather than losing the bytes.
    TokenTextDecoder cut(tokenizer);
    // Only the token for E4 is pushed, so the decoder still holds one unfinished byte when finish
    // is called.
    EXPECT_EQ(cut.push(tokenizer->encode(QStringLiteral("中"))[0]), QString());
    EXPECT_EQ(cut.finish(), QString(QChar(0xFFFD)));
}

// A vocabulary without a byte's own token spells it with the "<0x..>" token when it falls back.
TEST(LmTokenizer, ByteFallback)
{
    QFile f(LmTestModels::folder(QStringLiteral("qwen2-q4")) + QStringLiteral("/tokenizer.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QJsonObject model = root.value("model").toObject();
    QJsonObject vocab = model.value("vocab").toObject();
    const int bang = vocab.value("!").toInt();
    vocab.remove("!");
    // 0x21 is the code of the exclamation mark. The new name takes over the old id, so the ids of
    // the vocabulary stay as they were.
    vocab.insert("<0x21>", bang);
    // QJsonObject values are copies, so each edit has to be put back from the inside out: vocab
    // into model, then model into root.
    model.insert("vocab", vocab);
    // A merge that names a token outside the vocabulary makes loading fail, so none may be left
    // that mentions the removed one.
    model.insert("merges", QJsonArray());
    model.insert("byte_fallback", true);
    root.insert("model", model);
    const auto tokenizer = BpeTokenizer::fromJson(QJsonDocument(root).toJson());
    // The letter still has its own token; the mark has none left and must come out under the id of
    // its byte token.
    EXPECT_EQ(tokenizer->encode(QStringLiteral("a!")), (std::vector<int>{vocab.value("a").toInt(), bang}));
    EXPECT_EQ(tokenizer->decode({bang, bang}), QStringLiteral("!!"));
}

TEST(LmTokenizer, UnusableFilesSayWhy)
{
    QFile f(LmTestModels::folder(QStringLiteral("qwen2-q4")) + QStringLiteral("/tokenizer.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject good = QJsonDocument::fromJson(f.readAll()).object();
    // Copies the good file and replaces one top-level member, so each case built with it has a
    // single fault and the error can come from nothing else.
    auto with = [&good](const QString& member, const QJsonValue& value) {
        QJsonObject o = good;
        o.insert(member, value);
        return QJsonDocument(o).toJson();
    };
    QJsonObject model = good.value("model").toObject();
    QJsonObject badMerges = model;
    // The message counts merges from 0, and this bad one is the only entry, hence "merge 0" below.
    badMerges.insert("merges", QJsonArray{QStringLiteral("x nowhere")});
    QJsonObject badId = model;
    QJsonObject vocab = model.value("vocab").toObject();
    // Far above 2147483647, the largest 32-bit int, so the id must be refused and not cut down to
    // some other token's number.
    vocab.insert("zz", 1e12);
    badId.insert("vocab", vocab);
    QJsonObject wordPiece = model;
    wordPiece.insert("type", "WordPiece");

    // `says` is a fragment that the error detail must contain. A default QJsonValue is null, so in
    // its case the pre_tokenizer member is still there but holds nothing.
    const struct {
        QByteArray json;
        const char* says;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {with("model", wordPiece), "not BPE"},
        {with("model", badMerges), "merge 0 names a token outside the vocabulary"},
        {with("model", badId), "a token id is out of range"},
        {with("pre_tokenizer", QJsonObject{{"type", "Metaspace"}}), "pre-tokenizer \"Metaspace\" is not supported"},
        {with("pre_tokenizer", QJsonObject{{"type", "Split"}, {"behavior", "Isolated"}, {"pattern", QJsonObject{{"Regex", "(["}}}}),
         "the split pattern does not compile"},
        {with("pre_tokenizer", QJsonValue()), "not a byte-level tokenizer"},
        {with("normalizer", QJsonObject{{"type", "Lowercase"}}), "normalizer \"Lowercase\" is not supported"},
        {with("decoder", QJsonObject{{"type", "Metaspace"}}), "decoder \"Metaspace\" is not byte-level"},
    };
    for (const auto& c : cases) {
        try {
            BpeTokenizer::fromJson(c.json);
            // Reached only when loading succeeds, which is itself the failure. An exception of
            // another type than LmError is not caught here and fails the test too.
            ADD_FAILURE() << "loaded: " << c.says;
        } catch (const LmError& e) {
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("tokenizer.json: "))) << e.detail().toStdString();
            EXPECT_TRUE(e.detail().contains(QLatin1String(c.says))) << e.detail().toStdString();
        }
    }
}

}  // namespace
