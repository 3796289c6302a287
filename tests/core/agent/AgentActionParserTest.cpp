#include "agent/AgentActionParser.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct Expected {
    AgentActionKind kind;
    const char* title = "";
    const char* body = "";
    const char* target = "";
};

void expectActions(const QList<AgentAction>& actions, const QList<Expected>& expected, const char* input)
{
    ASSERT_EQ(actions.size(), expected.size()) << input;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].kind, expected[i].kind) << input;
        EXPECT_EQ(actions[i].title, u(expected[i].title)) << input;
        EXPECT_EQ(actions[i].body, u(expected[i].body)) << input;
        EXPECT_EQ(actions[i].target, u(expected[i].target)) << input;
    }
}

TEST(AgentActionKind, RawValuesLabelsAndOrder)
{
    const QStringList raw{u("createDocument"), u("openFile"), u("revealFile"), u("runScript"), u("notify")};
    ASSERT_EQ(AgentActionKinds::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const AgentActionKind kind = AgentActionKinds::allCases()[i];
        EXPECT_EQ(AgentActionKinds::rawValue(kind), raw[i]);
        EXPECT_EQ(AgentActionKinds::fromRawValue(raw[i]), kind);
    }
    EXPECT_FALSE(AgentActionKinds::fromRawValue(u("CreateDocument")));
    EXPECT_EQ(AgentActionKinds::localizedLabel(AgentActionKind::revealFile, AppLanguage::en), u("Reveal in Files"));
    EXPECT_EQ(AgentActionKinds::localizedLabel(AgentActionKind::notify, AppLanguage::en), u("Set reminder"));
}

TEST(AgentActionKind, EveryCommandPrefixParsesBackIntoItsKind)
{
    for (AppLanguage lang : AppLanguages::allCases()) {
        for (AgentActionKind kind : AgentActionKinds::allCases()) {
            const QString prefix = AgentActionKinds::commandPrefix(kind, lang);
            const QList<AgentAction> parsed = AgentActionParser::parsePhrases(prefix + u("x"));
            ASSERT_EQ(parsed.size(), 1) << prefix.toStdString();
            EXPECT_EQ(parsed[0].kind, kind) << prefix.toStdString();
        }
    }
    EXPECT_EQ(AgentActionKinds::commandPrefix(AgentActionKind::revealFile, AppLanguage::zhHant), u("在 Finder 显示："));
    EXPECT_EQ(AgentActionKinds::commandPrefix(AgentActionKind::notify, AppLanguage::ja), u("リマインド："));
    EXPECT_EQ(AgentActionKinds::commandPrefix(AgentActionKind::openFile, AppLanguage::de), u("Datei öffnen: "));
}

TEST(AgentActionParser, PhraseLines)
{
    using K = AgentActionKind;
    const struct {
        const char* text;
        QList<Expected> actions;
    } cases[] = {
        {"Create document: \u3000\t ", {}},
        {"Sure. Open file: ~/notes.txt", {{K::openFile, "", "", "~/notes.txt"}}},
        {"CREATE DOCUMENT: x", {}},
        {"Remind me: open: x", {{K::openFile, "", "", "x"}}},
        {"生成文档：周报\n第一行\n\u3000 \n  缩进行", {{K::createDocument, "周报", "第一行\n  缩进行"}}},
        {"Run script: ls -la", {{K::runScript, "ls -la", "ls -la"}}},
        {"提醒:十分钟后喝水", {{K::notify, "十分钟后喝水"}}},
        {"在 Finder 显示：a.pdf", {{K::revealFile, "", "", "a.pdf"}}},
        // Lines after an action of another kind are not a body, even after a document.
        {"生成文档：a\nb\nOpen: c\nd", {{K::createDocument, "a", "b"}, {K::openFile, "", "", "c"}}},
        // A prefix with nothing after it gives way to a later prefix of the same line.
        {"x Open: y Open file:", {{K::openFile, "", "", "y Open file:"}}},
        // A line break is not a blank: a lone CR is a body line.
        {"文書作成：t\n\r", {{K::createDocument, "t", "\r"}}},
    };
    for (const auto& c : cases) expectActions(AgentActionParser::parsePhrases(u(c.text)), c.actions, c.text);
}

TEST(AgentActionParser, JsonLines)
{
    using K = AgentActionKind;
    const struct {
        const char* text;
        QList<Expected> actions;
    } cases[] = {
        {R"(ok {"action":"remind","title":"喝水"} done)", {{K::notify, "喝水"}}},
        {R"({"action":"reveal","target":"~/a.txt"})", {{K::revealFile, "", "", "~/a.txt"}}},
        {R"({"action":"write_document","name":"N","content":"C"})", {{K::createDocument, "N", "C"}}},
        {R"({"action":"Create_Document","title":"T","path":"~/Desktop"})", {{K::createDocument, "T", "", "~/Desktop"}}},
        {R"({"action":"delete","path":"/"})", {}},
        {R"({"action":5})", {}},
        {R"({"action":"OpenFile","title":7,"name":"n","path":"p","target":"t"})", {{K::openFile, "n", "", "p"}}},
        {"{\"action\":\"run\",\n\"body\":\"ls\"}", {}},  // spread over two lines
        {R"({"action":"run","body":"a"} {"action":"run","body":"b"})", {}},  // two objects on one line
        {R"(} "action" {)", {}},
        {R"({'action':'run'})", {}},
    };
    for (const auto& c : cases) expectActions(AgentActionParser::parseJSON(u(c.text)), c.actions, c.text);
}

TEST(AgentActionParser, ParseNeverMergesTheTwoForms)
{
    const QString both = u("{\"action\":\"notify\",\"title\":\"j\"}\nOpen file: x");
    expectActions(AgentActionParser::parse(both, true), {{AgentActionKind::notify, "j"}}, "json allowed");
    expectActions(AgentActionParser::parse(both, false), {{AgentActionKind::openFile, "", "", "x"}}, "phrases only");
    expectActions(AgentActionParser::parse(u("Open file: x"), true), {{AgentActionKind::openFile, "", "", "x"}},
                  "no json");
    // Every parse makes new identities.
    EXPECT_NE(AgentActionParser::parse(both, true)[0].id, AgentActionParser::parse(both, true)[0].id);
}

TEST(AgentActionParser, StripRemovesActionLinesOnly)
{
    const QString answer = u("\nHere you go.\n{\"action\":\"delete\"}\nSure. Open file: ~/n.txt\n生成文档：周报\n"
                             "第一行\nCreate document:  \n\n");
    EXPECT_EQ(AgentActionParser::strip(answer), u("Here you go.\n第一行\nCreate document:"));
}

TEST(AgentAction, SummaryPreviewAndLines)
{
    AgentAction doc;
    doc.kind = AgentActionKind::createDocument;
    EXPECT_EQ(doc.summary(AppLanguage::en), u("Create document: 《Untitled》"));
    doc.title = u("周报");
    EXPECT_EQ(doc.summary(AppLanguage::zhHans), u("生成文档：《周报》"));

    AgentAction open;
    open.kind = AgentActionKind::openFile;
    open.target = u("~/a.txt");
    open.title = u("ignored");
    EXPECT_EQ(open.summary(AppLanguage::fr), AgentActionKinds::localizedLabel(AgentActionKind::openFile, AppLanguage::fr) + u(": ~/a.txt"));

    AgentAction script;
    script.kind = AgentActionKind::runScript;
    script.title = u("echo hi");
    EXPECT_EQ(script.summary(AppLanguage::ja),
              AgentActionKinds::localizedLabel(AgentActionKind::runScript, AppLanguage::ja) + u("：echo hi"));

    // Characters are what users see: a flag is one of them.
    const QString flag = u("🇯🇵");
    script.title = flag.repeated(500);
    EXPECT_EQ(script.scriptPreview(), flag.repeated(500));
    EXPECT_FALSE(script.scriptPreviewIsCut());
    script.body = flag.repeated(501);
    EXPECT_EQ(script.scriptPreview(), flag.repeated(500) + u("…"));
    EXPECT_TRUE(script.scriptPreviewIsCut());

    const struct {
        const char* text;
        int lines;
    } lines[] = {{"", 1}, {"ls", 1}, {"a\nb", 2}, {"a\n", 2}, {"\n\n", 3}, {"a\r\nb", 2}};
    for (const auto& c : lines) {
        script.body = u(c.text);
        EXPECT_EQ(script.scriptLines(), c.lines) << c.text;
    }
}

}  // namespace
