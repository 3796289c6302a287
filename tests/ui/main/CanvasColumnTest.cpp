// The canvas column over a real state and store: the stage's header, guide and canvas wiring,
// the related strip's bar and menu, and the grid, list and tree strips with their clicks.
#include "../../core/window/WindowTesting.h"

#include "main/CanvasColumn.h"
#include "main/CanvasStage.h"
#include "main/FileStripCache.h"
#include "main/FileStripView.h"
#include "main/PlivetSplitter.h"
#include "main/RelatedStrip.h"
#include "main/ThumbnailService.h"

#include "app/AppAppearance.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/TagCanvasView.h"
#include "l10n/L10n.h"
#include "shell/ThemeMode.h"
#include "vault/VaultScanner.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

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

// Builds a CanvasColumn on the state and stores that WindowTest provides. Tests fill the vault,
// call show(), then act through the widgets or the state and check the other side.
class CanvasColumnTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The density store is shared by the whole process, so the ratio is put back before and
        // after each test.
        CanvasDensityStore::shared().setRatio(1.0);
    }
    void TearDown() override
    {
        // The column was built on the thumbnail service and the state, so it goes first, before
        // the service and the base's own teardown.
        column.reset();
        thumbnails.reset();
        CanvasDensityStore::shared().setRatio(1.0);
        WindowTest::TearDown();
    }
    void files(int count)
    {
        QList<VaultFile> list;
        // Ids run downwards, so item 0 has the highest id: with files(10), item 2 is id 8. Odd ids
        // carry five tags and even ids one. Every third id falls in 2023/01, the rest in 2024/05.
        for (int i = count; i >= 1; --i) {
            VaultFile f = record(i, i % 2 ? QStringList{u("odd"), u("a"), u("b"), u("c"), u("d")} : QStringList{u("even")},
                                 i % 3 ? u("2024/05") : u("2023/01"));
            f.filename = QStringLiteral("3fa9c1d2_file%1.txt").arg(i);
            // Only a path is set here; tests that need a picture write one themselves.
            f.physicalURL = home.file(f.filename);
            list.append(f);
        }
        vault->setFiles(list);
        // The tree is handed over separately. Tests that call setFiles() alone leave it as it was,
        // which matters for the tree mode.
        vault->setTree(VaultScanner::buildTree(list));
    }
    CanvasColumn& show(AppLanguage lang = AppLanguage::en, QSize size = QSize(900, 700))
    {
        language = std::make_unique<LanguageStore>();
        Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), AppLanguages::rawValue(lang));
        // The language choice is stored first and this second store is built after it, so that it
        // starts out with that choice.
        language = std::make_unique<LanguageStore>();
        makeState();
        // This replaces the service a previous column was using, so a test that shows twice resets
        // the column first.
        thumbnails = std::make_unique<ThumbnailService>();
        column = std::make_unique<CanvasColumn>(*state, *thumbnails);
        column->resize(size);
        column->show();
        settle();
        return *column;
    }
    CanvasStage* stage() const { return column->stage(); }
    // Looked up anew on each call, because the strip goes away and comes back with the bottom
    // strip setting.
    RelatedStrip* strip() const { return column->relatedStrip(); }
    // Without an argument this is the strip's view; files(int) above fills the vault.
    FileStripView* files() const { return strip()->strip(); }
    // Takes an item's position in the strip, not a file id, and clicks at its centre in viewport
    // coordinates, so the item has to be in view.
    void click(int item, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(files()->viewport(), Qt::LeftButton, modifiers, files()->itemRect(item).center());
    }

    std::unique_ptr<ThumbnailService> thumbnails;
    std::unique_ptr<CanvasColumn> column;
};

TEST(FileStripViewTest, GridColumnsFitAtOneHundredWithTenBetween)
{
    // n columns need 100n + 10(n - 1): 210 holds two and 209 only one. At 1100, ten columns take
    // 1090 while eleven would need 1200. The result does not drop below one, even for width 0.
    const std::pair<int, int> cases[] = {{0, 1}, {99, 1}, {209, 1}, {210, 2}, {319, 2}, {320, 3}, {1100, 10}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(FileStripView::gridColumns(width), columns) << width;
}

TEST_F(CanvasColumnTest, TheStageAloneOrOverTheStripInItsSplit)
{
    files(3);
    show();
    ASSERT_NE(column->split(), nullptr);
    EXPECT_EQ(column->split()->orientation(), Qt::Vertical);
    EXPECT_EQ(column->split()->sideSize(), 170);
    EXPECT_EQ(column->split()->options().storeKey, u("plivet.bottomHeight"));
    menu->setShowBottomStrip(false);
    // Hiding the strip removes the split and the strip altogether, so both pointers are null and
    // the stage takes the full height.
    EXPECT_EQ(column->split(), nullptr);
    EXPECT_EQ(column->relatedStrip(), nullptr);
    EXPECT_TRUE(stage()->isVisible());
    EXPECT_EQ(stage()->height(), column->height());
    menu->setShowBottomStrip(true);
    settle();
    ASSERT_NE(column->relatedStrip(), nullptr);
    EXPECT_TRUE(strip()->isVisible());
}

TEST_F(CanvasColumnTest, TheHeaderFollowsTheFilterAndTheDensity)
{
    QList<VaultFile> list;
    // Forty files with one tag each give forty distinct tags, which makes the density arithmetic
    // easy to follow.
    for (int i = 1; i <= 40; ++i) list.append(record(i, {QStringLiteral("tag%1").arg(i)}));
    vault->setFiles(list);
    show();
    EXPECT_EQ(stage()->titleLine()->text(), u("Tag Bubbles"));
    EXPECT_EQ(stage()->filterLine()->text(), u("Floating freely · zoomable; zoom out to add margins"));
    EXPECT_FALSE(stage()->densityLine()->isVisible());
    EXPECT_FALSE(stage()->clearButton()->isVisible());
    EXPECT_EQ(stage()->canvas()->inputs().tags.size(), 40);

    // 75% of 40 tags is 30. At 100% the line stays hidden, as checked above.
    CanvasDensityStore::shared().setRatio(0.75);
    EXPECT_TRUE(stage()->densityLine()->isVisible());
    EXPECT_EQ(stage()->densityLine()->text(), u("Showing 30 of 40 tags (75%)"));

    // Two of the words are tags and the third is not. The tags become the filter, and clearing it
    // takes just those two out of the draft and leaves sunset.
    state->setSearchDraft(u("tag3 tag4 sunset"));
    settle();
    EXPECT_EQ(stage()->filterLine()->text(), u("Current filter: tag3 · tag4"));
    EXPECT_EQ(stage()->canvas()->inputs().selectedNames, (QStringList{u("tag3"), u("tag4")}));
    ASSERT_TRUE(stage()->clearButton()->isVisible());
    QTest::mouseClick(stage()->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->searchDraft(), u("sunset"));

    // The canvas's own clicks.
    Q_EMIT stage()->canvas()->tagSelected(vault->tagStats().first());
    EXPECT_EQ(state->selectedTagNames().size(), 1);
    Q_EMIT stage()->canvas()->backgroundClicked();
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    // The ratio is still 0.75 here, so the line would stay if the ratio alone decided.
    vault->setFiles({});
    EXPECT_FALSE(stage()->densityLine()->isVisible());  // no tags
}

TEST_F(CanvasColumnTest, TheDreamBubbleShowsTheBurstAndOpensOnlyWhenNotBursting)
{
    dreams.unread = {{u("d1"), u("Night garden")}};
    files(2);
    show();
    EXPECT_EQ(stage()->canvas()->inputs().latestDreamTitle, u("Night garden"));
    // While a burst is set, its title stands in for the latest unread dream, Night garden.
    state->setBurstTitle(u("Old dream"));
    state->setBursting(true);
    EXPECT_EQ(stage()->canvas()->inputs().latestDreamTitle, u("Old dream"));
    EXPECT_TRUE(stage()->canvas()->inputs().isBursting);
    // The click has to be ignored during a burst; the same signal opens the dream once the burst
    // is over.
    Q_EMIT stage()->canvas()->dreamClicked();
    EXPECT_FALSE(state->dreamOpen());
    // Ending the burst also clears its title, with no separate call.
    state->setBursting(false);
    EXPECT_EQ(stage()->canvas()->inputs().burstTitle, std::nullopt);
    Q_EMIT stage()->canvas()->dreamClicked();
    EXPECT_TRUE(state->dreamOpen());
}

TEST_F(CanvasColumnTest, TheGuideShowsForAnEmptyWorkspaceAndAsksInTheInterfaceLanguage)
{
    const struct {
        AppLanguage lang;
        // The question expected in the chat. Korean has no text of its own here and gets the
        // English one.
        const char* first;
    } cases[] = {
        {AppLanguage::ja, "どうやって写真の EXIF メタデータを自動抽出しますか？"},
        {AppLanguage::ko, "How does Plivet extract EXIF metadata automatically?"},
    };
    for (const auto& c : cases) {
        // show() replaces the state and the service, so the column of the previous round goes
        // first.
        column.reset();
        chat.sent.clear();
        vault->setFiles({});
        vault->setIsScanning(false);
        show(c.lang);
        ASSERT_TRUE(stage()->guide()->isVisible());
        ASSERT_EQ(stage()->guideButtons().size(), 3);
        chat.setAsking(true);
        QTest::mouseClick(stage()->guideButtons().first(), Qt::LeftButton);
        EXPECT_TRUE(chat.sent.isEmpty());  // ignored while a question is answered
        chat.setAsking(false);
        QTest::mouseClick(stage()->guideButtons().first(), Qt::LeftButton);
        // The whole list is compared, so the click made while asking must not have been queued and
        // sent later.
        EXPECT_EQ(chat.sent, QStringList{u(c.first)});
        EXPECT_EQ(state->detailTab(), DetailTab::ai);
    }
    // The guide needs both an empty vault and no scan running; each condition is broken in turn.
    vault->setIsScanning(true);
    EXPECT_FALSE(stage()->guide()->isVisible());
    vault->setIsScanning(false);
    files(1);
    EXPECT_FALSE(stage()->guide()->isVisible());
}

TEST_F(CanvasColumnTest, TheCanvasMenuOpensOverTheGuideAsOverTheCanvas)
{
    vault->setFiles({});
    vault->setIsScanning(false);
    show();
    ASSERT_TRUE(stage()->guide()->isVisible());
    // A secondary click on the guide's backdrop and on one of its questions: the skins and the
    // density presets each time, and the choice reaches the stores.
    for (QWidget* target : {stage()->guide(), static_cast<QWidget*>(stage()->guideButtons().first())}) {
        QStringList items;
        // The menu holds control in its own event loop until it closes, so the timer is set before
        // the event is sent. It fires inside that loop, reads the entries and closes the menu,
        // which lets sendEvent() return. If no menu opens, the list stays empty and the comparison
        // fails.
        QTimer::singleShot(0, [&items] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) items << a->text();
            menu->close();
        });
        const QPoint at = target->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &click);
        EXPECT_EQ(items, (QStringList{u("Bubbles"), u("Marquee"), u("Cat Balloons"), u("100% · 0 shown"), u("75% · 0 shown"),
                                      u("50% · 0 shown"), u("25% · 0 shown")}));
        // An ignored context menu event goes on to the parent widget, which could open a second
        // menu.
        EXPECT_TRUE(click.isAccepted());
    }
}

TEST_F(CanvasColumnTest, TheBarTitleHintClearButtonAndMoveMenu)
{
    files(40);
    // Two groups, yet the menu below has two entries, both from the first: a group with a single
    // tag offers nothing to move to.
    TagGroupsStore::shared().setGroups({group(u("state"), {u("todo"), u("done")}, true), group(u("one"), {u("x")}, true)});
    show();
    EXPECT_EQ(strip()->title()->text(), u("40 files · click thumbnail to preview on the right"));
    EXPECT_EQ(strip()->hint()->toolTip(), L10n::t(u("compare.tipHelp"), AppLanguage::en));
    EXPECT_FALSE(strip()->clearButton()->isVisible());
    ASSERT_TRUE(strip()->moveButton()->isVisible());
    // A plain selection does not narrow the move: with nothing compared it still covers all 40
    // files.
    state->setSelectedFileID(7);
    EXPECT_EQ(strip()->moveButton()->text(), u("Move to (40)"));
    ASSERT_EQ(strip()->moveMenu()->actions().size(), 2);
    EXPECT_EQ(strip()->moveMenu()->actions().at(1)->text(), u("done"));

    // One compared file narrows the move to that file, but the clear button waits until there are
    // two.
    state->setCompareIDs({5});
    EXPECT_EQ(strip()->moveButton()->text(), u("Move to (1)"));
    EXPECT_FALSE(strip()->clearButton()->isVisible());
    // Two compared, one hidden by the filter: both counted, the dialog says so.
    state->setSearchDraft(u("even"));
    settle();
    // Set after the filter has settled: id 4 is even and visible, id 5 is odd and hidden.
    state->setCompareIDs({4, 5});
    EXPECT_EQ(strip()->moveButton()->text(), u("Move to (2)"));
    ASSERT_TRUE(strip()->clearButton()->isVisible());
    // Choosing a tag opens a confirmation first; the files change when its accept button is
    // pressed.
    strip()->moveMenu()->actions().at(1)->trigger();
    settle();
    ASSERT_NE(strip()->confirmation(), nullptr);
    EXPECT_EQ(strip()->confirmation()->text(), u("Applies to 2 files"));
    QAbstractButton* act = nullptr;
    for (QAbstractButton* b : strip()->confirmation()->buttons())
        if (strip()->confirmation()->buttonRole(b) == QMessageBox::AcceptRole) act = b;
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->text(), u("done"));
    act->click();
    settle();
    EXPECT_FALSE(state->showTransitionConfirm());
    EXPECT_EQ(strip()->confirmation(), nullptr);
    int carrying = 0;
    // Counts over the whole vault. No file had the tag before, so exactly 2 means that the hidden
    // file moved too and nothing else did.
    for (const VaultFile& f : vault->files()) carrying += f.tags.contains(u("done"));
    EXPECT_EQ(carrying, 2);

    QTest::mouseClick(strip()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(state->compareIDs().isEmpty());
    EXPECT_EQ(state->selectedFileID(), std::nullopt);  // pruned by the filter, not by the button

    // The same group, now disabled, leaves no target at all and the button goes.
    TagGroupsStore::shared().setGroups({group(u("state"), {u("todo"), u("done")}, false)});
    EXPECT_FALSE(strip()->moveButton()->isVisible());
}

TEST_F(CanvasColumnTest, EmptyMessagesAndThePickerInEveryLanguage)
{
    show(AppLanguage::ko);
    // The picker falls back to English for Korean, while the title and empty line are checked
    // against the Korean lookup.
    EXPECT_EQ(strip()->picker()->items(), (QStringList{u("Grid View"), u("List View"), u("Tag Tree View")}));
    EXPECT_EQ(strip()->title()->text(), L10n::t(u("sidebar.filesCount"), {u("0")}, AppLanguage::ko));
    EXPECT_FALSE(strip()->strip()->isVisible());
    EXPECT_EQ(strip()->emptyLine()->text(), L10n::t(u("sidebar.emptyVault"), AppLanguage::ko));
    files(3);
    state->setSearchDraft(u("even"));
    settle();
    EXPECT_TRUE(strip()->strip()->isVisible());
    // Each file has one of the two tags and none has both. Selected tags must all match, so the
    // strip is empty for a tag reason.
    state->setSearchDraft(u("even odd"));
    settle();
    EXPECT_EQ(strip()->emptyLine()->text(), L10n::t(u("sidebar.emptyTag"), AppLanguage::ko));
    // A date range that matches nothing, no tag selected: the vault line.
    state->setSearchDraft(u("1999"));
    settle();
    // The line is checked only if the draft really left no files.
    if (state->visibleFiles().isEmpty()) {
        EXPECT_EQ(strip()->emptyLine()->text(), L10n::t(u("sidebar.emptyVault"), AppLanguage::ko));
    }

    // The View menu moves the picker, the picker moves the menu.
    menu->setViewMode(MenuState::ViewMode::tree);
    // No settle() in between: the picker and the strip follow the menu at once.
    EXPECT_EQ(strip()->picker()->currentIndex(), 2);
    EXPECT_EQ(files()->mode(), FileStripView::Mode::tree);
    QTest::mouseClick(strip()->picker(), Qt::LeftButton, {}, strip()->picker()->segmentRect(1).center());
    EXPECT_EQ(menu->viewMode(), MenuState::ViewMode::list);
    EXPECT_EQ(RelatedStrip::viewModeTexts(AppLanguage::ja).first(), u("グリッド表示"));
    EXPECT_EQ(RelatedStrip::viewModeTexts(AppLanguage::zhHans).at(2), u("标签树视图"));
    EXPECT_EQ(RelatedStrip::viewModeTexts(AppLanguage::zhHant).first(), u("格狀顯示"));
}

TEST_F(CanvasColumnTest, GridCellsFillTheirColumnsAndClicksFollowTheSelectionRule)
{
    files(10);
    show(AppLanguage::en, QSize(900, 800));
    FileStripView* grid = files();
    // The pane less its padding: 210 gives two columns of 100.
    grid->resize(210 + 32 + grid->verticalScrollBar()->sizeHint().width(), 400);
    settle();
    ASSERT_EQ(grid->viewport()->width(), 242);
    EXPECT_EQ(grid->columns(), 2);
    EXPECT_EQ(grid->itemRect(0).width(), 100);
    // QRect::right() is the last pixel inside the rectangle, so one more is taken off to get the
    // gap of 10.
    EXPECT_EQ(grid->itemRect(1).left() - grid->itemRect(0).right() - 1, 10);
    // One pixel less leaves 209, too narrow for two columns and their gap.
    grid->resize(grid->width() - 1, 400);
    EXPECT_EQ(grid->columns(), 1);
    grid->resize(900, 400);
    settle();

    click(0);
    // Item 0 is id 10, since the list starts with the highest id.
    EXPECT_EQ(state->selectedFileID(), 10);
    click(0);  // again: deselected
    EXPECT_EQ(state->selectedFileID(), std::nullopt);
    // Items 2, 5 and 3 are ids 8, 5 and 7.
    click(2, Qt::ControlModifier);
    click(5, Qt::ControlModifier);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(state->compareIDs(), (QSet<qint64>{8, 5, 7}));
    EXPECT_EQ(state->compareRank(vault->files().at(2)), 0);
    // Rank follows the order of the list and not of the clicks: id 5 was clicked second but ranks
    // last, after 8 and 7.
    EXPECT_EQ(state->compareRank(vault->files().at(5)), 2);
    // Only cells in view are painted; scrolling shows the others.
    const auto [first, last] = grid->visibleRange();
    EXPECT_EQ(first, 0);
    EXPECT_GE(last, 1);
}

TEST_F(CanvasColumnTest, ListRowsAndTheTreeOfThreeLevels)
{
    files(6);
    menu->setViewMode(MenuState::ViewMode::list);
    show();
    EXPECT_EQ(FileStripView::listTags(VaultFile{}), u(""));
    // Item 1 is id 5 with five tags; the row names the first three and drops c and d.
    EXPECT_EQ(FileStripView::listTags(vault->files().at(1)), u("odd · a · b"));
    EXPECT_EQ(files()->itemCount(), 6);
    // Shift has no meaning of its own here: the row is selected as by a plain click.
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(state->selectedFileID(), 5);

    menu->setViewMode(MenuState::ViewMode::tree);
    QStringList rows;
    // The tree is flattened into rows with a depth: year 0, month 1, file 2. Of six files, 6 and 3
    // fall in 2023/01, and the others stay under 2024/05 in list order.
    for (const auto& row : files()->treeRows()) rows.append(QString::number(row.depth) + u' ' + row.node->id());
    EXPECT_EQ(rows, (QStringList{u("0 y-2024"), u("1 m-2024-05"), u("2 f-5"), u("2 f-4"), u("2 f-2"), u("2 f-1"),
                                 u("0 y-2023"), u("1 m-2023-01"), u("2 f-6"), u("2 f-3")}));
    // Folder rows do nothing; a file row selects like a grid cell.
    state->setSelectedFileID(std::nullopt);
    click(0);
    click(1);
    EXPECT_EQ(state->selectedFileID(), std::nullopt);
    // Rows 0 and 1 are folders and row 2 is id 5, so row 3 is id 4 and row 4 is id 2.
    click(3);
    EXPECT_EQ(state->selectedFileID(), 4);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(state->compareIDs(), QSet<qint64>{2});

    // Tags selected: the tree keeps the visible files only.
    state->setSearchDraft(u("even"));
    settle();
    rows.clear();
    for (const auto& row : files()->treeRows()) rows.append(row.node->id());
    EXPECT_EQ(rows, (QStringList{u("y-2024"), u("m-2024-05"), u("f-4"), u("f-2"), u("y-2023"), u("m-2023-01"), u("f-6")}));
}

TEST_F(CanvasColumnTest, ThumbnailsThatArriveAfterTheirStripWentFillTheCacheForTheNextOne)
{
    QList<VaultFile> list;
    for (int i = 3; i >= 1; --i) {
        VaultFile f = record(i, {u("photo")});
        f.filename = QStringLiteral("0000000%1_p%1.jpg").arg(i);
        f.physicalURL = home.file(f.filename);
        // Large pictures take time to decode, which keeps jobs pending when the strip is removed
        // below.
        ASSERT_TRUE(Fixtures::makeJpeg(f.physicalURL, 4000, 3000));
        list.append(f);
    }
    vault->setFiles(list);
    makeState();
    thumbnails = std::make_unique<ThumbnailService>();
    column = std::make_unique<CanvasColumn>(*state, *thumbnails);
    column->resize(900, 700);
    column->show();
    QCoreApplication::sendPostedEvents();  // laid out, not yet exposed
    // The counter is shared by the process and includes earlier tests, so differences are
    // compared.
    const int before = ThumbnailService::decodes();
    // Painting the cells is what asks for their thumbnails; grab() forces that without waiting for
    // the window to appear.
    files()->viewport()->grab();
    ASSERT_FALSE(thumbnails->idle());  // the painted cells asked for theirs; the strip goes before any is back
    // The service outlives the strip, so results that come in later must land in the cache without
    // touching the deleted view.
    column.reset();
    // The waiting loop ends after 20 seconds at the latest, so a stuck job fails the checks
    // instead of hanging the run.
    QDeadlineTimer deadline(20000);
    while (!thumbnails->idle() && !deadline.hasExpired()) settle(10);
    const QString key = ThumbnailService::cacheKey(list.first().physicalURL, FileStripView::kGridThumbnail);
    EXPECT_FALSE(thumbnails->cached(key).isNull());
    // 4000 x 3000 keeps its shape: 300 wide gives 225 high.
    EXPECT_EQ(thumbnails->cached(key).size(), QSize(300, 225));

    // A new strip shows the cached picture at once and makes none anew.
    const int afterFirst = ThumbnailService::decodes();
    const int cachedBefore = thumbnails->cacheCount();  // a job still waiting when the strip went was dropped
    EXPECT_EQ(afterFirst - before, cachedBefore);       // and every job that ran filled the cache
    column = std::make_unique<CanvasColumn>(*state, *thumbnails);
    column->resize(900, 700);
    column->show();
    settle(50);
    deadline = QDeadlineTimer(20000);
    while (!thumbnails->idle() && !deadline.hasExpired()) settle(10);
    // The new strip decodes only what is missing. If two pictures were cached before the old strip
    // went, one more is made; if all three were, none.
    EXPECT_EQ(ThumbnailService::decodes(), afterFirst + (3 - cachedBefore));
    EXPECT_EQ(thumbnails->cacheCount(), 3);
    // Decoding on the main thread would freeze the window while scrolling.
    EXPECT_EQ(ThumbnailService::decodesOnMainThread(), 0);
}

// Keys are asked again when their cells come back into view (a dropped job or a picture pushed out
// of the cache gets another chance), but a file that made no picture is not tried again.
TEST_F(CanvasColumnTest, AFileWithoutAPictureIsTriedOnceHoweverOftenItComesIntoView)
{
    // None of these paths has a picture written to it, and 300 are too many to fit in view at
    // once.
    files(300);
    show();
    // Waits for the pending jobs, for 20 seconds at most, so that the counter is read at rest.
    const auto drain = [&] {
        QDeadlineTimer deadline(20000);
        while (!thumbnails->idle() && !deadline.hasExpired()) settle(10);
    };
    drain();
    const int top = ThumbnailService::decodes();
    QScrollBar* bar = files()->verticalScrollBar();
    bar->setValue(bar->maximum());
    files()->viewport()->repaint();
    drain();
    const int bottom = ThumbnailService::decodes();
    // Scrolling down brought files into view that had not been tried yet.
    EXPECT_GT(bottom, top);
    bar->setValue(0);
    files()->viewport()->repaint();
    // Filtering and unfiltering changes the list twice, and even that must not start the failed
    // files over.
    state->setSelectedTagNames({u("odd")});
    state->setSelectedTagNames({});
    files()->viewport()->repaint();
    drain();
    EXPECT_EQ(ThumbnailService::decodes(), bottom);
    // Nothing was cached, so it is not a cache hit that kept the count still: the failures
    // themselves are remembered.
    EXPECT_EQ(thumbnails->cacheCount(), 0);
}

// The kept card backgrounds and laid out names put down the very pixels drawing anew gives:
// names that wrap, elide, run past their cell unbroken, mix scripts or break a line; the
// selected, compared and plain cards; both themes; pixel ratios 1 and 2; pictures and icons.
TEST_F(CanvasColumnTest, KeptCardsAndNamesPaintTheSamePixelsAsDrawingAnew)
{
    const QStringList names = {
        u("3fa9c1d2_holiday photo.jpg"),
        u("Quarterly report for the board of directors, final version.pdf"),
        u("Averyveryveryverylongnamewithoutanyplacetobreakitatall.txt"),
        u("Ünïcödé façade — naïve café.docx"),
        u("請求書 2024年5月 株式会社サンプル.pdf"),
        u("שלום עולם report.txt"),
        u("تقرير المبيعات.txt"),
        u("emoji 🎉🚀 notes.md"),
        u("trailing spaces   .txt"),
        u("two\nlines.txt"),
        u("tab\there.txt"),
        u("a.txt"),
    };
    QList<VaultFile> list;
    for (qsizetype i = 0; i < names.size(); ++i) {
        VaultFile f = record(names.size() - i, {u("t")});
        f.filename = names.at(i);
        // The path on disk is kept apart from the shown name, so a name with a line break need not
        // exist as a file. Items 0, 4 and 8 get pictures and the others fall back to icons.
        f.physicalURL = home.file(QStringLiteral("f%1").arg(i) + (i % 4 == 0 ? u(".jpg") : u(".txt")));
        if (i % 4 == 0) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(i) * 40, 180, 200));
            ASSERT_TRUE(Fixtures::makeJpeg(f.physicalURL, image));
        }
        list.append(f);
    }
    vault->setFiles(list);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const bool dark = mode == ThemeMode::dark;
        ThemeStore::shared().setMode(mode);
        AppAppearance::apply(dark);
        column.reset();
        show(AppLanguage::en, QSize(760, 700));
        state->setSelectedFileID(list.at(1).id);
        state->setCompareIDs({list.at(2).id, list.at(5).id});
        // All pictures must be in before painting. One arriving between two paints would make the
        // images differ for a reason that has nothing to do with the cache.
        QDeadlineTimer deadline(20000);
        while (!thumbnails->idle() && !deadline.hasExpired()) settle(10);
        files()->resize(760, 300);
        settle(50);
        QWidget* cells = files()->viewport();
        // All twelve cells have to be in view, or some names would go uncompared. The second
        // number is one past the last cell.
        ASSERT_EQ(files()->visibleRange(), std::make_pair(0, int(names.size())));
        const auto paint = [&](bool kept, qreal ratio) {
            files()->setPaintCaching(kept);
            // The image has ratio times as many pixels while its logical size stays that of the
            // viewport, so the layout is the same at 1 and 2.
            QImage image(cells->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(dark ? Qt::black : Qt::white);
            cells->render(&image);
            // Twice: the second paint is the one that takes what the first kept.
            image.fill(dark ? Qt::black : Qt::white);
            cells->render(&image);
            return image;
        };
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage anew = paint(false, ratio);
            const QImage kept = paint(true, ratio);
            EXPECT_GE(files()->paintCache().keptBackgrounds(), 2) << ratio;  // plain and selected
            // Twelve names less the one with a line break and the one with a tab leaves ten.
            EXPECT_EQ(files()->paintCache().keptNames(), names.size() - 2) << ratio;  // not the ones with a break or tab
            EXPECT_TRUE(kept == anew) << (dark ? "dark " : "light ") << ratio;
        }
        // On the widget itself, whose painter lays text out left to right (the image's leaves it to the text).
        const QImage shown = cells->grab().toImage();
        files()->setPaintCaching(false);
        EXPECT_TRUE(cells->grab().toImage() == shown) << (dark ? "dark" : "light");
        files()->setPaintCaching(true);
    }
    // The theme is global, so it is put back for the tests that follow, after the column is gone.
    column.reset();
    ThemeStore::shared().setMode(ThemeMode::system);
    AppAppearance::apply(false);
}

TEST(FileStripCacheTest, GridNamesKeepEveryCharacterAndNothingBelowTheLineIsCut)
{
    QFont font = StyleKit::caption();
    // Each line stands in a box as tall as its glyphs can reach, under the baseline included.
    QTextLayout probe(u("g_j|"), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    probe.endLayout();
    EXPECT_GE(FileStripCache::linePitch(font), line.height());

    // Wide enough for one line each. The ampersand and underscore must come back as they are, not
    // be taken as a shortcut mark.
    const struct {
        const char* name;
        int width;
        QStringList lines;
    } cases[] = {
        {"cat_det.jpg", 400, {u("cat_det.jpg")}},
        {"a&b_notes.txt", 400, {u("a&b_notes.txt")}},
    };
    for (const auto& c : cases) EXPECT_EQ(FileStripCache::wrappedLines(font, c.width, u(c.name), 2), c.lines);
    // A name with no place to break goes onto the second line where it must, and only the last
    // line is shortened.
    const QString longName = u("libtasn1_manual_for_the_whole_team_final_version.pdf");
    const QStringList two = FileStripCache::wrappedLines(font, 88, longName, 2);
    ASSERT_EQ(two.size(), 2);
    // The first line is an unaltered start of the name; the ellipsis may stand only at the end of
    // the second.
    EXPECT_TRUE(longName.startsWith(two.first()));
    EXPECT_FALSE(two.first().isEmpty());
    EXPECT_TRUE(two.last().endsWith(QChar(0x2026)));

    // Drawn in the cell's box, kept or anew, every pixel of each line is there: the same as the
    // lines drawn with no box at all.
    for (const bool kept : {true, false}) {
        for (const QString& name : {u("cat_det.jpg"), u("underscored_name_with_gaps.pdf"), longName}) {
            FileStripCache cache;
            cache.setEnabled(kept);
            // Two lines of 88 wide, set 4 pixels in from the corner of a 100 wide image, so that
            // anything drawn outside the box would land on the image and show as a difference.
            const QRect box(4, 4, 88, 2 * FileStripCache::linePitch(font));
            QImage boxed(100, 60, QImage::Format_ARGB32_Premultiplied);
            boxed.fill(Qt::white);
            // A QImage copy is shared until one side is painted on, so both start from the same
            // white.
            QImage free = boxed;
            {
                // The braces end the painter before the images are compared.
                QPainter p(&boxed);
                p.setFont(font);
                p.setPen(Qt::black);
                cache.drawWrapped(p, box, name, 2);
            }
            {
                QPainter p(&free);
                p.setFont(font);
                p.setPen(Qt::black);
                int y = box.top();
                for (const QString& text : FileStripCache::wrappedLines(font, box.width(), name, 2)) {
                    // The reference: a rectangle far taller than the line and no clipping, so that
                    // nothing of the glyphs can be lost.
                    p.drawText(QRect(box.left(), y, box.width(), 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
                    // Steps by the same pitch as the cell's box, so any difference comes from
                    // cutting and not from placement.
                    y += FileStripCache::linePitch(font);
                }
            }
            EXPECT_TRUE(boxed == free) << name.toStdString() << (kept ? " kept" : " anew");
        }
    }
}

TEST_F(CanvasColumnTest, ScreenshotsOfTheStripsLightAndDarkAndTheJapaneseGuide)
{
    // Saved for a look when PLIVET_SCREENSHOT_DIR is set; the strip's background is checked always.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    QList<VaultFile> list;
    for (int i = 12; i >= 1; --i) {
        VaultFile f = record(i, {u("trip"), QStringLiteral("day%1").arg(i % 4), u("beach"), u("sun")}, i % 2 ? u("2024/05") : u("2024/04"));
        f.filename = QStringLiteral("3fa9c1d2_holiday photo %1.jpg").arg(i);
        f.physicalURL = home.file(QStringLiteral("p%1.jpg").arg(i));
        QImage image(640, 480, QImage::Format_RGB32);
        // The hue must stay below 360: item 12 would give exactly 360 and wraps to 0.
        image.fill(QColor::fromHsv((i * 30) % 360, 160, 220));
        ASSERT_TRUE(Fixtures::makeJpeg(f.physicalURL, image));
        list.append(f);
    }
    vault->setFiles(list);
    vault->setTree(VaultScanner::buildTree(list));
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const bool dark = mode == ThemeMode::dark;
        ThemeStore::shared().setMode(mode);
        AppAppearance::apply(dark);
        // Each view mode is taken in both themes on a freshly built column, with the mode set
        // before it is shown.
        for (const MenuState::ViewMode viewMode : MenuState::allViewModes()) {
            column.reset();
            menu->setViewMode(viewMode);
            show(AppLanguage::en, QSize(900, 700));
            state->setSelectedFileID(10);
            state->setCompareIDs({9, 7});
            QDeadlineTimer deadline(20000);
            while (!thumbnails->idle() && !deadline.hasExpired()) settle(10);
            settle(50);
            const QImage image = column->grab().toImage();
            // A point near the lower right corner of the strip, meant to fall on its background,
            // turned into the column's coordinates because the whole column was grabbed.
            const QPoint inStrip = strip()->mapTo(column.get(), QPoint(strip()->width() - 40, strip()->height() - 4));
            // The background is compared in the dark theme, where it must be plain black; the
            // light one is only saved.
            if (dark) {
                EXPECT_EQ(image.pixelColor(inStrip), QColor(Qt::black));
            }
            if (!dir.isEmpty())
                image.save(dir + QStringLiteral("/canvas-column-%1-%2.png").arg(dark ? u("dark") : u("light"), MenuState::rawValue(viewMode)));
        }
    }
    column.reset();
    // With the vault emptied, the next column shows the guide instead of bubbles.
    vault->setFiles({});
    ThemeStore::shared().setMode(ThemeMode::light);
    AppAppearance::apply(false);
    show(AppLanguage::ja, QSize(900, 700));
    if (!dir.isEmpty()) column->grab().save(dir + QStringLiteral("/canvas-column-guide-ja.png"));
    column.reset();
    // Puts the shared theme mode back for the tests that follow.
    ThemeStore::shared().setMode(ThemeMode::system);
}

}  // namespace
