#include "foundation/TextDecoding.h"

#include "QtPrinters.h"

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray bytes(const char* s, qsizetype n) { return QByteArray(s, n); }

// `text` in the ICU code page `name`; UTF-16 by hand, with or without its mark.
QByteArray encoded(const QString& text, const char* name)
{
    const bool little = qstrcmp(name, "UTF-16LE") == 0 || qstrcmp(name, "UTF-16LE+BOM") == 0;
    if (little || qstrncmp(name, "UTF-16BE", 8) == 0) {
        QByteArray out = qstrcmp(name, "UTF-16LE+BOM") == 0 ? QByteArray("\xFF\xFE", 2)
                         : qstrcmp(name, "UTF-16BE+BOM") == 0 ? QByteArray("\xFE\xFF", 2)
                                                              : QByteArray();
        for (const QChar c : text) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), &ucnv_close);
    // Stop at a character the code page lacks, so that a row cannot test a lossy encoding.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    QByteArray out(text.size() * 4 + 8, '\0');
    const int32_t n = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name << " " << text.toStdString();
    out.truncate(n);
    return out;
}

TEST(TextDecoding, Utf16OnlyWithAMarkOrItsZeros)
{
    using TextDecoding::ByteOrder;
    const struct {
        QByteArray bytes;
        std::optional<ByteOrder> order;
        std::optional<QString> text;
    } cases[] = {
        {bytes("\xFE\xFF\x00\x41", 4), ByteOrder::bigEndian, QStringLiteral("A")},
        {bytes("\xFF\xFE\x41\x00", 4), ByteOrder::littleEndian, QStringLiteral("A")},
        {bytes("\xFF\xFE\x2D\x4E", 4), ByteOrder::littleEndian, QStringLiteral("中")},  // the mark alone decides
        {bytes("\x00\x41\x00\x42", 4), ByteOrder::bigEndian, QStringLiteral("AB")},
        {bytes("A\x00" "B\x00", 4), ByteOrder::littleEndian, QStringLiteral("AB")},
        {bytes("\xD8\x3D\xDE\x00\x00\x41", 6), ByteOrder::bigEndian, QStringLiteral("😀A")},
        // One zero in four of the odd bytes is enough; one in five is not.
        {bytes("a\x00" "bbccdd", 8), ByteOrder::littleEndian, QString::fromUtf16(u"a\u6262\u6363\u6464")},
        {bytes("a\x00" "bbccddee", 10), std::nullopt, std::nullopt},
        // Latin-1 of even length: no zeros, so no UTF-16 (it would read as CJK).
        {bytes("caf\xE9", 4), std::nullopt, std::nullopt},
        {QByteArray(), std::nullopt, std::nullopt},
        {bytes("\x00\x41\x00", 3), ByteOrder::bigEndian, std::nullopt},       // odd length
        {bytes("\xDE\x00\x00\x41", 4), ByteOrder::bigEndian, std::nullopt},   // low surrogate alone
        {bytes("\x00\x41\xD8\x3D", 4), ByteOrder::bigEndian, std::nullopt},   // high surrogate at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(TextDecoding::utf16ByteOrder(c.bytes), c.order);
        EXPECT_EQ(TextDecoding::utf16(c.bytes), c.text);
    }
    EXPECT_EQ(TextDecoding::unicode("\xEF\xBB\xBFh\xC3\xA9"), QStringLiteral("hé"));  // UTF-8 first, mark dropped
    EXPECT_EQ(TextDecoding::unicode(bytes("h\x00\xE9\x00", 4)), QStringLiteral("hé"));
    EXPECT_FALSE(TextDecoding::utf8("\xC3\x28"));
    EXPECT_FALSE(TextDecoding::unicode("caf\xE9"));
}

TEST(TextDecoding, LegacyCodePages)
{
    EXPECT_EQ(TextDecoding::windows1252("caf\xE9 \x80 \x93quoted\x94"), QString::fromUtf16(u"café € “quoted”"));
    // The five bytes the code page leaves open still read, as the C1 controls.
    EXPECT_EQ(TextDecoding::windows1252("\x81\x9D"), QString::fromUtf16(u"\u0081\u009D"));
    EXPECT_EQ(TextDecoding::charset("\x93\xFA\x96\x7B", "Shift_JIS"), QStringLiteral("日本"));
    EXPECT_FALSE(TextDecoding::charset("\x93", "Shift_JIS"));            // a lead byte without its trail
    EXPECT_FALSE(TextDecoding::charset("abc", "no-such-code-page"));
    EXPECT_EQ(TextDecoding::charset(QByteArray(), "GBK"), QString());
}

// Text whose encoding nothing declares reads as what it was written in, short or long: the
// strict readings of the legacy code pages compete on how much they read like writing.
TEST(TextDecoding, UnknownTextReadsEachCodePageAsItsOwnText)
{
    const struct {
        const char* codePage;
        const char16_t* text;
    } rows[] = {
        {"Shift_JIS", u"日本語のテキスト"},
        {"Shift_JIS", u"メモ"},
        {"Shift_JIS", u"これは日本語の文章です。プレビューが正しく表示されるかを確かめます。"},
        {"EUC-JP", u"日本語のテキスト"},
        {"EUC-JP", u"メモ"},
        {"EUC-JP", u"これは日本語の文章です。プレビューが正しく表示されるかを確かめます。"},
        {"Big5", u"會議記錄"},
        {"Big5", u"這是一段繁體中文的文字，用來檢查預覽能否正確地顯示檔案內容。"},
        {"GBK", u"会议记录"},
        {"GBK", u"这是一段简体中文的文本，用来检查预览能否正确地显示文件内容。"},
        {"gb18030", u"中文𠮷"},
        {"gb18030", u"中华人民共和国的标准编码，包括所有汉字与符号：𠮷、㐀、€。"},
        {"EUC-KR", u"안녕하세요"},
        {"EUC-KR", u"이것은 한국어 문장입니다. 미리 보기가 올바르게 표시되는지 확인합니다."},
        {"windows-1252", u"Crème brûlée — 5 €"},
        {"windows-1252", u"“Smart quotes” cost €5 — naïve café… ‘ok’, it’s très chic."},
        {"ISO-8859-1", u"Größe"},
        {"ISO-8859-1", u"Él está en la época más difícil: ¿qué año? Ça va, l'élève."},
        {"ISO-8859-2", u"Łódź"},
        {"ISO-8859-2", u"Zażółć gęślą jaźń. Příliš žluťoučký kůň úpěl ďábelské ódy."},
        {"ISO-8859-5", u"Привет"},
        {"ISO-8859-5", u"Привет, мир! Съешь же ещё этих мягких французских булок, да выпей чаю."},
        {"KOI8-R", u"Привет"},
        {"KOI8-R", u"Привет, мир! Съешь же ещё этих мягких французских булок, да выпей чаю."},
        {"UTF-16LE+BOM", u"日本語のテキスト"},
        {"UTF-16BE+BOM", u"會議記錄 and notes"},
        {"UTF-16LE", u"Notes: 日本語, Größe"},
        {"UTF-16BE", u"Notes: café"},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        const QByteArray raw = encoded(text, row.codePage);
        EXPECT_EQ(TextDecoding::unknownText(raw), text) << row.codePage << " " << raw.toHex().toStdString();
    }
}

TEST(TextDecoding, PlainTextFallsBackToWindows1252)
{
    EXPECT_EQ(TextDecoding::plainText("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(TextDecoding::plainText("caf\xE9"), QStringLiteral("caf\u00E9"));  // even length, still Latin
    // ASCII as UTF-16 without a mark is valid UTF-8 too, but its zeros are no text.
    EXPECT_EQ(TextDecoding::plainText(QByteArray("c\x00" "a\x00", 4)), QStringLiteral("ca"));
    EXPECT_EQ(TextDecoding::plainText(QByteArray("\x00" "c\x00" "a", 4)), QStringLiteral("ca"));
    EXPECT_EQ(TextDecoding::plainText(QByteArray("a\x00" "b", 3)), QString::fromUtf8("a\0b", 3));  // odd: UTF-8 keeps it
    // A cut start of a longer text loses only the character the cut split.
    EXPECT_EQ(TextDecoding::plainText("a\xC3\xA9\xE6\x97", true), QStringLiteral("a\u00E9"));
    EXPECT_EQ(TextDecoding::plainText(QByteArray("\xFF\xFE" "a\x00=\xD8", 6), true), QStringLiteral("a"));
    EXPECT_EQ(TextDecoding::plainText(QByteArray()), QString());
}

}  // namespace
