/*
 * Checks how chat sessions are kept as Markdown files: the bytes written, the turns read back,
 * titles and renames, copies into a conversations folder, and the session list. Files are made
 * either through startSession and append or byte by byte, and the results are compared with what
 * ChatStore reads or leaves on disk. Tests give times in UTC while the files carry local time nine
 * hours ahead, so 00:30 UTC is written as 09:30. Fixed clocks make the file names predictable.
 */
#include "assistant/ChatStore.h"

#include "QtPrinters.h"
#include "TempHome.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <ctime>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so tests that care whether a file exists ask
// QFileInfo instead.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The day is fixed, and the hours are UTC. Times up to 14:59 fall on the same day in the test
// zone.
QDateTime utc(int h, int m, int s, int ms = 0) { return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms), QTimeZone::utc()); }

// The id and anchor are filled in so that tests can show they do not survive storage. What does
// survive is the path.
AskCitation cite(const QString& path) { return AskCitation{7, path, QStringLiteral("p.2")}; }

// Without an engine the turn's heading ends after the role label, which differs from an engine
// that is present but empty.
ChatTurn turn(ChatRole role, const QString& content, const QDateTime& at, std::optional<QString> engine = std::nullopt,
              QList<AskCitation> citations = {})
{
    ChatTurn t = ChatTurn::make(role, content, AppLanguage::en, at, std::move(engine));
    t.citations = std::move(citations);
    return t;
}

// Stored citations come back without ids and anchors, so a comparison of whole citations would
// fail; comparing paths tests what the file really holds.
QStringList paths(const QList<AskCitation>& citations)
{
    QStringList out;
    for (const AskCitation& c : citations) out.append(c.path);
    return out;
}

// Session files carry local time without a zone: every test runs in a zone far from UTC.
class ChatStoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // An unset TZ is remembered apart from an empty one, because the two mean different things
        // to the C library and TearDown must restore the right one.
        m_savedTz = tz ? std::optional<QByteArray>(tz) : std::nullopt;
        qputenv("TZ", "Asia/Tokyo");
        // The C library keeps the zone it last read; tzset makes it take up the new value before
        // any time is converted.
        tzset();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would run in the wrong zone
        // if this were left out.
        if (m_savedTz)
            qputenv("TZ", *m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    QString root() const { return home.file(QStringLiteral("Workspace")); }
    QString research(const QString& name) const { return root() + QStringLiteral("/research/") + name; }

private:
    std::optional<QByteArray> m_savedTz;
};

TEST_F(ChatStoreTest, SessionBytesInEnglishAndJapanese)
{
    // A turn is a heading with time, role and optional engine, then the content, an optional
    // citation block and a closing rule. The label and role names follow the language, while the
    // stamp and the list format do not.
    struct Case {
        AppLanguage lang;
        const char* expected;
    };
    const Case cases[] = {
        {AppLanguage::en,
         "# AI Assistant session\n\n> 2026-03-01 09:30:00\n"
         "\n## 2026-03-01 09:30:05 · Me\n\nWhat did the receipt cost?\n\n---\n"
         "\n## 2026-03-01 09:30:09 · AI Assistant · qwen2.5:7b\n\nIt cost 12.40 EUR.\n"
         "\nCitations\n- `vault/2026/03/1a2b3c4d-receipt.pdf`\n\n---\n"},
        {AppLanguage::ja,
         "# AI アシスタントのセッション\n\n> 2026-03-01 09:30:00\n"
         "\n## 2026-03-01 09:30:05 · 自分\n\nWhat did the receipt cost?\n\n---\n"
         "\n## 2026-03-01 09:30:09 · AI アシスタント · qwen2.5:7b\n\nIt cost 12.40 EUR.\n"
         "\n引用\n- `vault/2026/03/1a2b3c4d-receipt.pdf`\n\n---\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AppLanguages::rawValue(c.lang).toStdString());
        // Both languages start at the same clock time. With the first session still there, the
        // second would get a numbered name and the check on the file name would fail.
        QDir(root()).removeRecursively();
        // The 640 milliseconds are cut off, not rounded: the file name and the header both say
        // 09:30:00.
        const ManualClock clock(utc(0, 30, 0, 640));
        const QString file = ChatStore::startSession(root(), L10n::t(QStringLiteral("research.sessionTitle"), c.lang), clock);
        EXPECT_EQ(file, research(QStringLiteral("2026-03-01-093000.md")));  // local time, not UTC
        ChatStore::append(turn(ChatRole::user, QStringLiteral("What did the receipt cost?"), utc(0, 30, 5)), file, c.lang);
        ChatStore::append(turn(ChatRole::assistant, QStringLiteral("It cost 12.40 EUR."), utc(0, 30, 9),
                               QStringLiteral("qwen2.5:7b"), {cite(QStringLiteral("vault/2026/03/1a2b3c4d-receipt.pdf"))}),
                          file, c.lang);
        EXPECT_EQ(QString::fromUtf8(readAll(file)), QString::fromUtf8(c.expected));
    }
}

TEST_F(ChatStoreTest, TurnsRoundTripInEveryLanguage)
{
    const QStringList questions{
        "How much were the invoices?", "請求書の合計はいくら？", "发票总共多少钱？", "發票總共多少錢？",
        "¿Cuánto sumaron las facturas?", "Quanto somaram as faturas?", "Combien font les factures ?",
        "Wie viel kosten die Rechnungen?", "청구서 합계는 얼마인가요?"};
    // Questions are paired with languages by index, so a newly added language fails here until it
    // has a question too.
    ASSERT_EQ(questions.size(), AppLanguages::allCases().size());
    ManualClock clock(utc(1, 0, 0));
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const AppLanguage lang = AppLanguages::allCases()[i];
        SCOPED_TRACE(AppLanguages::rawValue(lang).toStdString());
        // A minute between sessions gives each its own file name, without a number added for a
        // clash.
        clock.advance(60'000);
        const QString file = ChatStore::startSession(root(), L10n::t(QStringLiteral("research.sessionTitle"), lang), clock);
        // The answer holds a rule of its own, list lines that begin like citation lines and a
        // trailing colon line that is long enough to stay.
        const QString answer = questions[i] + QStringLiteral("\n\n| a | b |\n---\n- item\n- `config.yaml` sets the port\n"
                                                             "- `vault/x.pdf`\n\nThe invoices below all come from the same supplier:");
        // The quarter second is lost when the stamp is written, which is why times are compared in
        // whole seconds below.
        const ChatTurn asked = turn(ChatRole::user, questions[i], clock.now().addMSecs(1'250));
        const ChatTurn answered = turn(ChatRole::assistant, answer, clock.now().addSecs(3), QStringLiteral("gpt-4o-mini"),
                                       {cite(QStringLiteral("vault/a b.pdf")), cite(QStringLiteral("vault/請求書.png"))});
        ChatStore::append(asked, file, lang);
        ChatStore::append(answered, file, lang);

        const QList<ChatTurn> loaded = ChatStore::loadSession(file, lang);
        ASSERT_EQ(loaded.size(), 2);
        for (int k = 0; k < 2; ++k) {
            const ChatTurn& original = k == 0 ? asked : answered;
            EXPECT_EQ(loaded[k].role, original.role);
            EXPECT_EQ(loaded[k].content, original.content);
            EXPECT_EQ(loaded[k].at.toSecsSinceEpoch(), original.at.toSecsSinceEpoch());
            EXPECT_EQ(loaded[k].engine, original.engine);
            EXPECT_EQ(paths(loaded[k].citations), paths(original.citations));
            EXPECT_EQ(loaded[k].language, lang);
            // Ids are not stored either: a loaded turn gets a fresh one.
            EXPECT_NE(loaded[k].id, original.id);
        }
        EXPECT_FALSE(loaded[1].citations[0].fileID);  // ids and anchors are not stored
        EXPECT_TRUE(loaded[1].citations[0].anchor.isEmpty());
    }
}

TEST_F(ChatStoreTest, ReadingTurnsEdgeCases)
{
    // The header is what a new session starts with. The heading is left without an engine or line
    // feed so that each case can complete it in its own way.
    const QString header = QStringLiteral("# T\n\n> 2026-03-01 09:30:00\n");
    const QString head = QStringLiteral("\n## 2026-03-01 09:30:05 · AI Assistant");
    struct Case {
        const char* name;
        QString text;
        QStringList contents;
        // An absent engine and an empty one are told apart: a heading that ends after the
        // separator has an engine, and it is empty.
        QList<std::optional<QString>> engines;
        QStringList citationPaths;  // of the first turn
    };
    // Last lines ending in a colon are dropped up to 30 characters, counted as a reader sees them.
    // Each emoji here takes four UTF-16 units, so 29 of them and the colon make 117 units but 30
    // characters, and the line goes. A count of units would keep it.
    const QString thirtyWithColon = QStringLiteral("👍🏽").repeated(29) + QStringLiteral(":");  // 30 characters, 117 units
    // One character over the limit, 30 letters and the colon, so this line stays in the content.
    const QString thirtyOneWithColon = QStringLiteral("x").repeated(30) + QStringLiteral(":");
    // A citation block needs a blank line before its label: "Citations" directly under "see"
    // remains text. A line beginning with "## " starts a new turn even inside an answer, so
    // "intro", "## part", "more" is read as two turns. A heading with no line feed after it gives
    // no turn, while a missing closing rule costs nothing.
    const Case cases[] = {
        {"header only", header, {}, {}, {}},
        {"no engine", header + head + "\n\nhi\n\n---\n", {"hi"}, {std::nullopt}, {}},
        {"empty engine", header + head + " · \n\nhi\n\n---\n", {"hi"}, {QString()}, {}},
        // Citations are the block after the label, in whichever language it was written.
        {"citation-like content lines", header + head + "\n\nsee\n- `x`\nafter\n- `y`\n\n---\n", {"see\n- `x`\nafter\n- `y`"},
         {std::nullopt}, {}},
        {"citation block", header + head + "\n\n- `a` first\n\nQuellen\n- `x`\n- `y z`\n\n---\n", {"- `a` first"},
         {std::nullopt}, {"x", "y z"}},
        {"label inside the content", header + head + "\n\nsee\nCitations\n- `x`\n\n---\n", {"see\nCitations\n- `x`"},
         {std::nullopt}, {}},
        {"no closing backtick", header + head + "\n\nsee\n\nCitations\n- `x\n- `y`\n\n---\n", {"see"}, {std::nullopt}, {"y"}},
        {"heading inside content", header + head + "\n\nintro\n## part\nmore\n\n---\n", {"intro", "more"},
         {std::nullopt, std::nullopt}, {}},
        {"heading as first content line", header + head + "\n\n## part\nmore\n\n---\n", {"", "more"},
         {std::nullopt, std::nullopt}, {}},
        {"short colon lines", header + head + "\n\nAnswer\nSources:\n参考资料：\n\n---\n", {"Answer"}, {std::nullopt}, {}},
        {"30 characters with colon", header + head + "\n\nAnswer\n" + thirtyWithColon + "\n\n---\n", {"Answer"},
         {std::nullopt}, {}},
        {"31 characters with colon", header + head + "\n\nAnswer\n" + thirtyOneWithColon + "\n\n---\n",
         {"Answer\n" + thirtyOneWithColon}, {std::nullopt}, {}},
        {"heading without line feed", header + "\n## 2026-03-01 09:30:05 · Me", {}, {}, {}},
        {"no closing rule", header + head + "\n\nlast words\n", {"last words"}, {std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ChatStore::ParsedTurn> turns = ChatStore::parseTurns(c.text);
        // Stops the case here on a mismatch, since the loop below indexes the expected lists by
        // the number of turns found.
        ASSERT_EQ(turns.size(), c.contents.size());
        for (qsizetype i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(turns[i].content, c.contents[i]);
            EXPECT_EQ(turns[i].engine, c.engines[i]);
        }
        if (!turns.isEmpty()) {
            EXPECT_EQ(paths(turns[0].citations), c.citationPaths);
        }
    }

    // A stamp that does not parse gives the time of reading.
    const ManualClock reading(utc(5, 0, 0));
    const QList<ChatStore::ParsedTurn> odd = ChatStore::parseTurns(header + "\n## yesterday · Me\n\nhi\n", reading);
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd[0].timestamp, reading.now());
    // A good stamp is read as local time: 09:30:05 in the file is the instant 00:30:05 UTC.
    EXPECT_EQ(ChatStore::parseTurns(header + head + "\n\nhi\n")[0].timestamp, utc(0, 30, 5));
}

TEST_F(ChatStoreTest, TitlesAndRenames)
{
    // The title is the first line that is not blank, trimmed and without its heading mark. A first
    // line that is no heading still serves as the title, and a heading further down is not looked
    // for.
    EXPECT_EQ(ChatStore::parseTitle("\n \t\n#  Trip to Kyoto \n"), "Trip to Kyoto");
    EXPECT_EQ(ChatStore::parseTitle("  notes\n# later"), "notes");
    EXPECT_EQ(ChatStore::parseTitle("\n\n"), "");

    struct Case {
        const char* name;
        QByteArray before;
        QString newTitle;
        QByteArray after;
    };
    // A first line with a single "#" is replaced, and blank lines before it are kept. Anything
    // else, a turn heading included, gets the title inserted above it, so no turn is lost. A title
    // that is blank or holds a line break, U+2028 among them, leaves the file as it was.
    const Case cases[] = {
        {"heading replaced", "# Old\n\n> 2026-03-01 09:30:00\n", " New \n", "# New\n\n> 2026-03-01 09:30:00\n"},
        {"indented heading after blank lines", "\n\n  # Old  \nrest", "New", "\n\n# New\nrest"},
        {"first line not a heading", "plain\nmore\n", "New", "# New\nplain\nmore\n"},
        {"turn heading first", "## 2026-03-01 09:30:00 · Me\n", "New", "# New\n## 2026-03-01 09:30:00 · Me\n"},
        {"empty file", "", "New", "# New\n"},
        {"blank title", "# Old\n", "  ", "# Old\n"},
        {"inner line feed", "# Old\n", "a\nb", "# Old\n"},
        {"inner line separator", "# Old\n", "a\u2028b", "# Old\n"},
    };
    const QString file = research(QStringLiteral("s.md"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file, c.before);
        ChatStore::renameSession(file, c.newTitle);
        EXPECT_EQ(readAll(file), c.after);
    }
    // Renaming must not bring a missing session into being.
    ChatStore::renameSession(research(QStringLiteral("missing.md")), QStringLiteral("New"));
    EXPECT_FALSE(QFileInfo::exists(research(QStringLiteral("missing.md"))));
}

TEST(ChatStoreNames, Sanitize)
{
    // The limit is 80 characters, not bytes: each of these takes two bytes in UTF-8, and 80 of
    // them are kept.
    const QString hundred = QStringLiteral("é").repeated(100);
    // Each unsuitable character becomes its own dash, so a carriage return and line feed give two.
    // A name with nothing left after trimming becomes "session". A flag counts as one character
    // though it takes four UTF-16 units, so 80 whole flags remain and none is cut in half.
    const struct {
        QString in, out;
    } cases[] = {
        {"a/b: c?", "a-b- c-"},
        {"\\%*|\"<>", "-------"},
        {"tab\there\r\nend", "tab-here--end"},
        {"x\u200Dy\u2028z", "x-y-z"},
        {"  ", "session"},
        {"", "session"},
        {"  inner  ", "inner"},
        {hundred, hundred.left(80)},
        {QStringLiteral("🇯🇵").repeated(90), QStringLiteral("🇯🇵").repeated(80)},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatStore::sanitizeFilename(c.in), c.out) << c.in.toStdString();
}

TEST_F(ChatStoreTest, CopiesIntoConversations)
{
    const QString conversations = root() + QStringLiteral("/conversations/");
    const QString session = research(QStringLiteral("2026-03-01-093000.md"));
    writeAll(session, "# a/b: c?\n\n> 2026-03-01 09:30:00\n");
    // The name comes from the title, and saving the same session again never overwrites an earlier
    // copy. The second copy adds "-2" to "a-b- c-", hence the two dashes in a row.
    for (const char* expected : {"a-b- c-.md", "a-b- c--2.md", "a-b- c--3.md"}) {
        const std::optional<QString> copy = ChatStore::saveToConversations(session, root());
        ASSERT_TRUE(copy);
        EXPECT_EQ(*copy, conversations + QString::fromUtf8(expected));
        EXPECT_EQ(readAll(*copy), readAll(session));
    }
    // Saving copies and does not move: the session stays in the research folder.
    EXPECT_TRUE(QFileInfo::exists(session));

    // With no title to use, the session's own file name is taken. A turn heading in first place is
    // used as the title with its "##" marks, and its colons turn into dashes.
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"empty file", "2026-03-02-101500.md", "", "2026-03-02-101500.md"},
        {"turn heading first", "t.md", "## 2026-03-01 09:30:00 · Me\n\nhi\n", "## 2026-03-01 09-30-00 · Me.md"},
        {"long title", "l.md", "# " + QByteArray(100, 'x') + "\n", QString(80, u'x') + ".md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(research(c.file), c.bytes);
        EXPECT_EQ(ChatStore::saveToConversations(research(c.file), root()), conversations + c.expected);
    }

    // The lone byte is not valid UTF-8, so the session cannot be read as text and no copy is made.
    writeAll(research(QStringLiteral("latin1.md")), "# caf\xe9\n");
    EXPECT_FALSE(ChatStore::saveToConversations(research(QStringLiteral("latin1.md")), root()));
    EXPECT_FALSE(ChatStore::saveToConversations(research(QStringLiteral("missing.md")), root()));
}

TEST_F(ChatStoreTest, ListsSessionsNewestFirst)
{
    EXPECT_TRUE(ChatStore::listSessions(root()).isEmpty());  // no "research" folder

    // The two leading spaces are removed before the preview is cut. The 80 characters are then 79
    // letters and the space after them, and trimming leaves 79. Had the leading spaces been
    // counted, only 78 letters would remain.
    const QString longAnswer = QStringLiteral("  ") + QStringLiteral("é").repeated(79) + QStringLiteral(" tail beyond the preview");
    const QByteArray turnBlock = "\n## 2026-03-01 09:30:05 · Me\n\n" + longAnswer.toUtf8() + "\n\n---\n"
                                 "\n## 2026-03-01 09:30:06 · AI Assistant\n\nok\n\n---\n";
    // The hidden file, the text file and the one that is not valid UTF-8 must stay out of the
    // list, while the extension is matched in either case. "b.md" is written before "a.MD" with
    // the same age, so their order in the list cannot come from the order of writing.
    const struct {
        QString name;
        QByteArray bytes;
        int minutesAgo;
    } files[] = {
        {"b.md", "# Bravo\n\n> 2026-03-01 09:30:00\n", 5},
        {"a.MD", "# Alpha\n\n> 2026-03-01 09:30:00\n" + turnBlock, 5},
        {"c.md", "# Charlie\n", 1},
        {".hidden.md", "# Hidden\n", 0},
        {"notes.txt", "# Text\n", 0},
        {"latin1.md", "# caf\xe9\n", 0},
        {"old.md", "# Old\n", 90},
    };
    // One reading of the clock serves all the files, so the two that are five minutes old have
    // exactly the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& f : files) {
        writeAll(research(f.name), f.bytes);
        QFile file(research(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Set after the content is written, since writing would move the modification time to the
        // present.
        ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * f.minutesAgo), QFileDevice::FileModificationTime));
    }
    // A folder is not a session, even with a matching name.
    QDir().mkpath(research(QStringLiteral("folder.md")));

    const QList<ChatSessionSummary> sessions = ChatStore::listSessions(root());
    QStringList titles;
    for (const ChatSessionSummary& s : sessions) titles.append(s.title);
    EXPECT_EQ(titles, (QStringList{"Charlie", "Alpha", "Bravo", "Old"}));  // equal times keep name order
    // The checks below index this list, so the test stops if its size is wrong.
    ASSERT_EQ(sessions.size(), 4);

    const ChatSessionSummary& alpha = sessions[1];
    EXPECT_EQ(alpha.url, research(QStringLiteral("a.MD")));
    EXPECT_EQ(alpha.id, alpha.url);
    EXPECT_EQ(alpha.turnCount, 2);
    EXPECT_EQ(alpha.preview, QStringLiteral("é").repeated(79));  // 80 characters of the content, then trimmed
    // Five minutes are 300 seconds. Whole seconds are compared, so a file system that stores
    // coarser times still passes.
    EXPECT_EQ(alpha.updatedAt.toSecsSinceEpoch(), now.addSecs(-300).toSecsSinceEpoch());

    // A session without turns is listed all the same, with an empty preview.
    const ChatSessionSummary& bravo = sessions[2];  // header only
    EXPECT_EQ(bravo.turnCount, 0);
    EXPECT_TRUE(bravo.preview.isEmpty());
    EXPECT_TRUE(ChatStore::loadSession(bravo.url, AppLanguage::en).isEmpty());
}

// The list reads the start of each file only: a 10 MB session is listed from it and opened whole
// when asked for, and what lies past the start plays no part in the list, be it bytes that are
// no text or a 300 MB hole; a start that ends inside a character lists all the same.
TEST_F(ChatStoreTest, TheListReadsOnlyTheStartOfEachSession)
{
    QByteArray big = "# Long\n\n> 2026-03-01 09:30:00\n";
    // The sentence is 52 characters long, so one answer holds about 2,500 bytes and the 10 MB hold
    // thousands of turns, far above the limit of 200 checked below.
    const QString answer = QStringLiteral("A line of the answer, long enough to fill the file. ").repeated(48);
    int turns = 0;
    while (big.size() < 10 * 1024 * 1024) {
        // The counter grows by two for each pair, so halving it numbers the questions 0, 1, 2 and
        // so on.
        big += ChatStore::render(turn(ChatRole::user, QStringLiteral("Question %1").arg(turns / 2), utc(9, 30, 1)),
                                 AppLanguage::en).toUtf8();
        big += ChatStore::render(turn(ChatRole::assistant, answer, utc(9, 30, 2)), AppLanguage::en).toUtf8();
        turns += 2;
    }
    writeAll(research(QStringLiteral("big.md")), big);
    // The valid part is twice as long as what the list reads, so the bad bytes lie well past it.
    // The same bytes near the start would keep the file out of the list.
    writeAll(research(QStringLiteral("tail.md")), big.left(2 * ChatStore::kListedBytes) + "\xff\xfe caf\xe9");
    const QString sparse = research(QStringLiteral("sparse.md"));
    writeAll(sparse, big.left(2 * ChatStore::kListedBytes));
    ASSERT_TRUE(QFile(sparse).resize(300ll * 1024 * 1024));
    // One long first turn of three-byte characters under titles of three lengths: at least two
    // of the starts end inside a character.
    const QString wide = QStringLiteral("語").repeated(ChatStore::kListedBytes / 2);
    // Each longer title moves the text by one byte. With characters of three bytes, the end of the
    // start then falls on three different places within a character, and only one of them can be a
    // boundary.
    for (const char* title : {"W", "WW", "WWW"}) {
        writeAll(research(QString::fromLatin1(title) + QStringLiteral(".md")),
                 "# " + QByteArray(title) + "\n\n> 2026-03-01 09:30:00\n" +
                     ChatStore::render(turn(ChatRole::user, wide, utc(9, 30, 1)), AppLanguage::en).toUtf8());
    }

    const QList<ChatSessionSummary> sessions = ChatStore::listSessions(root());
    // The map sorts by file name, capitals first, so the check does not depend on the order in
    // which files written moments apart are listed.
    QMap<QString, ChatSessionSummary> byName;
    for (const ChatSessionSummary& s : sessions) byName.insert(QFileInfo(s.url).fileName(), s);
    ASSERT_EQ(byName.keys(), (QStringList{"W.md", "WW.md", "WWW.md", "big.md", "sparse.md", "tail.md"}));
    for (const QString& name : {QStringLiteral("big.md"), QStringLiteral("tail.md"), QStringLiteral("sparse.md")}) {
        const ChatSessionSummary& s = byName[name];
        EXPECT_EQ(s.title, QStringLiteral("Long")) << name.toStdString();
        EXPECT_EQ(s.preview, QStringLiteral("Question 0")) << name.toStdString();
        EXPECT_TRUE(s.readInPart) << name.toStdString();
        // The count covers the start only, so it is bounded and not exact: its value moves with
        // the length of the part that is read.
        EXPECT_GT(s.turnCount, 2) << name.toStdString();
        EXPECT_LT(s.turnCount, 200) << name.toStdString();
    }
    for (const char* name : {"W.md", "WW.md", "WWW.md"}) {
        EXPECT_EQ(byName[QString::fromLatin1(name)].preview, QStringLiteral("語").repeated(80)) << name;
        // A turn whose end lies past the start still counts as a turn.
        EXPECT_EQ(byName[QString::fromLatin1(name)].turnCount, 1) << name;
    }

    // Opened, the whole session is read.
    const QList<ChatTurn> loaded = ChatStore::loadSession(byName[QStringLiteral("big.md")].url, AppLanguage::en);
    ASSERT_EQ(loaded.size(), turns);
    // The repeated sentence ends in a space, which reading trims from the content, so the expected
    // text is trimmed as well.
    EXPECT_EQ(loaded.last().content, Text::trimmedWhitespaceAndNewlines(answer));
    // The last pair begins at index turns - 2. With 10 turns that is index 8, which holds question
    // 4.
    EXPECT_EQ(loaded[turns - 2].content, QStringLiteral("Question %1").arg(turns / 2 - 1));
}

TEST_F(ChatStoreTest, AppendsNeverRewrite)
{
    const QString file = ChatStore::startSession(root(), QStringLiteral("T"), ManualClock(utc(0, 30, 0)));
    // A second name for the same file: a rewrite through a temporary file would leave it behind.
    const QString alias = root() + QStringLiteral("/alias.md");
    // A hard link gives both names the same file content, so whatever is added in place through
    // one shows through the other.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(alias).constData()), 0);
    ChatStore::append(turn(ChatRole::user, QStringLiteral("hi"), utc(0, 30, 1)), file, AppLanguage::en);
    EXPECT_EQ(readAll(alias), readAll(file));
    EXPECT_TRUE(readAll(alias).endsWith("\n\nhi\n\n---\n"));

    // A missing file is created holding the block alone; a folder in the way stays as it is.
    const QString fresh = research(QStringLiteral("fresh.md"));
    const ChatTurn t = turn(ChatRole::user, QStringLiteral("hi"), utc(0, 30, 1));
    ChatStore::append(t, fresh, AppLanguage::en);
    // Appending does not add a title or a start time: those come from startSession.
    EXPECT_EQ(QString::fromUtf8(readAll(fresh)), ChatStore::render(t, AppLanguage::en));
    const QString folder = research(QStringLiteral("folder.md"));
    QDir().mkpath(folder);
    // The folder cannot be opened as a file, and the append gives up without putting anything
    // inside it.
    ChatStore::append(t, folder, AppLanguage::en);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(ChatStoreTest, SameSecondStartsKeepBothSessions)
{
    // The clock is never moved on, so all three sessions ask for the same file name.
    const ManualClock clock(utc(0, 30, 0, 100));
    const QString first = ChatStore::startSession(root(), QStringLiteral("First"), clock);
    ChatStore::append(turn(ChatRole::user, QStringLiteral("one"), utc(0, 30, 0)), first, AppLanguage::en);
    const QString second = ChatStore::startSession(root(), QStringLiteral("Second"), clock);
    const QString third = ChatStore::startSession(root(), QStringLiteral("Third"), clock);
    // Written after the third session has begun, to show that a turn goes to the file it is given
    // and not to the newest one.
    ChatStore::append(turn(ChatRole::user, QStringLiteral("two"), utc(0, 30, 0)), second, AppLanguage::en);

    // The first session keeps the plain name and the numbering starts at 2.
    EXPECT_EQ(first, research(QStringLiteral("2026-03-01-093000.md")));
    EXPECT_EQ(second, research(QStringLiteral("2026-03-01-093000-2.md")));
    EXPECT_EQ(third, research(QStringLiteral("2026-03-01-093000-3.md")));
    const QList<ChatTurn> a = ChatStore::loadSession(first, AppLanguage::en);
    const QList<ChatTurn> b = ChatStore::loadSession(second, AppLanguage::en);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(a[0].content, "one");
    EXPECT_EQ(b[0].content, "two");
    EXPECT_EQ(ChatStore::listSessions(root()).size(), 3);
}

TEST_F(ChatStoreTest, RolesFollowTheHeadingLabel)
{
    const QString file = ChatStore::startSession(root(), QStringLiteral("T"), ManualClock(utc(0, 30, 0)));
    // The record of an executed action is an assistant turn that follows another assistant turn,
    // so its role cannot be worked out from turns taking alternate sides.
    const QString executed = L10n::t(QStringLiteral("agent.executed"), AppLanguage::en) + QStringLiteral("open_file vault/a.pdf");
    ChatStore::append(turn(ChatRole::user, QStringLiteral("Open the receipt"), utc(0, 30, 1)), file, AppLanguage::en);
    ChatStore::append(turn(ChatRole::assistant, QStringLiteral("Opening it."), utc(0, 30, 2), QStringLiteral("m")), file, AppLanguage::en);
    ChatStore::append(turn(ChatRole::assistant, executed, utc(0, 30, 3)), file, AppLanguage::en);
    // The interface language changed in the middle of the chat.
    ChatStore::append(turn(ChatRole::user, QStringLiteral("ありがとう"), utc(0, 30, 4)), file, AppLanguage::ja);
    // Role labels are recognised in whichever language they were written: this file is loaded as
    // English below, with Japanese and Korean headings in it.
    ChatStore::append(turn(ChatRole::assistant, QStringLiteral("どういたしまして"), utc(0, 30, 5)), file, AppLanguage::ko);

    QList<ChatRole> roles;
    for (const ChatTurn& t : ChatStore::loadSession(file, AppLanguage::en)) roles.append(t.role);
    using enum ChatRole;
    EXPECT_EQ(roles, (QList<ChatRole>{user, assistant, assistant, user, assistant}));

    // Labels that name no role: by position.
    const QString unknown = research(QStringLiteral("unknown.md"));
    writeAll(unknown, "# T\n\n## 2026-03-01 09:30:00 · Someone\n\na\n\n---\n\n## 2026-03-01 09:30:01\n\nb\n\n---\n"
                      "\n## 2026-03-01 09:30:02 · AI Assistant\n\nc\n\n---\n\n## 2026-03-01 09:30:03 · ?\n\nd\n\n---\n");
    roles.clear();
    for (const ChatTurn& t : ChatStore::loadSession(unknown, AppLanguage::en)) roles.append(t.role);
    // Positions count from zero, even for the user and odd for the assistant. The first and second
    // turns follow that rule, the third has a known label that overrides it, and the fourth, at
    // position 3, falls to the assistant.
    EXPECT_EQ(roles, (QList<ChatRole>{user, assistant, assistant, assistant}));
}

TEST_F(ChatStoreTest, ResavingLoadedTurnsKeepsTheirContent)
{
    const ManualClock clock(utc(0, 30, 0));
    const QString original = ChatStore::startSession(root(), QStringLiteral("T"), clock);
    const ChatTurn withCitations = turn(ChatRole::assistant, QStringLiteral("Total: 40 EUR"), utc(0, 30, 1), QStringLiteral("m"),
                                        {cite(QStringLiteral("vault/a.pdf"))});
    // Without citations a last line that reads like the label is the answer's own text.
    const ChatTurn endsLikeLabel = turn(ChatRole::assistant, QStringLiteral("See the list of\nSources"), utc(0, 30, 2));
    ChatStore::append(withCitations, original, AppLanguage::fr);
    ChatStore::append(endsLikeLabel, original, AppLanguage::fr);

    // Every round loads the copy made by the round before, so even a small loss on each save would
    // add up and show.
    QString file = original;
    for (int round = 0; round < 3; ++round) {
        const QList<ChatTurn> loaded = ChatStore::loadSession(file, AppLanguage::fr);
        ASSERT_EQ(loaded.size(), 2);
        EXPECT_EQ(loaded[0].content, withCitations.content) << "round " << round;
        EXPECT_EQ(loaded[1].content, endsLikeLabel.content) << "round " << round;
        // The clock stands still, so each copy gets the next numbered name and the original is not
        // touched.
        const QString next = ChatStore::startSession(root(), QStringLiteral("T"), clock);
        for (const ChatTurn& t : loaded) ChatStore::append(t, next, AppLanguage::fr);
        file = next;
    }
    // The copies repeat the title, the start time and the stamps in whole seconds, and what
    // loading loses was never in the file, so even the third copy matches byte for byte.
    EXPECT_EQ(QString::fromUtf8(readAll(file)), QString::fromUtf8(readAll(original)));
}

}  // namespace
