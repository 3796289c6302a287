// The text loader: emptiness, the binary test, the cut at 400,000 bytes and the encodings.
#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "window/TextFileLoader.h"

#include <QFile>

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = TextFileLoader::Outcome::Kind;

// `text` in the ICU code page `name`.
QByteArray encoded(const QString& text, const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), &ucnv_close);
    QByteArray out(text.size() * 4 + 8, '\0');
    const int32_t n = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name;
    out.truncate(n);
    return out;
}

QByteArray utf16le(const QString& text, bool mark)
{
    QByteArray out = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

class TextFileLoaderTest : public TempHomeTest {
protected:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("file.txt"))
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes));
        return path;
    }
};

TEST_F(TextFileLoaderTest, OutcomesOfSmallFiles)
{
    QByteArray blank;
    for (int i = 0; i < 2000; ++i) blank.append(" \t\n"[i % 3]);
    QByteArray controls(300, '\x01');
    QByteArray asciiUtf16 = utf16le(QStringLiteral("plain words"), false);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool treatAsText;
        TextFileLoader::Outcome expected;
    };
    const QList<Case> cases = {
        {"zero bytes", {}, false, {Kind::empty, {}, false}},
        {"blank", blank, false, {Kind::empty, {}, false}},
        {"utf16 with mark passes the binary test", utf16le(QStringLiteral("héllo"), true), false, {Kind::ok, QStringLiteral("héllo"), false}},
        {"utf16 without mark is binary", asciiUtf16, false, {}},
        {"utf16 without mark as text", asciiUtf16, true, {Kind::ok, QStringLiteral("plain words"), false}},
        {"controls as text", controls, true, {Kind::ok, QString(300, QChar(1)), false}},
        {"controls", controls, false, {}},
        {"blank lines kept", "\n\nmiddle\n\n", false, {Kind::ok, QStringLiteral("\n\nmiddle\n\n"), false}},
        {"utf8 mark dropped", "\xEF\xBB\xBFtext", false, {Kind::ok, QStringLiteral("text"), false}},
        {"no decoder but Latin-1", "caf\xE9 \xFF", false, {Kind::ok, QStringLiteral("café ÿ"), false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFileLoader::load(write(c.bytes), c.treatAsText), c.expected) << c.name;

    EXPECT_EQ(TextFileLoader::load(home.file("missing.txt"), true).kind, Kind::failed);
    EXPECT_EQ(TextFileLoader::load(home.path(), true).kind, Kind::failed) << "a folder";
}

TEST_F(TextFileLoaderTest, BinaryTestCountsControlBytesOfTheSample)
{
    const auto sample = [](qsizetype size, qsizetype controls, char control) {
        QByteArray bytes(size, 'a');
        for (qsizetype i = 0; i < controls; ++i) bytes[i * 3 % size] = control;
        return bytes;
    };
    EXPECT_FALSE(TextFileLoader::isProbablyBinary(sample(4096, 512, '\x02')));
    EXPECT_TRUE(TextFileLoader::isProbablyBinary(sample(4096, 513, '\x02')));
    EXPECT_FALSE(TextFileLoader::isProbablyBinary(sample(100, 12, '\0')));
    QByteArray thirteen = sample(100, 12, '\0');
    thirteen[1] = '\x1F';
    EXPECT_TRUE(TextFileLoader::isProbablyBinary(thirteen));
    // Only the first 4,096 bytes count; tab, line feed and carriage return are no controls.
    EXPECT_FALSE(TextFileLoader::isProbablyBinary(QByteArray(4096, '\t') + QByteArray(10000, '\0')));
    EXPECT_FALSE(TextFileLoader::isProbablyBinary(QByteArray("\xFE\xFF\0\0\0\0\0\0", 8)));
    EXPECT_FALSE(TextFileLoader::isProbablyBinary({}));
}

TEST_F(TextFileLoaderTest, LongFilesAreCutAfterTheirLastWholeLine)
{
    const QByteArray line = QByteArray(99, 'x') + '\n';
    const QByteArray exact = line.repeated(4000);  // 400,000 bytes
    auto outcome = TextFileLoader::load(write(exact), false);
    EXPECT_EQ(outcome.kind, Kind::ok);
    EXPECT_EQ(outcome.text.size(), 400000);
    EXPECT_FALSE(outcome.truncated);

    outcome = TextFileLoader::load(write(exact.left(399990) + "yyyyyyyyyyy"), false);  // 400,001 bytes
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.text.size(), 399900);
    EXPECT_TRUE(outcome.text.endsWith(QLatin1Char('\n')));

    outcome = TextFileLoader::load(write(QByteArray(500000, 'z')), false);
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.text, QString(400000, QLatin1Char('z')));

    // A UTF-8 character split by a cut without line ends is dropped rather than garbling the head.
    outcome = TextFileLoader::load(write(QByteArray(399999, 'a') + "\xC3\xA9" + QByteArray(1000, 'b')), false);
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.text, QString(399999, QLatin1Char('a')));
    // So is a Shift JIS character: the cut after one byte of ASCII falls inside the 200,000th
    // two-byte character.
    const QString kana = QStringLiteral("テキスト").repeated(50001);
    outcome = TextFileLoader::load(write("a" + encoded(kana, "Shift_JIS")), false);
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.text, QStringLiteral("a") + kana.left(199999));

    // UTF-16 is cut after its last line feed unit, at an even offset, and still decodes.
    const QString lines = QStringLiteral("ünïcode line\n").repeated(19230) + QStringLiteral("tail text");
    const QByteArray utf16 = utf16le(lines, true);
    ASSERT_EQ(utf16.size(), 500000);
    outcome = TextFileLoader::load(write(utf16), false);
    ASSERT_EQ(outcome.kind, Kind::ok);
    EXPECT_TRUE(outcome.truncated);
    EXPECT_EQ(outcome.text, QStringLiteral("ünïcode line\n").repeated(15384));
}

TEST_F(TextFileLoaderTest, HugeSparseFileReadsOnlyItsHead)
{
    const QString path = home.file("sparse.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("head line\n");
    ASSERT_TRUE(file.resize(qint64(4) << 30));
    file.close();
    const auto outcome = TextFileLoader::load(path, true);
    EXPECT_EQ(outcome.kind, Kind::ok);
    EXPECT_TRUE(outcome.truncated);
    EXPECT_LE(outcome.text.size(), 400000);
}

// The preview reads text of unknown encoding as extraction does; short legacy texts, which the
// code pages' shared byte ranges make hardest, preview as what they were written in.
TEST_F(TextFileLoaderTest, CodePagesDecodeToTheirText)
{
    struct Case {
        const char* codePage;
        QString text;
    };
    const QList<Case> cases = {
        {"Shift_JIS", QStringLiteral("日本語のテキスト")},
        {"Shift_JIS", QStringLiteral("メモ")},
        {"EUC-JP", QStringLiteral("日本語のテキスト")},
        {"Big5", QStringLiteral("會議記錄")},
        {"GBK", QStringLiteral("会议记录")},
        {"windows-1252", QStringLiteral("“Smart quotes” cost €5 — naïve café… ‘ok’")},
        {"macintosh", QStringLiteral("Caf\u00E9 \u00C5")},  // 0x81 is unassigned in Windows-1252
    };
    for (const Case& c : cases) {
        const auto outcome = TextFileLoader::load(write(encoded(c.text, c.codePage)), true);
        EXPECT_EQ(outcome, (TextFileLoader::Outcome{Kind::ok, c.text, false})) << c.codePage;
    }
    // UTF-16 without a mark is taken in the byte order its zero bytes show, before UTF-8.
    QByteArray be;
    for (const QChar ch : QStringLiteral("Big end")) be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
    EXPECT_EQ(TextFileLoader::decode(be), QStringLiteral("Big end"));
    // Even-length Latin text is never taken for UTF-16.
    EXPECT_EQ(TextFileLoader::decode("caf\xE9"), QStringLiteral("café"));
    // An unpaired surrogate refuses UTF-16.
    const auto lone = TextFileLoader::decode(QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6));
    ASSERT_TRUE(lone);
    EXPECT_FALSE(lone->contains(QChar(0xD800)));
}

}  // namespace
