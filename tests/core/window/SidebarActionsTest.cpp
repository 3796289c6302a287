// The search field's Return and clear button, the date chip, the tag list's clicks and its batch
// mode, over a real store.
#include "WindowTesting.h"

#include "vault/DateFilterParser.h"

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Fills in the three fields that the filter test varies and leaves the others at their defaults.
TagStat stat(const char* name, QStringList aliases = {}, const char* canonicalId = "")
{
    TagStat t;
    t.name = u(name);
    t.aliases = std::move(aliases);
    t.canonicalId = u(canonicalId);
    return t;
}

QStringList names(const QList<TagStat>& tags)
{
    QStringList out;
    for (const TagStat& t : tags) out.append(t.name);
    return out;
}

// The store has four tags: Cat on files 1 and 2, Dog on 1 and 3, beach on 2 and wildcat on 3.
// Since wildcat contains cat, a match inside a name can be told from a match of the whole name.
class SidebarActionsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vault->setFiles({record(1, {u("Cat"), u("Dog")}, u("2024/04")), record(2, {u("Cat"), u("beach")}),
                         record(3, {u("Dog"), u("wildcat")})});
        makeState();
    }
    // A batch selection holds ids and not the names as shown: for these tags the id is the name in
    // lower case, so Cat is chosen as cat.
    QSet<QString> chosen(std::initializer_list<const char*> list)
    {
        QSet<QString> out;
        for (const char* id : list) out.insert(u(id));
        return out;
    }
};

TEST_F(SidebarActionsTest, ReturnAppliesTheTextInNormalModeAndChoosesTheListedTagsInBatchMode)
{
    // Two known tags are selected; the text is left as typed.
    state->setSearchDraft(u("cat dog"));
    state->submitSearch();
    // The words were typed in lower case, but the selection takes the store's spelling.
    EXPECT_EQ(state->selectedTagNames(), (QStringList{u("Cat"), u("Dog")}));
    EXPECT_EQ(state->searchDraft(), u("cat dog"));

    // An empty field empties the selection and the range.
    state->setActiveDateFilter(DateFilterParser::parse(u("2024-05")).range);
    state->setSearchDraft(QString());
    state->submitSearch();
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->activeDateFilter(), std::nullopt);

    // Batch mode, no filter: every tag; a filter adds what it lists and keeps what was chosen.
    state->enterTagBatchMode();
    state->submitSearch();
    EXPECT_EQ(state->tagBatchSelection(), chosen({"cat", "dog", "beach", "wildcat"}));
    state->setTagBatchSelection(chosen({"beach"}));
    state->setTagBatchFilter(u(" CAT "));
    state->submitSearch();
    EXPECT_EQ(state->tagBatchSelection(), chosen({"beach", "cat", "wildcat"}));
    // Blanks are ignored for matching only; the filter itself keeps them as they were typed.
    EXPECT_EQ(state->tagBatchFilter(), u(" CAT "));
    EXPECT_TRUE(state->selectedTagNames().isEmpty());  // the search is not touched
}

// The filter is looked for inside names and aliases without regard to case. So kitten is listed
// for its alias Cat photo, while Dog is not listed, although its canonical id is cat. A filter of
// nothing but blanks counts as none and lists the whole table.
TEST_F(SidebarActionsTest, TheFilterMatchesNamesAndAliasesWithBlanksTrimmed)
{
    const QList<TagStat> tags{stat("Cat"), stat("kitten", {u("Cat photo")}), stat("Dog", {}, "cat"),
                              stat("wildcat"), stat("Bird")};
    const struct {
        const char* filter;
        QStringList listed;
    } cases[] = {
        {" Cat ", {u("Cat"), u("kitten"), u("wildcat")}},  // the canonical id is not searched
        {"", names(tags)},
        {"   ", names(tags)},
        {"PHOTO", {u("kitten")}},
        {"cat\n", {}},  // a line break is not trimmed
        {"fish", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(ContentViewState::filteredTags(tags, u(c.filter))), c.listed) << c.filter;
}

// In normal mode the button depends on the text and the selected tags, in batch mode on the filter
// alone. The fifth row has a tag selected and still expects no button.
TEST_F(SidebarActionsTest, TheClearButtonByMode)
{
    const struct {
        bool batch;
        const char* text;
        bool tagged;
        bool dated;
        bool shown;
    } cases[] = {
        {false, "", false, false, false}, {false, "", false, true, false},  // a range alone does not count
        {false, "sun", false, false, true}, {false, "", true, false, true},
        {true, "", true, false, false},  // batch mode: only the filter counts
        {true, "x", false, false, true},
    };
    for (const auto& c : cases) {
        // Returns to normal mode with an empty text. The wait lets that text be applied before the
        // row's tags and range are set, since applying it later would wipe them out.
        state->leaveTagBatchMode();
        state->setSearchDraft(QString());
        settle();
        state->setSelectedTagNames(c.tagged ? QStringList{u("Cat")} : QStringList{});
        state->setActiveDateFilter(c.dated ? DateFilterParser::parse(u("2024-05")).range : std::nullopt);
        if (c.batch) {
            state->enterTagBatchMode();
            state->setTagBatchFilter(u(c.text));
        } else {
            // There is no wait after this: the button must follow the text as typed, before it has
            // been applied.
            state->setSearchDraft(u(c.text));
        }
        EXPECT_EQ(state->canClearSearch(), c.shown) << c.batch << c.text << c.tagged << c.dated;
    }

    // Batch mode: the filter empties, the choice stays.
    state->setTagBatchSelection(chosen({"cat"}));
    // The last row left batch mode on with x as the filter, so this call works on the filter and
    // not on the search.
    state->clearSearch();
    EXPECT_TRUE(state->tagBatchFilter().isEmpty());
    EXPECT_EQ(state->tagBatchSelection(), chosen({"cat"}));

    // Normal mode: tags, range and text go.
    state->leaveTagBatchMode();
    // This text yields a tag and a range, so after the wait there are three things to clear.
    state->setSearchDraft(u("dog 2024-05"));
    settle();
    state->clearSearch();
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->activeDateFilter(), std::nullopt);
    EXPECT_TRUE(state->searchDraft().isEmpty());
    // The second wait shows that no late application of the old text brings the tag or the range
    // back.
    settle();
    EXPECT_FALSE(state->canClearSearch());
}

TEST_F(SidebarActionsTest, TheChipRemovesTheRangeUntilTheTextIsAppliedAgain)
{
    state->setSearchDraft(u("dog 2024-04"));
    settle();
    ASSERT_TRUE(state->activeDateFilter());
    EXPECT_EQ(ids(state->visibleFiles()), QList<qint64>{1});
    state->clearDateFilter();
    EXPECT_EQ(state->activeDateFilter(), std::nullopt);
    // Only the range is gone and dog is still selected, so file 3 joins file 1 again.
    EXPECT_EQ(ids(state->visibleFiles()), (QList<qint64>{3, 1}));
    EXPECT_EQ(state->searchDraft(), u("dog 2024-04"));
    // The draft still contains 2024-04, so applying it unchanged builds the range anew, starting
    // on the first of April.
    state->submitSearch();
    ASSERT_TRUE(state->activeDateFilter());
    EXPECT_EQ(state->activeDateFilter()->start.date(), QDate(2024, 4, 1));
}

// A click changes the selection at once and rewrites the text to match, keeping free words: sunny
// becomes sunny Cat. The rewritten text is later parsed like typed text.
TEST_F(SidebarActionsTest, ARowClickTogglesItsTagAndTheSearchTextFollows)
{
    TagStat cat = vault->tagStats().at(0);
    ASSERT_EQ(cat.name, u("Cat"));
    state->setSearchDraft(u("sunny"));
    settle();
    state->selectTag(cat);
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Cat")});
    EXPECT_EQ(state->searchDraft(), u("sunny Cat"));

    // Every selected name that names the tag goes, the others keep their order.
    cat.aliases = {u("kitty")};
    // Here KITTY matches the alias and cat the name, so one click removes both. The alias is set
    // on the local copy of the tag, which is what selectTag() receives.
    state->setSelectedTagNames({u("dog"), u("KITTY"), u("cat"), u("beach")});
    state->selectTag(cat);
    EXPECT_EQ(state->selectedTagNames(), (QStringList{u("dog"), u("beach")}));
    // Straight after the click the names are as they were given. Parsing the text replaces dog
    // with the store's spelling.
    settle();
    EXPECT_EQ(state->selectedTagNames(), (QStringList{u("Dog"), u("beach")}));  // the text, parsed again
}

TEST_F(SidebarActionsTest, BatchModeComesAndGoesEmpty)
{
    state->setSelectedTagNames({u("Cat")});
    state->enterTagBatchMode();
    EXPECT_TRUE(state->tagBatchMode());
    state->setTagBatchFilter(u("ca"));
    state->chooseAllListedTags();
    EXPECT_EQ(state->tagBatchSelection(), chosen({"cat", "wildcat"}));
    // The first tag in the statistics is Cat, which is already chosen, so the toggle takes it out
    // and leaves wildcat.
    state->toggleBatchTag(vault->tagStats().at(0));
    EXPECT_EQ(state->tagBatchSelection(), chosen({"wildcat"}));
    state->leaveTagBatchMode();
    EXPECT_FALSE(state->tagBatchMode());
    EXPECT_TRUE(state->tagBatchSelection().isEmpty());
    EXPECT_TRUE(state->tagBatchFilter().isEmpty());
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Cat")});  // untouched either way
    state->setTagBatchSelection(chosen({"dog"}));
    // Choice and filter are filled outside batch mode this time. They would still be there after
    // entering if only leaving emptied them.
    state->setTagBatchFilter(u("d"));
    state->enterTagBatchMode();
    EXPECT_TRUE(state->tagBatchSelection().isEmpty());
    EXPECT_TRUE(state->tagBatchFilter().isEmpty());
}

// One of the three chosen ids, gone, belongs to no tag and is passed over, while Cat and beach are
// deleted. Cat was also selected, so it has to leave the selection and the text as well.
TEST_F(SidebarActionsTest, ConfirmedBatchDeletionLeavesFilesSelectionTextAndBatchMode)
{
    state->setSearchDraft(u("sunny cat dog"));
    settle();
    ASSERT_EQ(state->selectedTagNames(), (QStringList{u("Cat"), u("Dog")}));
    state->enterTagBatchMode();
    state->setTagBatchFilter(u("c"));
    state->setTagBatchSelection(chosen({"cat", "beach", "gone"}));
    state->setTagBatchConfirm(true);

    state->deleteBatchTags();
    EXPECT_EQ(names(vault->tagStats()), (QStringList{u("Dog"), u("wildcat")}));
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Dog")});
    // The text is rewritten from what is left: the free word sunny stays, cat goes with its tag,
    // and dog appears in the store's spelling.
    EXPECT_EQ(state->searchDraft(), u("sunny Dog"));
    EXPECT_FALSE(state->tagBatchMode());
    EXPECT_FALSE(state->tagBatchConfirm());
    EXPECT_TRUE(state->tagBatchSelection().isEmpty());
    EXPECT_TRUE(state->tagBatchFilter().isEmpty());
}

// A choice without a single current tag is treated differently from one that merely includes a
// stale id: batch mode, choice and filter stay as they were, and the four tags remain.
TEST_F(SidebarActionsTest, ADeletionOfNoCurrentTagChangesNothing)
{
    state->enterTagBatchMode();
    state->setTagBatchFilter(u("x"));
    state->setTagBatchSelection(chosen({"gone"}));
    state->setTagBatchConfirm(true);
    state->deleteBatchTags();
    EXPECT_EQ(vault->tagStats().size(), 4);
    EXPECT_TRUE(state->tagBatchMode());
    EXPECT_EQ(state->tagBatchSelection(), chosen({"gone"}));
    EXPECT_EQ(state->tagBatchFilter(), u("x"));
}

}  // namespace
