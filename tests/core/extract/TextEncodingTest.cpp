/*
 * Writes sample texts to disk in several encodings and checks that DocumentExtractor::extract
 * reads them back without being told which was used. Most bytes come from the system's iconv, so
 * the samples do not depend on the decoder under test, but /usr/bin/iconv must be present. All
 * samples go into one list, and a single loop writes, extracts and checks each of them. A wrong
 * guess shows as a missing phrase, as CJK characters in a Latin text or as a text detected as
 * Chinese.
 */
#include "extract/AutoTaggerAnalysis.h"
#include "extract/DocumentExtractor.h"
#include "tagging/Tag.h"
#include "tagging/TagWeightBox.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// `text` as iconv writes it in `charset`.
QByteArray iconv(const QString& text, const char* charset)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QString::fromLatin1(charset)});
    process.write(text.toUtf8());
    // iconv reads until its input ends. With the channel left open it would go on waiting, and
    // waitForFinished would give up after 10 seconds.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000));
    // A character that the charset cannot hold makes iconv fail, so a badly chosen sample shows up
    // here. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_EQ(process.exitCode(), 0) << charset;
    return process.readAllStandardOutput();
}

// Han, kana or hangul: what bytes of a Latin page turn into when read as UTF-16 or a CJK table.
bool hasCjk(const QString& text)
{
    // Going through UCS-4 joins surrogate pairs, so Han characters outside the basic plane are
    // found too.
    for (char32_t c : text.toUcs4()) {
        const auto script = QChar::script(c);
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
            script == QChar::Script_Hangul)
            return true;
    }
    return false;
}

class TextEncodings : public TempHomeTest {
protected:
    // The weight box is shared by the whole process; setting the defaults keeps the tag checks
    // independent of what another test left in it.
    void SetUp() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes));
        return path;
    }
    // The bytes with one more at the end, so that a page comes in both lengths.
    static QByteArray twin(const QByteArray& bytes) { return bytes + '\n'; }
};

TEST_F(TextEncodings, LegacyAndUnicodeFilesReadAsWritten)
{
    // The meta tag goes on naming iso-8859-1 when this page is written as UTF-16 below, so in
    // those cases the declaration contradicts the bytes and must not decide.
    const QString page = u("<html><head><meta charset=\"iso-8859-1\"><title>Caf\u00E9 cr\u00E8me</title></head>"
                           "<body><p>Le g\u00E2teau de J\u00E9r\u00F4me co\u00FBte peu. La cr\u00E8me br\u00FBl\u00E9e "
                           "du caf\u00E9 est servie \u00E0 midi.</p></body></html>");
    // The euro sign and the dash exist in Windows-1252 but not in ISO-8859-1, so reading the note
    // as the latter would lose them.
    const QString note = u("Le caf\u00E9 co\u00FBte 3 \u20AC le matin \u2013 \u00AB servi chaud \u00BB.\n");
    const QString japanese = u("\u65E5\u672C\u8A9E\u306E\u8AAC\u660E\u66F8\u3067\u3059\u3002\u6771\u4EAC\u306E\u5730\u56F3\u3002\n");

    struct Case {
        QString name;
        QByteArray bytes;
        QString expected;  // a part of the text; empty: any text without CJK, which Latin bytes never give
    };
    QList<Case> cases;
    const QByteArray latin1 = iconv(page, "ISO-8859-1");
    const QString latin1Text = u("Le g\u00E2teau de J\u00E9r\u00F4me");
    // Text in UTF-16 has an even number of bytes, so a Latin page of even length is the one that
    // could pass for it. The two conditions make made.html even and made-odd.html odd whatever the
    // length of `page`.
    cases.append({u("made.html"), latin1.size() % 2 == 0 ? latin1 : twin(latin1), latin1Text});
    cases.append({u("made-odd.html"), latin1.size() % 2 == 0 ? twin(latin1) : latin1, latin1Text});
    const QByteArray cp1252 = iconv(note, "WINDOWS-1252");
    cases.append({u("note.txt"), cp1252, u("caf\u00E9 co\u00FBte 3 \u20AC")});
    cases.append({u("note-twin.txt"), twin(cp1252), u("caf\u00E9 co\u00FBte 3 \u20AC")});
    for (const char* charset : {"UTF-16LE", "UTF-16BE", "UTF-16"}) {  // plain UTF-16 carries a mark
        const QString suffix = QString::fromLatin1(charset).toLower();
        cases.append({u("note-") + suffix + u(".txt"), iconv(note, charset), u("caf\u00E9 co\u00FBte 3 \u20AC")});
        cases.append({u("page-") + suffix + u(".html"), iconv(page, charset), latin1Text});
    }
    // iconv writes no mark when the byte order is named, so the big-endian mark is put in front by
    // hand.
    cases.append({u("note-bom-be.txt"), QByteArray("\xFE\xFF", 2) + iconv(note, "UTF-16BE"), u("caf\u00E9")});
    cases.append({u("japanese.txt"), iconv(japanese, "SHIFT_JIS"), japanese.trimmed()});
    // A very short sample: 8 characters in 16 bytes, which leaves little evidence for telling the
    // encoding.
    cases.append({u("memo.txt"), iconv(u("日本語のテキスト"), "SHIFT_JIS"), u("日本語のテキスト")});
    // Real pages written in ISO-8859-1, in their own length and one byte longer.
    for (const char* shipped : {"python.html", "news.html"}) {
        const QString path = QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/extract/data/latin1/") + QLatin1String(shipped);
        const QByteArray bytes = Fixtures::readFile(path);
        ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
        // Any name other than python.html gets the second phrase, so a page added to the list
        // needs its own expected text here.
        const QString expected = path.endsWith(u("python.html")) ? u("St\u00E9phane Bidoul") : u("J\u00E9r\u00F4me Carretero");
        cases.append({QFileInfo(path).fileName(), bytes, expected});
        cases.append({u("twin-") + QFileInfo(path).fileName(), twin(bytes), expected});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = write(c.name, c.bytes);
        const QString text = DocumentExtractor::extract(path).text;
        ASSERT_FALSE(text.isEmpty());
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(text.contains(c.expected)) << text.left(300).toStdString();
        }
        // Works in both directions: Latin samples must show no CJK, and the Japanese ones must
        // still have theirs.
        EXPECT_EQ(hasCjk(text), hasCjk(c.expected)) << text.left(300).toStdString();
        const auto language = Tag::detectLanguage(text);
        EXPECT_NE(language, u("zh-Hant"));
        EXPECT_NE(language, u("zh-Hans"));
        if (c.name.endsWith(u(".html"))) {
            // analyze gets the path and not the text above, so the tags are checked on its own
            // reading of the file. All HTML samples are Latin, so no tag may hold CJK.
            for (const QString& tag : AutoTagger::analyze(path).tags) EXPECT_FALSE(hasCjk(tag)) << tag.toStdString();
        }
    }
}

}  // namespace
