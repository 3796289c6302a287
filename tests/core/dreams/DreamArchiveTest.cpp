/*
 * Checks the two texts made when a dream is archived: the file name built from its title, and the
 * Markdown with its front matter block. Most expectations are complete strings, so separators,
 * blank lines and the very end of the text count too. Writing the file is not part of these tests.
 */
#include "dreams/DreamWeaver.h"

#include "DreamTesting.h"

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(DreamArchive, FileNames)
{
    // Slashes and bars turn into spaces, and runs of spaces shrink to one, so the colon and blank
    // in the first title leave a single space. A title with nothing left, like an empty one,
    // becomes the untitled name. Dots stay, so a final dot stands next to that of the extension.
    // The prefix follows the language.
    const struct {
        const char* title;
        AppLanguage lang;
        const char* name;
    } cases[] = {
        {"a/b: c", AppLanguage::en, "Dream-a b c.md"},
        {" /:*?\"<>|\\ \t\n", AppLanguage::en, "Dream-untitled dream.md"},
        {"", AppLanguage::en, "Dream-untitled dream.md"},
        {"v1.2 — the end.", AppLanguage::en, "Dream-v1.2 — the end..md"},
        {"東京の夢", AppLanguage::ja, "夢-東京の夢.md"},
        {"Nuit|blanche", AppLanguage::fr, "Rêve-Nuit blanche.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(DreamWeaver::filename(u(c.title), c.lang), u(c.name)) << c.title;
}

TEST(DreamArchive, EnglishMarkdown)
{
    DreamRecord d = sampleDream();
    d.storyContent = u("The scanner rejected my iris.\nIt rained.");
    // A quote inside a tag is escaped in the front matter list but stands bare in the hashtag
    // line. The numbers beside the names do not reach the text.
    d.sourceTags = {{u("Tokyo"), 4, 12}, {u("Pa\"ris"), 2, std::nullopt}, {u("New York"), 1, 3}};
    // Riddles and the archive time are filled in to show that neither is written.
    d.riddles = {u("never written")};
    d.archivedAt = u("2024-05-02T00:00:00Z");
    EXPECT_EQ(DreamWeaver::markdown(d, AppLanguage::en, AppLanguage::en),
              u("---\n"
                "title: \"Tokyo behind the access gate\"\n"
                "genre: \"Cyberpunk\"\n"
                "tone: \"Cold suspense\"\n"
                "dream_rule: \"Time reversal\"\n"
                "ending: \"Poetic ellipsis\"\n"
                "source: local\n"
                "trigger: manual\n"
                "created: 2024-05-01T07:30:00Z\n"
                "tags: [\"Tokyo\", \"Pa\\\"ris\", \"New York\"]\n"
                "---\n"
                "\n"
                "# Tokyo behind the access gate\n"
                "\n"
                "Cyberpunk · Cold suspense · Time reversal · Poetic ellipsis · Local collision · Manual\n"
                "\n"
                "The scanner rejected my iris.\n"
                "It rained.\n"
                "\n"
                "Spark: Rest in the same crease.\n"
                "\n"
                "#Tokyo #Pa\"ris #New York"));
}

TEST(DreamArchive, JapaneseMarkdownWithoutTagsAndWithAnUnknownGenre)
{
    DreamRecord d = sampleDream();
    d.dreamTitle = u("夢の\"題\"");
    // A genre without a label is not dropped: its raw value appears in the front matter and in the
    // line under the heading.
    d.genre = d.dreamStyle = u("sudden_opera");
    d.source = DreamSourceKind::llm;
    d.trigger = DreamTrigger::tagThreshold;
    d.storyContent = u("雨が降る。");
    d.inspirationSpark = u("試してみよう。");
    // Without tags the list is written as [] and the hashtag line is empty, but the blank line
    // before it stays, so the text ends in two line breaks.
    d.sourceTags = {};
    EXPECT_EQ(DreamWeaver::markdown(d, AppLanguage::ja, AppLanguage::ja),
              u("---\n"
                "title: \"夢の\"題\"\"\n"
                "genre: \"sudden_opera\"\n"
                "tone: \"冷ややかなサスペンス\"\n"
                "dream_rule: \"時間の逆行\"\n"
                "ending: \"詩的な余白\"\n"
                "source: llm\n"
                "trigger: tag_threshold\n"
                "created: 2024-05-01T07:30:00Z\n"
                "tags: []\n"
                "---\n"
                "\n"
                "# 夢の\"題\"\n"
                "\n"
                "sudden_opera · 冷ややかなサスペンス · 時間の逆行 · 詩的な余白 · モデルが紡いだ夢 · 新規タグのしきい値\n"
                "\n"
                "雨が降る。\n"
                "\n"
                "ひらめき：試してみよう。\n"
                "\n"));
}

TEST(DreamArchive, StyleLabelsFollowTheInterfaceTheRestTheLanguageAsked)
{
    DreamRecord d = sampleDream();
    d.trigger = DreamTrigger::quietHours;
    // The first language governs the text, the second the style labels: genre and tone come out
    // Japanese, while source, trigger and the spark label stay English.
    const QString text = DreamWeaver::markdown(d, AppLanguage::en, AppLanguage::ja);
    EXPECT_TRUE(text.contains(u("genre: \"サイバーパンク\"")));
    EXPECT_TRUE(text.contains(u("サイバーパンク · 冷ややかなサスペンス · 時間の逆行 · 詩的な余白 · Local collision · Quiet hours\n")));
    EXPECT_TRUE(text.contains(u("\nSpark: Rest in the same crease.\n")));
}

}  // namespace
