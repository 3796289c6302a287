// The visible files, the selected and compared files, the selected tags and the click rule.
#include "WindowTesting.h"

#include "vault/TagStatistics.h"

#include <QTimeZone>

namespace {

// Midnight in the system's time zone. Bounds taken in UTC would shift the edges of the month by
// the zone's offset and could put a file from the first of a month on the wrong side.
QDateTime localMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::systemTimeZone());
}

// The end is the first day after the month and not its last day. Records made without a month fall
// inside this range, those of 2024/04 and 2024/06 outside it.
DateFilter may2024() { return DateFilter{localMidnight(2024, 5, 1), localMidnight(2024, 6, 1), QStringLiteral("May")}; }

// The expected lists in the tests follow from this store: cat is on files 1, 2, 3 and 5, dog on 3
// and 4, and 2 and 6 carry one tag in two spellings. File 1 lies before May and file 4 after it.
class SelectionTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vault->setFiles({record(1, {QStringLiteral("cat")}, QStringLiteral("2024/04")),
                         record(2, {QStringLiteral("Café"), QStringLiteral("cat")}),
                         record(3, {QStringLiteral("cat"), QStringLiteral("dog")}),
                         record(4, {QStringLiteral("dog")}, QStringLiteral("2024/06")),
                         record(5, {QStringLiteral("cat")}),
                         record(6, {QStringLiteral("cafe")})});
        makeState();
    }
    // The id must be in the store, because the position is dereferenced without a check.
    VaultFile file(qint64 id) const { return vault->files()[*vault->positionOf(id)]; }
};

// Several tags narrow the list together: cat and dog leave just file 3, the one that has both. The
// range narrows it further: cat alone gives 5, 3, 2 and 1, and May then drops file 1.
TEST_F(SelectionTest, TagsAndDateRangeChooseTheVisibleFilesNewestFirst)
{
    struct Case {
        QStringList tags;
        std::optional<DateFilter> range;
        QList<qint64> visible;
    };
    const Case cases[] = {
        {{}, std::nullopt, {6, 5, 4, 3, 2, 1}},
        // Half-open: the first of May is in, the first of June is out.
        {{}, may2024(), {6, 5, 3, 2}},
        {{QStringLiteral("cat"), QStringLiteral("dog")}, std::nullopt, {3}},
        // Case and accents do not count; a blank name is ignored; only blanks select everything.
        {{QStringLiteral("CAFE")}, std::nullopt, {6, 2}},
        {{QStringLiteral("cat"), QStringLiteral("  ")}, may2024(), {5, 3, 2}},
        {{QStringLiteral(" "), QString()}, std::nullopt, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        // Both inputs are set for each row, also when they are empty, so nothing carries over from
        // the row before.
        state->setSelectedTagNames(c.tags);
        state->setActiveDateFilter(c.range);
        EXPECT_EQ(ids(state->visibleFiles()), c.visible) << c.tags.join(u',').toStdString();
    }
}

// The selected file and the compared files treat hiding differently. File 4 has no cat, so that
// tag hides it: it remains the selected file until pruning, but drops out of compareFiles() at
// once, although its id stays in compareIDs().
TEST_F(SelectionTest, AHiddenSelectionStillShowsUntilPruned)
{
    state->setSelectedFileID(4);
    state->setSelectedTagNames({QStringLiteral("cat")});
    ASSERT_TRUE(state->selectedFile());
    EXPECT_EQ(state->selectedFile()->id, 4);
    EXPECT_EQ(ids(state->focusFilesForAsk()), QList<qint64>{4});

    state->setCompareIDs({4, 5});
    EXPECT_EQ(ids(state->compareFiles()), QList<qint64>{5});
    // The rank is the place in compareFiles(), counted from 0. With file 4 hidden it has no rank,
    // and file 5 is the first.
    EXPECT_EQ(state->compareRank(file(4)), std::nullopt);
    EXPECT_EQ(state->compareRank(file(5)), 0);
    // Visible compared files take the place of the selected file as the focus for a question:
    // before the comparison it was file 4, now it is file 5.
    EXPECT_EQ(ids(state->focusFilesForAsk()), QList<qint64>{5});

    state->pruneFileSelection();
    EXPECT_EQ(state->selectedFileID(), std::nullopt);
    EXPECT_EQ(state->compareIDs(), (QSet<qint64>{4, 5}));  // never pruned

    state->setSelectedFileID(99);  // no such file
    EXPECT_EQ(state->selectedFile(), std::nullopt);
}

// The selections are kept between reads; they must still follow the store's own edits, whatever
// order it keeps, and the search text must know tags the store gained since the last keystroke.
TEST_F(SelectionTest, KeptSelectionsFollowTheStoreInAnyOrder)
{
    // The ids are out of order on purpose. Newest first has to come from sorting by id: reversing
    // this list would give 4, 5, 2, 6, 1, 3.
    vault->setFiles({record(3, {QStringLiteral("cat"), QStringLiteral("dog")}),
                     record(1, {QStringLiteral("Café"), QStringLiteral("cafe"), QStringLiteral("cat")}),
                     record(6, {QStringLiteral("dog")}), record(2, {QStringLiteral("cat")}),
                     record(5, {QStringLiteral("CAT"), QStringLiteral("dog")}), record(4, {QStringLiteral("cafe")})});
    struct Case {
        QStringList tags;
        QList<qint64> visible;
    };
    const Case cases[] = {
        {{}, {6, 5, 4, 3, 2, 1}},
        {{QStringLiteral("cafe")}, {4, 1}},  // two spellings on one file: once
        {{QStringLiteral("dog"), QStringLiteral("cat")}, {5, 3}},
        {{QStringLiteral("cat"), QStringLiteral("bird")}, {}},
        {{QStringLiteral("cat")}, {5, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        state->setSelectedTagNames(c.tags);
        EXPECT_EQ(ids(state->visibleFiles()), c.visible) << c.tags.join(u',').toStdString();
        // Nothing changed since the line above, so this read may be served from the kept list and
        // must give the same files.
        EXPECT_EQ(ids(state->visibleFiles()), c.visible) << "read again";
    }

    // An edit in place of the store's list.
    ASSERT_EQ(vault->addTagToFiles({6}, QStringLiteral("Cat")), 1);
    // The selection is still cat from the last row. File 6 had just dog until now and joins
    // through the spelling Cat, without the selection being set again.
    EXPECT_EQ(ids(state->visibleFiles()), (QList<qint64>{6, 5, 3, 2, 1}));

    // No file has this tag yet, so the text selects nothing. The same text has to find the tag
    // once it was added, which fails if the known names are remembered from this first call. The
    // selected name then takes the store's spelling.
    state->applySearchDraft(QStringLiteral("bird"));
    EXPECT_EQ(state->selectedTagNames(), QStringList());
    ASSERT_EQ(vault->addTagToFiles({2, 4}, QStringLiteral("Bird")), 2);
    state->applySearchDraft(QStringLiteral("bird"));
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("Bird")});
    EXPECT_EQ(ids(state->visibleFiles()), (QList<qint64>{4, 2}));
}

// A plain click empties the compared set, control puts the clicked file in or takes it out, and
// shift adds the range from the selected file. The clicked file ends up selected in each row
// except the plain click on the file that was selected already.
TEST_F(SelectionTest, ClickRules)
{
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char* name;
        QStringList tags;
        std::optional<qint64> selected;
        QSet<qint64> compared;
        qint64 clicked;
        Qt::KeyboardModifiers modifiers;
        std::optional<qint64> selectedAfter;
        QSet<qint64> comparedAfter;
    };
    // In the last row dog leaves files 4 and 3 visible. The selected file 5 has no place among
    // them, so there is no start for a range and the compared set stays as it was.
    const Case cases[] = {
        {"plain on the selected file deselects", {}, 3, {1, 2}, 3, plain, std::nullopt, {}},
        {"plain on another file selects it", {}, 3, {1, 2}, 5, plain, 5, {}},
        {"control adds and selects", {}, 3, {1}, 5, ctrl, 5, {1, 5}},
        {"control on a compared file removes it but selects it", {}, 3, {1, 5}, 5, ctrl, 5, {1}},
        {"control wins over shift", {}, 6, {}, 2, ctrl | shift, 2, {2}},
        {"shift with nothing selected takes the clicked file", {}, std::nullopt, {}, 4, shift, 4, {4}},
        // Visible order 6 5 4 3 2 1: from position 4 (id 2) back to position 1 (id 5).
        {"shift adds the range and keeps what was there", {}, 2, {1}, 5, shift, 5, {1, 2, 3, 4, 5}},
        {"shift from a hidden selection only moves it", {QStringLiteral("dog")}, 5, {1}, 3, shift, 3, {1}},
    };
    for (const Case& c : cases) {
        state->setSelectedTagNames(c.tags);
        state->setSelectedFileID(c.selected);
        state->setCompareIDs(c.compared);
        state->selectFile(file(c.clicked), c.modifiers);
        EXPECT_EQ(state->selectedFileID(), c.selectedAfter) << c.name;
        EXPECT_EQ(state->compareIDs(), c.comparedAfter) << c.name;
    }

    // Consecutive shift clicks extend from the last clicked file.
    state->setSelectedTagNames({});
    state->setCompareIDs({});
    state->setSelectedFileID(6);
    // The first click adds 6 and 5 and makes 5 the selected file, so the second range runs from 5
    // to 3 and adds 4 and 3. File 3 is then last of four, which is rank 3.
    state->selectFile(file(5), shift);
    state->selectFile(file(3), shift);
    EXPECT_EQ(state->compareIDs(), (QSet<qint64>{6, 5, 4, 3}));
    EXPECT_EQ(ids(state->compareFiles()), (QList<qint64>{6, 5, 4, 3}));
    EXPECT_EQ(state->compareRank(file(3)), 3);
}

// Names match without regard to case or surrounding blanks. DOG is asked for first but comes
// second, both spellings of cat give one entry, and owl, which is on no file, gives none.
TEST_F(SelectionTest, SelectedTagsFollowTheStatisticsOrderOnce)
{
    state->setSelectedTagNames({QStringLiteral("DOG"), QStringLiteral(" cat "), QStringLiteral("Cat"), QStringLiteral("owl")});
    QStringList names;
    for (const TagStat& stat : state->selectedTags()) names.append(stat.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("cat"), QStringLiteral("dog")}));
}

// The kept selections must equal what computing afresh gives, whatever changes in between,
// also when the store edits its records in place.
TEST_F(SelectionTest, KeptSelectionsFollowEveryChangeOfTheirInputs)
{
    // Works out the lists from the store and the state's current inputs, without using anything
    // the state kept. A kept list that missed a change would differ from this one.
    auto expectFresh = [&](const char* step) {
        QList<VaultFile> expected = TagStatistics::filesWithTags(vault->files(), state->selectedTagNames());
        if (const auto& range = state->activeDateFilter())
            expected.removeIf([&](const VaultFile& f) { return !range->contains(f.archiveDate()); });
        std::stable_sort(expected.begin(), expected.end(), [](const VaultFile& a, const VaultFile& b) { return a.id > b.id; });
        EXPECT_EQ(state->visibleFiles(), expected) << step;
        QList<VaultFile> compared;
        for (const VaultFile& f : expected)
            if (state->compareIDs().contains(f.id)) compared.append(f);
        EXPECT_EQ(state->compareFiles(), compared) << step;
        QStringList names;
        for (const TagStat& stat : state->selectedTags()) names.append(stat.name);
        // The statistics form the outer loop, so their order decides and not that of the selected
        // names. The check for a name already present keeps two spellings of a tag from listing it
        // twice.
        QStringList freshNames;
        for (const TagStat& stat : TagStatistics::tagStats(vault->files()))
            for (const QString& n : state->selectedTagNames())
                if (stat.matchesQuery(n) && !freshNames.contains(stat.name)) freshNames.append(stat.name);
        EXPECT_EQ(names, freshNames) << step;
    };

    state->setSelectedTagNames({QStringLiteral("dog")});
    state->setCompareIDs({3, 4});
    // The check also reads the lists, so the next change meets lists that are already kept.
    // Without a read between the steps, a list that is never renewed could go unnoticed.
    expectFresh("tags");
    // Written into the store's own records: the files list keeps its size.
    vault->updateTags(file(5), {QStringLiteral("dog")});
    expectFresh("tags edited in place");
    state->setActiveDateFilter(may2024());
    expectFresh("range");
    state->setCompareIDs({5});
    expectFresh("compare");
    // Shortens the store's list to its first four records, while the tags, the range and the
    // compared ids stay as they are.
    vault->setFiles(vault->files().mid(0, 4));
    expectFresh("files replaced");
    state->setSelectedTagNames({});
    state->setActiveDateFilter(std::nullopt);
    expectFresh("cleared");
}

TEST_F(SelectionTest, TheChatReadsTheWindowThroughItsContext)
{
    state->setSelectedTagNames({QStringLiteral("cat")});
    state->setCompareIDs({1, 2, 4});
    // File 4 is among the compared ids but has no cat, so the context leaves it out of the
    // compared files and out of the focus, just as the state does.
    const ChatContext context = state->chatContext();
    EXPECT_EQ(context.selectedTagNames(), QStringList{QStringLiteral("cat")});
    EXPECT_EQ(ids(context.visibleFiles()), (QList<qint64>{5, 3, 2, 1}));
    EXPECT_EQ(ids(context.compareFiles()), (QList<qint64>{2, 1}));
    EXPECT_EQ(ids(context.focusFilesForAsk()), (QList<qint64>{2, 1}));
    context.clearCompare();
    EXPECT_TRUE(state->compareIDs().isEmpty());

    // The context outlives the window state here. Its lists must then be empty and clearing must
    // do nothing, so it may not count on the state being alive.
    state.reset();
    EXPECT_TRUE(context.visibleFiles().isEmpty());
    context.clearCompare();
}

}  // namespace
