#include "foundation/TextDecoding.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(const char* s, qsizetype n) { return QByteArray(s, n); }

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
