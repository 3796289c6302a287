// What the canvas column and the related strip ask of the window's state: clearing the tag
// filter, the guide's questions, the strip's title, the "Move to" menu and its transition, the
// narrowed tree and the display names of stored files.
#include "WindowTesting.h"

#include "vault/VaultScanner.h"

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TagGroup group(const QString& name, const QStringList& tags, bool enabled = true)
{
    TagGroup g;
    g.name = name;
    g.tags = tags;
    g.enabled = enabled;
    return g;
}

class CanvasColumnStateTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vault->setFiles({record(1, {u("Cat"), u("Dog")}, u("2024/04")), record(2, {u("Cat"), u("beach")}),
                         record(3, {u("Dog"), u("wildcat")}, u("2023/12"))});
        vault->setTree(VaultScanner::buildTree(vault->files()));
        makeState();
    }
    void search(const char* text)
    {
        state->setSearchDraft(u(text));
        settle();
    }
    QStringList tagsOf(qint64 id) const
    {
        for (const VaultFile& f : vault->files())
            if (f.id == id) return f.tags;
        return {};
    }
};

TEST(DisplayNameTest, OnlyAnEightDigitHexPrefixAndItsUnderscoreGo)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"3fa9c1d2_report.pdf", "report.pdf"},
        {"vault/2024/05/3FA9C1D2_report_v2.pdf", "report_v2.pdf"},
        {"3fa9c1d_report.pdf", "3fa9c1d_report.pdf"},
        {"3fa9c1d2a_report.pdf", "3fa9c1d2a_report.pdf"},
        {"notes_3fa9c1d2.pdf", "notes_3fa9c1d2.pdf"},
        {"3fa9c1g2_report.pdf", "3fa9c1g2_report.pdf"},
        {"report.pdf", "report.pdf"},
        {"3fa9c1d2_", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentViewState::displayName(u(c.stored)), u(c.shown)) << c.stored;
}

TEST_F(CanvasColumnStateTest, ClearingTheFilterKeepsOnlyTheFreeWords)
{
    search("cat last month sunset dog");
    ASSERT_EQ(state->selectedTagNames(), (QStringList{u("Cat"), u("Dog")}));
    ASSERT_TRUE(state->activeDateFilter());
    state->clearSelectedTags();
    settle();
    EXPECT_EQ(state->searchDraft(), u("sunset"));
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_FALSE(state->activeDateFilter());

    // Nothing to take out: the text stays as it is.
    search("sunset  over water");
    state->clearSelectedTags();
    EXPECT_EQ(state->searchDraft(), u("sunset  over water"));
}

TEST_F(CanvasColumnStateTest, AGuideQuestionGoesToTheAssistant)
{
    search("cat");
    const QString question = u("Plivet の主な機能は何ですか？");
    state->askGuideQuestion(question);
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->searchDraft(), question);
    EXPECT_EQ(state->detailTab(), DetailTab::ai);
    EXPECT_EQ(chat.sent, QStringList{question});
}

TEST_F(CanvasColumnStateTest, TheStripTitleInItsThreeForms)
{
    EXPECT_EQ(state->fileSectionTitle(), u("3 files · click thumbnail to preview on the right"));
    search("cat");
    EXPECT_EQ(state->fileSectionTitle(), u("2 files related to 「Cat」"));
    search("cat dog");
    EXPECT_EQ(state->fileSectionTitle(), u("1 files containing all of Cat · Dog"));
}

TEST_F(CanvasColumnStateTest, TheMoveToMenuListsTheMembersOfUsableGroupsFlat)
{
    EXPECT_TRUE(state->transitionMenuItems().isEmpty());
    TagGroupsStore::shared().setGroups({
        group(u("state"), {u("todo"), u("done")}, true),
        group(u("off"), {u("a"), u("b")}, false),
        group(u("single"), {u("only")}, true),
        group(u("phase"), {u("draft"), u("")}, true),
    });
    const QList<std::pair<QString, QString>> expected{
        {u("todo"), u("todo")}, {u("done"), u("done")}, {u("draft"), u("draft")}, {u("phase"), u("")}};
    EXPECT_EQ(state->transitionMenuItems(), expected);
}

TEST_F(CanvasColumnStateTest, TransitionsActOnTheComparedFilesElseOnEveryVisibleOne)
{
    TagGroupsStore::shared().setGroups({group(u("state"), {u("todo"), u("done")}, true)});
    // Nothing compared, one file selected: every visible file.
    state->setSelectedFileID(2);
    EXPECT_EQ(state->transitionTargetIDs(), (QList<qint64>{3, 2, 1}));

    // One compared file: that one alone.
    state->setCompareIDs({3});
    EXPECT_EQ(state->transitionTargetIDs(), QList<qint64>{3});

    // Two compared, one of them hidden by the filter: both count and both change.
    search("dog");
    state->setCompareIDs({2, 3});
    ASSERT_FALSE(ids(state->visibleFiles()).contains(2));
    state->pickTransition(u("done"));
    ASSERT_TRUE(state->pendingTransition());
    EXPECT_EQ(state->pendingTransition()->ids.size(), 2);
    EXPECT_TRUE(state->showTransitionConfirm());
    state->setShowTransitionConfirm(false);  // cancelled: nothing changes
    EXPECT_FALSE(tagsOf(2).contains(u("done")));
    state->performTransition();
    EXPECT_TRUE(tagsOf(2).contains(u("done")));
    EXPECT_TRUE(tagsOf(3).contains(u("done")));
    EXPECT_FALSE(tagsOf(1).contains(u("done")));

    // The group rule: the new member goes on, the old one comes off.
    state->setCompareIDs({3});
    state->pickTransition(u("todo"));
    state->performTransition();
    EXPECT_TRUE(tagsOf(3).contains(u("todo")));
    EXPECT_FALSE(tagsOf(3).contains(u("done")));

    // No targets: the pick waits, no confirmation.
    state->setCompareIDs({});
    search("nosuchtag");
    state->setShowTransitionConfirm(false);
    search("wildcat cat");
    ASSERT_TRUE(state->visibleFiles().isEmpty());
    state->pickTransition(u("done"));
    EXPECT_EQ(state->pendingTransition()->member, u("done"));
    EXPECT_FALSE(state->showTransitionConfirm());
}

TEST_F(CanvasColumnStateTest, TheTreeNarrowsToTheVisibleFilesOnlyWhileTagsAreSelected)
{
    const auto shape = [](const QList<VaultTreeNode::Ptr>& tree) {
        QStringList out;
        for (const auto& year : tree)
            for (const auto& month : year->children)
                for (const auto& leaf : month->children) out.append(month->id() + u' ' + leaf->id());
        return out;
    };
    EXPECT_EQ(shape(state->filteredTree()), shape(vault->tree()));
    // A date range alone keeps the whole tree.
    search("last month");
    ASSERT_TRUE(state->activeDateFilter());
    EXPECT_EQ(shape(state->filteredTree()), shape(vault->tree()));
    // Cat: 2023 and its December go; April and May stay with one file each.
    search("cat");
    const QList<VaultTreeNode::Ptr> narrowed = state->filteredTree();
    ASSERT_EQ(narrowed.size(), 1);
    EXPECT_EQ(narrowed.first()->id(), u("y-2024"));
    EXPECT_EQ(shape(narrowed), (QStringList{u("m-2024-04 f-1"), u("m-2024-05 f-2")}));
    EXPECT_EQ(vault->tree().size(), 2);  // the store's tree untouched
}

}  // namespace
