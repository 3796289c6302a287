/*
 * Exercises the Markdown notes kept beside stored files: writing them, reading their front matter
 * and body back, and patching the stored path in place. Each fixture test works in its own
 * temporary root, where notes land under workplace and are compared as raw bytes or as decoded
 * text. Several tests feed what was read into the next write, so a small loss in quoting or body
 * handling would show up over the rounds. One test also switches a process-wide shortcut off and
 * on to prove that both routes give the same result.
 */
#include "VaultTestPrinters.h"

#include "foundation/AtomicFile.h"
#include "foundation/Shortcuts.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// A missing or unreadable file gives empty bytes, just like an empty file, so tests that care
// about absence check it by QFile::exists.
QByteArray readBytes(const QString& path) { return AtomicFile::read(path).value_or(QByteArray()); }

class CompanionNoteTest : public ::testing::Test {
protected:
    // Built anew for each test and deleted with its contents when the fixture is destroyed, so
    // notes with the same id cannot meet across tests.
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString note(const QString& rel) const { return root() + u'/' + rel; }
};

TEST_F(CompanionNoteTest, GoldenBytesWithoutTags)
{
    // The note name is built from the id and the file name without its extension: 17 and
    // 3fa9c0d1_report.pdf give file_17_3fa9c0d1_report.md. With neither tags nor body, the note
    // ends at the blank line after the title.
    const QString rel = CompanionNote::writeMarkdown(root(), 17, "3fa9c0d1_report.pdf", "vault/2024/05/3fa9c0d1_report.pdf", {}, "");
    EXPECT_EQ(rel, "workplace/file_17_3fa9c0d1_report.md");
    EXPECT_EQ(readBytes(note(rel)), QByteArray("---\n"
                                               "source_file_id: 17\n"
                                               "source_filename: \"3fa9c0d1_report.pdf\"\n"
                                               "hosted_path: \"vault/2024/05/3fa9c0d1_report.pdf\"\n"
                                               "tags: []\n"
                                               "converted_from: original\n"
                                               "---\n"
                                               "\n"
                                               "# 3fa9c0d1_report\n"
                                               "\n"));
}

TEST_F(CompanionNoteTest, GoldenBytesWithTags)
{
    // The absolute path must be stored from vault/ onwards, so that the note does not depend on
    // where the workspace lies. With an empty body and some tags, a generated line naming the tags
    // takes the body's place.
    const QString rel = CompanionNote::writeMarkdown(root(), 17, "3fa9c0d1_report.pdf",
                                                     "/Users/me/PlivetWorkspace/vault/2024/05/3fa9c0d1_report.pdf",
                                                     {"invoice", "2024"}, "");
    EXPECT_EQ(readBytes(note(rel)), (QString("---\n"
                                             "source_file_id: 17\n"
                                             "source_filename: \"3fa9c0d1_report.pdf\"\n"
                                             "hosted_path: \"vault/2024/05/3fa9c0d1_report.pdf\"\n"
                                             "tags: \n"
                                             "  - \"invoice\"\n"
                                             "  - \"2024\"\n"
                                             "converted_from: original\n"
                                             "---\n"
                                             "\n"
                                             "# 3fa9c0d1_report\n"
                                             "\n") +
                                     u(u"标签：invoice、2024"))
                                        .toUtf8());
}

TEST_F(CompanionNoteTest, SummaryIsTheBodyUnchanged)
{
    // Leading spaces and the final line break are there to show that the writer does not trim a
    // body it is given, unlike persistBinding, which trims its extracted text.
    const QString body = QStringLiteral("  Line one\n\n## AI 摘要\n\nsummary\n");
    const QString rel = CompanionNote::writeMarkdown(root(), 2, "a.txt", "vault/2024/05/a.txt", {"x"}, body);
    EXPECT_TRUE(QString::fromUtf8(readBytes(note(rel))).endsWith("# a\n\n" + body));
}

TEST_F(CompanionNoteTest, WriteFailureThrowsAndLeavesNothing)
{
    // A plain file takes the name of the folder the note needs, so the write must fail on any
    // platform without touching permissions.
    ASSERT_TRUE(AtomicFile::write(note("workplace"), "not a folder"));
    EXPECT_THROW(CompanionNote::writeMarkdown(root(), 1, "a.txt", "vault/a.txt", {}, ""), CompanionNote::WriteError);
    EXPECT_EQ(readBytes(note("workplace")), QByteArray("not a folder"));
    // The scanner's binding swallows the same failure.
    VaultScanner::persistBinding(root(), 1, "a.txt", "vault/a.txt", {}, "text");
    // An exception escaping persistBinding would fail the test before this line, so only the
    // untouched bytes are left to check.
    EXPECT_EQ(readBytes(note("workplace")), QByteArray("not a folder"));
}

TEST_F(CompanionNoteTest, PersistBindingUsesTheExtractedText)
{
    // The surrounding white space is cut before writing, so the body is just "extracted".
    VaultScanner::persistBinding(root(), 4, "3fa9c0d1_a.pdf", "vault/2024/05/3fa9c0d1_a.pdf", {"t"}, "  \n extracted \n");
    const QString text = QString::fromUtf8(readBytes(note("workplace/file_4_3fa9c0d1_a.md")));
    EXPECT_TRUE(text.endsWith("# 3fa9c0d1_a\n\nextracted")) << text.toStdString();
    // Same id and name, so this rewrites the same note. Text that is blank after trimming counts
    // as no text, and the generated tag line replaces the earlier body.
    VaultScanner::persistBinding(root(), 4, "3fa9c0d1_a.pdf", "vault/2024/05/3fa9c0d1_a.pdf", {"t", "u"}, " \n");
    EXPECT_TRUE(QString::fromUtf8(readBytes(note("workplace/file_4_3fa9c0d1_a.md"))).endsWith(u(u"\n\n标签：t、u")));
}

TEST_F(CompanionNoteTest, TagsFromMarkdown)
{
    struct Case {
        const char* name;
        QByteArray text;
        // Nullopt means that the note states no tags, while an empty list means that it states
        // there are none. The cases keep the two apart: "tags: []" gives an empty list, but a bare
        // "tags:" with no items gives nullopt.
        std::optional<QStringList> tags;
    };
    // Block and inline lists treat empty entries differently: [ , "", z ] yields only z, while a
    // block item of "" is kept. A block ends at the first unindented line, so in the "indented
    // lines skipped" case the item c after "next: 1" is not read. The two older forms hold
    // backslashes that are not valid escapes, and these must be read as plain characters.
    const Case cases[] = {
        {"block list", "---\ntags: \n  - \"a\"\n  - \"b\"\nconverted_from: original\n---\n", QStringList{"a", "b"}},
        {"empty inline", "---\ntags: []\n---\n", QStringList{}},
        {"inline list", "---\ntags: [x, \"y\"]\n---\n", QStringList{"x", "y"}},
        {"inline list drops empty", "tags: [ , \"\", z ]\n", QStringList{"z"}},
        {"no tags line", "---\nsource_file_id: 1\n---\n\n# t\n", std::nullopt},
        {"tags line without items", "---\ntags: \nconverted_from: original\n---\n", std::nullopt},
        {"indented lines skipped", "tags:\n  - a\n   note\n  - b\nnext: 1\n  - c\n", QStringList{"a", "b"}},
        {"empty item kept", "tags:\n  - \"\"\n  - x\n", QStringList{"", "x"}},
        {"body line when the front matter has none", "# t\n\ntags: [q]\n", QStringList{"q"}},
        {"first tags line decides", "tags: []\ntags: [a]\n", QStringList{}},
        {"unquoted item", "tags:\n  - plain tag  \n", QStringList{"plain tag"}},
        {"older unescaped backslash", "tags:\n  - \"C:\\dir\"\n", QStringList{"C:\\dir"}},
        {"older quote before the end", "tags:\n  - \"x\\\"\n", QStringList{"x\\"}},
        {"escapes after plain text", "tags:\n  - \"a\\nb\\u00e9\"\n  - \"c\"\n", QStringList{"a\nb\u00e9", "c"}},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, so the case name in the failure message is what
        // tells them apart.
        const QString path = note(QStringLiteral("n.md"));
        ASSERT_TRUE(AtomicFile::write(path, c.text));
        EXPECT_EQ(VaultScanner::tagsFromMarkdown(path), c.tags) << c.name;
    }
    EXPECT_EQ(VaultScanner::tagsFromMarkdown(note("missing.md")), std::nullopt);
    // The tags line itself is valid, yet the bad bytes after it make the whole note unreadable, so
    // the result is nullopt and not {"a"}.
    ASSERT_TRUE(AtomicFile::write(note("bad.md"), QByteArray("tags: [a]\n\xff\xfe")));
    EXPECT_EQ(VaultScanner::tagsFromMarkdown(note("bad.md")), std::nullopt);  // not UTF-8: unreadable
}

TEST_F(CompanionNoteTest, AwkwardTagsSurviveRepeatedRewrites)
{
    // Each tag strains the quoting in its own way: quotes, lone and trailing backslashes, a real
    // line break, the two characters \n as text, and a tag that looks like a front matter fence.
    const QStringList tags{u(u"say \"hi\""), "back\\slash", "\\", "\"", "ends with \\\"", "two\nlines",
                           u(u"旅行"), "\\n literal", "---"};
    QStringList current = tags;
    for (int round = 0; round < 5; ++round) {
        const QString rel = CompanionNote::writeMarkdown(root(), 3, "3fa9c0d1_a.pdf", "vault/2024/05/3fa9c0d1_a.pdf",
                                                         current, "body");
        const std::optional<QStringList> read = VaultScanner::tagsFromMarkdown(note(rel));
        ASSERT_TRUE(read);
        // Compared with the original tags and not with the previous round, so escaping that adds
        // or drops one backslash per rewrite cannot pass.
        EXPECT_EQ(*read, tags) << round;
        current = *read;
        // The tag "---" sits inside the front matter, so this also shows that a quoted fence does
        // not move the point where the body starts.
        EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(root(), rel), "body") << round;
    }
    // A double quote is written with a backslash before it.
    EXPECT_TRUE(readBytes(note("workplace/file_3_3fa9c0d1_a.md")).contains("  - \"say \\\"hi\\\"\"\n"));
}

TEST_F(CompanionNoteTest, FileNamesCannotAddFrontMatterLines)
{
    // Written unquoted, this name would close its own string, end the front matter and supply a
    // second id and tag list. Quoting has to turn its line breaks into escapes so that it stays on
    // one line.
    const QString hostile = QStringLiteral("x\"\n---\nsource_file_id: 99\ntags: [evil]\n---\n\\.pdf");
    const QString rel = CompanionNote::writeMarkdown(root(), 5, hostile, "vault/2024/05/" + hostile, {"good"}, "body text");
    const QString text = QString::fromUtf8(readBytes(note(rel)));
    // Still ten lines before the body, the front matter closed on line 7.
    const QStringList lines = text.split(u'\n');
    // Fatal, because the checks below index into the list.
    ASSERT_GE(lines.size(), 11);
    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[7], "---");
    EXPECT_EQ(lines[1], "source_file_id: 5");
    // If the name had broken out, the id could read as 99 or the tags as evil. Getting the exact
    // name back also shows that nothing was stripped to achieve this.
    const CompanionNote::FrontMatter fm = CompanionNote::readFrontMatter(text);
    EXPECT_EQ(fm.sourceFileId, std::optional<qint64>(5));
    EXPECT_EQ(fm.sourceFilename, std::optional<QString>(hostile));
    // The expected value goes through the same path normaliser that stored paths use, since the
    // name contains characters which that step may treat specially.
    EXPECT_EQ(fm.hostedPath, std::optional<QString>(VaultPaths::storedAssetRelative("vault/2024/05/" + hostile)));
    EXPECT_EQ(fm.tags, std::optional<QStringList>(QStringList{"good"}));
    EXPECT_EQ(VaultScanner::tagsFromMarkdown(note(rel)), std::optional<QStringList>(QStringList{"good"}));
    EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(root(), rel), "body text");
}

TEST_F(CompanionNoteTest, NamesWithDashesKeepTheirBody)
{
    // Dashes appear in the file name, the path, the title and a tag, so splitting the note at the
    // first runs of three dashes would cut inside a value and return the wrong body.
    const QString rel = CompanionNote::writeMarkdown(root(), 6, "3fa9c0d1_a---b.pdf", "vault/2024/05/3fa9c0d1_a---b.pdf",
                                                     {"x---y"}, "text");
    EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(root(), rel), "text");
}

TEST_F(CompanionNoteTest, ALineBreakInTheTitleDoesNotLeakIntoTheBody)
{
    // The title comes from the file name. If its line break were written as it is, "lines" would
    // fall below the heading and be read as body.
    const QString name = QStringLiteral("3fa9c0d1_two\nlines.pdf");
    QString body = "kept";
    for (int round = 0; round < 3; ++round) {
        const QString rel = CompanionNote::writeMarkdown(root(), 8, name, "vault/2024/05/x.pdf", {}, body);
        // The body that was read goes into the next write, so any leaked part of the title would
        // pile up round after round.
        body = CompanionNote::markdownSummaryPreservingBody(root(), rel);
        EXPECT_EQ(body, "kept") << round;
    }
}

TEST_F(CompanionNoteTest, SummaryPreservingBody)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char16_t* body;
    };
    // A complete front matter and title with nothing after them, so the cases that append to it
    // differ only in their body.
    const QByteArray head = "---\nsource_file_id: 1\nsource_filename: \"a.pdf\"\nhosted_path: \"vault/a.pdf\"\ntags: []\n"
                            "converted_from: original\n---\n\n# a\n\n";
    // Only the first two fences count, so a later "---" stays in the body as a horizontal rule.
    // When no fence stands on its own line, the first two runs of dashes still act as fences:
    // a---b---c---d leaves c---d. Fewer than two fences give an empty body, not the whole text.
    const Case cases[] = {
        {"empty body", head, u""},
        {"body and summary", head + "text\n\n## AI 摘要\n\nsum\n", u"text\n\n## AI 摘要\n\nsum"},
        {"horizontal rule in the body", head + "one\n---\ntwo", u"one\n---\ntwo"},
        {"only one fence", "---\nno end", u""},
        {"no front matter", "plain text", u""},
        {"title only", "---\n---\n# lone title", u""},
        {"no title", "---\nx: 1\n---\n\nbody first\nline", u"body first\nline"},
        {"fences inside lines", "a---b---c---d", u"c---d"},
        {"CRLF note", "---\r\ntags: []\r\n---\r\n\r\n# t\r\n\r\nbody\r\n", u"body"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AtomicFile::write(note("workplace/n.md"), c.text));
        EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(root(), "workplace/n.md"), u(c.body)) << c.name;
    }
    // A missing note reads as an empty body, with no exception, so a caller cannot tell it from a
    // note that has none.
    EXPECT_EQ(CompanionNote::markdownSummaryPreservingBody(root(), "workplace/missing.md"), "");
}

TEST(CompanionNote, PlaceholderBodies)
{
    EXPECT_TRUE(CompanionNote::isPlaceholderBody(""));
    // The ideographic space U+3000 counts as blank along with the ASCII white space.
    EXPECT_TRUE(CompanionNote::isPlaceholderBody(" \n\t\u3000"));
    // The tag line the writer generates is no real content, even after a line break. Text in front
    // of it, as in the last check, makes the body real.
    EXPECT_TRUE(CompanionNote::isPlaceholderBody(u(u"\n标签：a、b")));
    EXPECT_FALSE(CompanionNote::isPlaceholderBody("text"));
    EXPECT_FALSE(CompanionNote::isPlaceholderBody(u(u"x 标签：a")));
}

TEST_F(CompanionNoteTest, PatchHostedPath)
{
    const QString rel = CompanionNote::writeMarkdown(root(), 9, "3fa9c0d1_a.pdf", "vault/2024/05/3fa9c0d1_a.pdf", {"t"}, "b");
    const QString path = note(rel);
    // Already current: nothing is written, the modification time stays.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    {
        // The block closes the file before the patch runs, so the old time is on disk and no open
        // handle is in the way.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    // The absolute path reduces to the stored one, so the comparison must be made on the relative
    // form. A needless rewrite would replace the hour-old time checked next.
    VaultScanner::patchMarkdownHostedPath(root(), rel, "/other/PlivetWorkspace/vault/2024/05/3fa9c0d1_a.pdf");
    EXPECT_EQ(QFileInfo(path).lastModified(), before);

    // Moved: only the hosted path changes.
    const QByteArray old = readBytes(path);
    VaultScanner::patchMarkdownHostedPath(root(), rel, "vault/2024/06/3fa9c0d1_a.pdf");
    // The expected note is the old one with a single replacement, so a change to the tags, title
    // or body would fail as well.
    QByteArray want = old;
    want.replace("hosted_path: \"vault/2024/05/3fa9c0d1_a.pdf\"", "hosted_path: \"vault/2024/06/3fa9c0d1_a.pdf\"");
    EXPECT_EQ(readBytes(path), want);

    // An empty target, a note without hosted path and a missing note are left alone.
    VaultScanner::patchMarkdownHostedPath(root(), rel, "/x/PlivetWorkspace");
    // This target names the workspace folder itself, with nothing below it, so no relative path
    // remains to be written.
    EXPECT_EQ(readBytes(path), want);
    ASSERT_TRUE(AtomicFile::write(note("workplace/plain.md"), "no front matter"));
    VaultScanner::patchMarkdownHostedPath(root(), "workplace/plain.md", "vault/a");
    EXPECT_EQ(readBytes(note("workplace/plain.md")), QByteArray("no front matter"));
    VaultScanner::patchMarkdownHostedPath(root(), "workplace/missing.md", "vault/a");
    EXPECT_FALSE(QFile::exists(note("workplace/missing.md")));
}

TEST_F(CompanionNoteTest, PatchHostedPathHandlesOlderFormsAndSpecialCharacters)
{
    // White space (a line break included) after the key, as older notes may have it.
    ASSERT_TRUE(AtomicFile::write(note("workplace/o.md"), "---\nhosted_path:\n  \"old/x.pdf\"\n---\n"));
    // The dollar sign and the quotes must arrive as plain text, not as parts of a replacement
    // pattern. The line break and spaces after the key shrink to one space.
    VaultScanner::patchMarkdownHostedPath(root(), "workplace/o.md", "vault/$1 \"q\".pdf");
    EXPECT_EQ(readBytes(note("workplace/o.md")), QByteArray("---\nhosted_path: \"vault/$1 \\\"q\\\".pdf\"\n---\n"));
    // The escaped quote is matched whole on the next move.
    VaultScanner::patchMarkdownHostedPath(root(), "workplace/o.md", "vault/b.pdf");
    // A match that stopped at the first quote, the escaped one, would leave q\".pdf" behind the
    // new path.
    EXPECT_EQ(readBytes(note("workplace/o.md")), QByteArray("---\nhosted_path: \"vault/b.pdf\"\n---\n"));
}

// A note whose hosted path reads right already is told from its bytes; every note, right or
// not, must come out of the patch as it does when each note is decoded and searched.
TEST_F(CompanionNoteTest, ANoteReadingRightIsToldFromItsBytesAsThePatchWouldTellIt)
{
    const QByteArray bad("\xff\xfe", 2);
    // Each pair is a note's bytes and the path asked for, with no expected result, because the two
    // routes are compared with each other. The pairs aim at near misses for a byte search: one
    // path being the start of the other, another key ending in hosted_path, an unquoted line
    // before the quoted one, odd spacing, escapes, and invalid UTF-8 after a line that matches.
    const QList<QPair<QByteArray, QString>> cases{
        {"---\nhosted_path: \"vault/a.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: \"vault/a.pdf\"\n---\n", "vault/b.pdf"},
        {"---\nhosted_path: \"vault/a.pdf\"\n---\n", "vault/a"},
        {"---\nhosted_path: \"vault/a\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path:\t\"vault/a.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path:  \"vault/a.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: vault/a.pdf\nhosted_path: \"vault/a.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: vault/a.pdf\nhosted_path: \"vault/b.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nold_hosted_path: \"vault/a.pdf\"\nhosted_path: \"vault/b.pdf\"\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: \"vault/a.pdf\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: \"vault/\\\"q\\\" \\\\x.pdf\"\n---\n", "vault/\"q\" \\x.pdf"},
        {"---\nhosted_path: \"vault/\\\"q\\\".pdf\"\n---\n", "vault/\"q\" \\x.pdf"},
        {QString(u(u"---\nhosted_path: \"vault/\u00e9t\u00e9.pdf\"\n---\n")).toUtf8(), u(u"vault/\u00e9t\u00e9.pdf")},
        {QString(u(u"---\nhosted_path: \"vault/ete.pdf\"\n---\n")).toUtf8(), u(u"vault/\u00e9t\u00e9.pdf")},
        {QString(u(u"---\nhosted_path: \"vault/x\\u2028y.pdf\"\n")).toUtf8(), u(u"vault/x\u2028y.pdf")},
        {"---\nhosted_path: \"vault/a.pdf\"\n" + bad + "\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: \"vault/b.pdf\"\n" + bad + "\n---\n", "vault/a.pdf"},
        {"---\nsource_file_id: 3\n---\n", "vault/a.pdf"},
        {"---\nhosted_path: \"vault/a.pdf\"\n---\n", "/x/PlivetWorkspace"},
        {"", "vault/a.pdf"},
    };
    for (const auto& [bytes, hosted] : cases) {
        // Index 0 holds the outcome with the shortcut off and index 1 with it on.
        QByteArray told[2];
        std::optional<QByteArray> returned[2];
        for (const int quick : {0, 1}) {
            // The mask clears just the one bit, so the other shortcuts stay on in both runs and
            // cannot cause a difference.
            Shortcuts::setEnabled(quick ? Shortcuts::all : Shortcuts::all & ~Shortcuts::hostedPathCheck);
            // Written again for each run, since the first may have patched the file and the second
            // would then start from other bytes.
            ASSERT_TRUE(AtomicFile::write(note("workplace/n.md"), bytes));
            returned[quick] = VaultScanner::patchNoteHostedPath(root(), "workplace/n.md", bytes, hosted);
            told[quick] = readBytes(note("workplace/n.md"));
        }
        // The setting outlives this test, so it is put back for whatever runs next.
        Shortcuts::setEnabled(Shortcuts::all);
        EXPECT_EQ(returned[1], returned[0]) << bytes.toStdString() << " / " << hosted.toStdString();
        EXPECT_EQ(told[1], told[0]) << bytes.toStdString() << " / " << hosted.toStdString();
    }
}

TEST(CompanionNote, QuotingRoundTrips)
{
    // These cover a null string, characters that need escapes, other line separators such as
    // U+2028 and the vertical tab, and text that already looks like an escape and must not turn
    // into "A".
    for (const QString& v : {QString(), QStringLiteral("plain"), QStringLiteral("a\"b\\c"), u(u"x\u2028y\r\nz\u000B"),
                             QStringLiteral("\\u0041")}) {
        const QString q = CompanionNote::quoted(v);
        EXPECT_FALSE(q.contains(u'\n'));
        // The tail shows that reading stops at the closing quote. The second value returned is the
        // length consumed, quotes included: "plain" gives 7, which lets a caller go on from there.
        const auto back = CompanionNote::unquoted(q + "tail");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->first, v);
        EXPECT_EQ(back->second, q.size());
    }
    // Both quotes are required: a string left open and one that never opens each give nullopt.
    EXPECT_EQ(CompanionNote::unquoted(QStringLiteral("\"open")), std::nullopt);
    EXPECT_EQ(CompanionNote::unquoted(QStringLiteral("bare")), std::nullopt);
}

}  // namespace
