// The main window's content over a real state and store: the search header, the tag list and its
// batch mode with the alert, the sidebar's foot, the columns, the notice, the sheets and the
// window hooks.
#include "../../core/window/WindowTesting.h"

#include "main/ContentView.h"
#include "main/DateChip.h"
#include "main/DetailColumn.h"
#include "main/NoticeRow.h"
#include "main/PlivetSplitter.h"
#include "main/SearchHeader.h"
#include "main/SidebarView.h"
#include "main/TagListModel.h"
#include "main/TagListPane.h"
#include "main/TagRowDelegate.h"
#include "main/WindowNoticeLayer.h"
#include "main/SidebarWidthProbe.h"
#include "main/SplitDragState.h"

#include "ingest/BatchEXIFPanel.h"
#include "app/AppAppearance.h"
#include "l10n/L10n.h"
#include "shell/ThemeMode.h"
#include "tagging/SmartRulesSheet.h"
#include "widgets/BusySpinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <tuple>

namespace {

// Puts a whole ContentView on screen over three tagged files and drives it with clicks, typed text
// and divider drags, or through the menu, the state and the store. Input travels from a widget
// into the shared state and comes back as changes in other widgets, so a test usually acts on one
// side and reads the other. The fixture's show() builds the language store, the state and the
// view; settings and rules must be in their shared stores before the widget that reads them is
// made. Width tests also watch for delayed writes, since a width is stored some time after the
// drag that chose it.
QString u(const char* s) { return QString::fromUtf8(s); }

class ContentViewTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Three files with four different tags: Cat and Dog on two files each, beach and wildcat
        // on one. Only the first has a month, which the date filter is tried on, and "wildcat"
        // contains "cat", which tells whole-tag matching from matching inside a name.
        vault->setFiles({record(1, {u("Cat"), u("Dog")}, u("2024/04")), record(2, {u("Cat"), u("beach")}),
                         record(3, {u("Dog"), u("wildcat")})});
    }
    void TearDown() override
    {
        // The view was built on the state, so it goes before the base tears its own things down.
        view.reset();
        WindowTest::TearDown();
    }
    // The window's content on screen, in the language of a store made now.
    ContentView& show(AppLanguage lang = AppLanguage::en)
    {
        // The order matters: the choice is in Defaults before the LanguageStore that reads it is
        // made, and the state is made before the view that is built on it. Tests that start the
        // window twice reset the view first and then call this again.
        Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), AppLanguages::rawValue(lang));
        // The menus already speak it: no relaunch notice waits for the window.
        Defaults::shared().setStringList(QString::fromLatin1(LanguageStore::kAppleLanguagesKey),
                                         {AppLanguages::localeIdentifier(lang)});
        language = std::make_unique<LanguageStore>();
        makeState(false);
        view = std::make_unique<ContentView>(*state);
        view->resize(1280, 800);
        view->show();
        settle();
        return *view;
    }
    SearchHeader* header() const { return view->sidebar()->header(); }
    TagListPane* tags() const { return view->sidebar()->tagList(); }
    // The names in the order the list shows them, after any batch filter.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < tags()->model()->rowCount(); ++i) out.append(tags()->model()->stat(i).name);
        return out;
    }
    // One role serves both modes: outside batch mode it marks the selected tags, in batch mode the
    // tags chosen for deletion.
    bool marked(int row) const { return tags()->model()->index(row).data(TagListModel::MarkedRole).toBool(); }
    // The delete button is an area the delegate works out within the row, not a widget, so the
    // click is aimed by coordinates: the centre of that area, or 40 pixels from the row's left
    // edge to hit the row itself. The list takes its mouse events on the viewport, so they are
    // sent there.
    void clickRow(int row, bool onDelete = false)
    {
        const QRect r = tags()->rowRect(row);
        const QPoint at = onDelete ? TagRowDelegate::deleteRect(r).center() : QPoint(r.left() + 40, r.center().y());
        QTest::mouseClick(tags()->list()->viewport(), Qt::LeftButton, {}, at);
    }
    // Adds to what the field already holds: " 2024-04" after "cat dog" leaves "cat dog 2024-04".
    void type(const char* text) { QTest::keyClicks(header()->field(), u(text)); }
    // Needs the batch alert to be open, as the pointer is used unchecked. Returns null when no
    // button has the role.
    QAbstractButton* alertButton(QMessageBox::ButtonRole role) const
    {
        QMessageBox* alert = view->sidebar()->batchAlert();
        for (QAbstractButton* b : alert->buttons())
            if (alert->buttonRole(b) == role) return b;
        return nullptr;
    }
    QPoint inWindow(const QWidget* w, QPoint p) const { return w->mapTo(view.get(), p); }
    // Empty when nothing was ever stored, so a test can tell a missing width from any number.
    std::optional<double> stored(const char* key) const { return Defaults::shared().number(QString::fromLatin1(key)); }
    // The user's drag of a divider to `x` in the window, through `via` on the way.
    void drag(QWidget* handle, int x, std::initializer_list<int> via = {})
    {
        // The events go to the native window in window coordinates, and Qt finds the widget
        // beneath, as with a real mouse. The press gives the handle the mouse until the release,
        // so the moves reach it even where the pointer is no longer over it. Without `via` the
        // pointer jumps to `x` in a single move.
        QWindow* window = view->windowHandle();
        const QPoint start = inWindow(handle, handle->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        for (const int step : via) QTest::mouseMove(window, QPoint(step, start.y()));
        QTest::mouseMove(window, QPoint(x, start.y()));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(x, start.y()));
    }

    std::unique_ptr<ContentView> view;
};

TEST(SearchHeaderTest, ThePlaceholderByLanguageAndMode)
{
    const QString english = u("Pick or type a tag or filename, press Return to filter");
    const struct {
        AppLanguage lang;
        bool batch;
        QString text;
    } cases[] = {
        {AppLanguage::en, false, english},
        {AppLanguage::ja, false, u("タグ・ファイル名を選択/入力して Enter で絞り込み")},
        {AppLanguage::zhHans, false, u("选取/输入 标签或文件名，回车筛选文件")},
        {AppLanguage::zhHant, false, u("選取/輸入 標籤或檔名，按下 Enter 篩選文件")},
        {AppLanguage::fr, false, english},
        {AppLanguage::ko, false, english},
        {AppLanguage::fr, true, L10n::t(u("tags.batch.searchHint"), AppLanguage::fr)},
        {AppLanguage::en, true, u("Filter tags, press Enter to select all matches")},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchHeader::placeholder(c.lang, c.batch), c.text) << AppLanguages::rawValue(c.lang).toStdString();
    // The French batch row above takes its expected text from L10n itself, so it would also hold
    // if that text were English. This line shows that it is not.
    EXPECT_NE(SearchHeader::placeholder(AppLanguage::fr, true), SearchHeader::placeholder(AppLanguage::en, true));
}

TEST_F(ContentViewTest, TheSearchHeaderFollowsWhatIsTypedAndSelected)
{
    show();
    SearchHeader* h = header();
    EXPECT_EQ(h->vaultTitle()->text(), u("Vault"));
    EXPECT_EQ(h->field()->placeholderText(), SearchHeader::placeholder(AppLanguage::en, false));
    EXPECT_EQ(h->countsLine()->text(), u("3 files · 4 tags"));
    EXPECT_EQ(h->workspaceLine()->text(), u("~/Documents/PlivetWorkspace"));
    EXPECT_FALSE(h->clearButton()->isVisible());
    EXPECT_FALSE(h->multiHint()->isVisible());
    EXPECT_FALSE(h->dateChip()->isVisible());

    // Two words give two tags, whatever their case: "cat" finds Cat and "dog" finds Dog, while
    // wildcat is not taken for containing "cat".
    type("cat dog");
    settle();
    EXPECT_EQ(state->selectedTagNames(), (QStringList{u("Cat"), u("Dog")}));
    EXPECT_TRUE(h->multiHint()->isVisible());
    EXPECT_TRUE(h->clearButton()->isVisible());
    // Return applies the same text once more. The tags must stay selected, not be switched off by
    // the repeat.
    QTest::keyClick(h->field(), Qt::Key_Return);
    EXPECT_EQ(state->selectedTagNames(), (QStringList{u("Cat"), u("Dog")}));
    EXPECT_EQ(h->countsLine()->text(), u("3 files · 4 tags"));  // the whole workspace, always

    type(" 2024-04");
    settle();
    ASSERT_TRUE(h->dateChip()->isVisible());
    EXPECT_EQ(h->dateChip()->label()->text(), state->activeDateFilter()->label);
    // The chip's button drops the date filter but leaves the text alone, so the field still says
    // 2024-04 and Return brings the filter back from it.
    QTest::mouseClick(h->dateChip()->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(h->dateChip()->isVisible());
    EXPECT_EQ(h->field()->text(), u("cat dog 2024-04"));
    QTest::keyClick(h->field(), Qt::Key_Return);
    EXPECT_TRUE(h->dateChip()->isVisible());

    QTest::mouseClick(h->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(h->field()->text().isEmpty());
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_FALSE(h->dateChip()->isVisible());
    EXPECT_FALSE(h->multiHint()->isVisible());
    EXPECT_FALSE(h->clearButton()->isVisible());

    // Text the window writes shows in the field.
    state->selectTag(vault->tagStats().at(1));
    EXPECT_EQ(h->field()->text(), u("Dog"));

    // The line keeps its wording even when the store's physical root lies elsewhere.
    vault->setPhysicalRoot(home.file(u("Elsewhere")));
    EXPECT_EQ(h->workspaceLine()->text(), u("~/Documents/PlivetWorkspace"));
}

TEST_F(ContentViewTest, InFrenchTheSearchPlaceholderIsEnglishAndTheFilterHintFrench)
{
    show(AppLanguage::fr);
    EXPECT_EQ(header()->field()->placeholderText(), SearchHeader::placeholder(AppLanguage::en, false));
    QTest::mouseClick(tags()->batchButton(), Qt::LeftButton);
    EXPECT_EQ(header()->field()->placeholderText(), L10n::t(u("tags.batch.searchHint"), AppLanguage::fr));
}

TEST_F(ContentViewTest, TagRowsSelectOrAskForDeletion)
{
    show();
    // Tags with more files come first: Cat and Dog with two each, then beach and wildcat with one.
    // The row numbers used by clickRow() and marked() in these tests rest on this order.
    ASSERT_EQ(rows(), (QStringList{u("Cat"), u("Dog"), u("beach"), u("wildcat")}));
    EXPECT_FALSE(tags()->emptyLabel()->isVisible());
    EXPECT_EQ(tags()->headerText(), u("Search Tags"));

    clickRow(0);
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Cat")});
    EXPECT_EQ(header()->field()->text(), u("Cat"));
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));

    // The delete button asks, and selects nothing.
    clickRow(1, /*onDelete=*/true);
    ASSERT_TRUE(state->tagPendingDelete());
    EXPECT_EQ(state->tagPendingDelete()->name, u("Dog"));
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Cat")});

    // A click on a row that is already selected takes the selection back, and the mark goes with
    // it.
    clickRow(0);
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_FALSE(marked(0));

    // Without files there are no tags, and only then does the empty label show; a batch filter
    // that matches nothing leaves it hidden.
    vault->setFiles({});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(tags()->emptyLabel()->isVisible());
}

TEST_F(ContentViewTest, BatchModeChoosesFiltersAndLeaves)
{
    show();
    type("dog");
    settle();
    ASSERT_EQ(state->selectedTagNames(), QStringList{u("Dog")});
    QTest::mouseClick(tags()->batchButton(), Qt::LeftButton);
    EXPECT_EQ(tags()->headerText(), u("0 tags selected"));
    EXPECT_FALSE(tags()->batchButton()->isVisible());
    EXPECT_TRUE(tags()->selectAllButton()->isEnabled());
    EXPECT_FALSE(tags()->deleteButton()->isEnabled());
    // The search field serves both modes. On entering batch mode the query "dog" is put aside and
    // the field starts empty as a filter; on leaving, the query returns.
    EXPECT_TRUE(header()->field()->text().isEmpty());
    EXPECT_FALSE(marked(1));  // the selection is not the choice

    // The state keeps the filter as typed, spaces included, but the matching ignores the outer
    // spaces and the case: " Cat " finds Cat and wildcat.
    type(" Cat ");
    EXPECT_EQ(state->tagBatchFilter(), u(" Cat "));
    EXPECT_EQ(rows(), (QStringList{u("Cat"), u("wildcat")}));
    EXPECT_TRUE(header()->clearButton()->isVisible());
    clickRow(1);
    EXPECT_EQ(state->tagBatchSelection(), QSet<QString>{u("wildcat")});
    EXPECT_TRUE(marked(1));
    EXPECT_TRUE(tags()->deleteButton()->isEnabled());
    // Return adds every match to the choice: wildcat was chosen by the click and cat joins it,
    // which makes 2. The choice holds names in lower case, so the tag Cat appears in it as "cat".
    QTest::keyClick(header()->field(), Qt::Key_Return);
    EXPECT_EQ(state->tagBatchSelection(), (QSet<QString>{u("cat"), u("wildcat")}));
    EXPECT_EQ(tags()->headerText(), u("2 tags selected"));

    header()->field()->clear();
    type("zzz");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(tags()->emptyLabel()->isVisible());  // a filter that matches nothing
    EXPECT_FALSE(tags()->selectAllButton()->isEnabled());
    // Clearing the filter brings back all four rows, so the select-all click that follows covers
    // every tag and not just the earlier matches.
    QTest::mouseClick(header()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(rows().size(), 4);
    QTest::mouseClick(tags()->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(state->tagBatchSelection().size(), 4);

    // Leaving drops the batch choice but not the selection made before it: Dog is still selected
    // and its query is back in the field.
    QTest::mouseClick(tags()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(state->tagBatchMode());
    EXPECT_TRUE(tags()->batchButton()->isVisible());
    EXPECT_EQ(header()->field()->text(), u("dog"));
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Dog")});
}

TEST_F(ContentViewTest, TheBatchAlertConfirmsOrCancels)
{
    show();
    state->enterTagBatchMode();
    clickRow(0);  // Cat
    QTest::mouseClick(tags()->deleteButton(), Qt::LeftButton);
    QMessageBox* alert = view->sidebar()->batchAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), u("Delete Selected Tags"));
    EXPECT_EQ(alert->informativeText(),
              u("The selected 1 tags will be removed from all files. Files themselves will not be deleted."));
    ASSERT_NE(alertButton(QMessageBox::DestructiveRole), nullptr);
    EXPECT_EQ(alertButton(QMessageBox::DestructiveRole)->text(), u("Remove"));

    // Declining closes the alert and nothing more. Batch mode and the choice of "cat" stay, so the
    // next click on the delete button needs no new choice.
    alertButton(QMessageBox::RejectRole)->click();
    settle();
    EXPECT_EQ(view->sidebar()->batchAlert(), nullptr);
    EXPECT_FALSE(state->tagBatchConfirm());
    EXPECT_TRUE(state->tagBatchMode());
    EXPECT_EQ(state->tagBatchSelection(), QSet<QString>{u("cat")});
    EXPECT_EQ(vault->tagStats().size(), 4);

    QTest::mouseClick(tags()->deleteButton(), Qt::LeftButton);
    ASSERT_NE(view->sidebar()->batchAlert(), nullptr);
    alertButton(QMessageBox::DestructiveRole)->click();
    settle();
    EXPECT_EQ(view->sidebar()->batchAlert(), nullptr);
    EXPECT_FALSE(state->tagBatchConfirm());
    EXPECT_FALSE(state->tagBatchMode());
    // Only the tag Cat is removed. wildcat stays although it contains the name, because deletion
    // goes by whole tags.
    EXPECT_EQ(rows(), (QStringList{u("Dog"), u("beach"), u("wildcat")}));

    // Lowered from elsewhere, the flag takes the alert away.
    state->enterTagBatchMode();
    // No row or button is clicked here: the state's flag alone raises the alert, and lowering it
    // takes the alert down within the same call.
    state->setTagBatchConfirm(true);
    ASSERT_NE(view->sidebar()->batchAlert(), nullptr);
    state->setTagBatchConfirm(false);
    EXPECT_EQ(view->sidebar()->batchAlert(), nullptr);
    EXPECT_TRUE(state->tagBatchMode());
}

TEST_F(ContentViewTest, TheSidebarFootShowsScanningNoticeAndError)
{
    show();
    SidebarView* sidebar = view->sidebar();
    EXPECT_TRUE(sidebar->tagList()->isVisible());
    // A scan puts its indicator in the place of the tag list and leaves the search header where it
    // is.
    vault->setIsScanning(true);
    EXPECT_TRUE(sidebar->scanningIndicator()->isVisible());
    EXPECT_FALSE(sidebar->tagList()->isVisible());
    EXPECT_EQ(sidebar->scanningLabel()->text(), L10n::t(u("sidebar.scanning"), AppLanguage::en));
    EXPECT_TRUE(header()->isVisible());
    vault->setIsScanning(false);
    EXPECT_TRUE(sidebar->tagList()->isVisible());

    EXPECT_FALSE(sidebar->noticeRow()->isVisible());
    EXPECT_FALSE(sidebar->errorLine()->isVisible());
    vault->setLastNotice(u("2 duplicates skipped"));
    vault->setLastError(u("The disk is full"));
    // The rows need their layout done before their y positions are compared below.
    settle();
    ASSERT_TRUE(sidebar->noticeRow()->isVisible());
    ASSERT_TRUE(sidebar->errorLine()->isVisible());
    EXPECT_EQ(sidebar->noticeRow()->text()->text(), u("2 duplicates skipped"));
    EXPECT_EQ(sidebar->errorLine()->text(), u("The disk is full"));
    EXPECT_LT(sidebar->noticeRow()->y(), sidebar->errorLine()->y());
    EXPECT_EQ(sidebar->noticeRow()->dismissButton()->toolTip(), u("Dismiss"));
    // Dismissing clears the notice in the store, not just the row that shows it, and does not
    // touch the error.
    QTest::mouseClick(sidebar->noticeRow()->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(vault->lastNotice(), std::nullopt);
    EXPECT_FALSE(sidebar->noticeRow()->isVisible());
    EXPECT_TRUE(sidebar->errorLine()->isVisible());
}

// While the question waits nothing is being merged: the sidebar says the folder waits for the
// user's answer; after a no, its notice says the files were left as they are.
TEST_F(ContentViewTest, TheSidebarSaysTheFolderWaitsForTheAnswerAndWhatANoLeft)
{
    // A file lying in the workspace folder that the store has no record of; the refresh has to ask
    // about it before it goes on.
    ASSERT_TRUE(Fixtures::writeFile(root() + "/letters/mum.txt", "hello"));
    show();
    SidebarView* sidebar = view->sidebar();
    auto confirmation = std::make_shared<ScriptedConfirmation>();
    QStringList whileAsked;
    // Runs while the question is open. The labels are only collected here and compared afterwards,
    // since by the time refresh() has returned the sidebar shows something else. "still" records
    // that the spinner does not turn while the user is being waited for.
    confirmation->whileAsked = [&] {
        whileAsked << sidebar->scanningLabel()->text() << (sidebar->scanningIndicator()->isVisible() ? u("shown") : u("hidden"))
                   << (sidebar->scanningSpinner()->isVisible() ? u("spinning") : u("still"));
    };
    vault->setWorkspaceConfirmation(confirmation);
    // Blocks until the refresh has finished but keeps the event loop running, so the question is
    // asked and answered within this line.
    QCoro::waitFor(vault->refresh());
    EXPECT_EQ(whileAsked, (QStringList{L10n::t(u("sidebar.awaitingAnswer"), AppLanguage::en), u("shown"), u("still")}));
    settle();
    EXPECT_TRUE(sidebar->tagList()->isVisible());
    ASSERT_TRUE(sidebar->noticeRow()->isVisible());
    EXPECT_EQ(sidebar->noticeRow()->text()->text(), VaultManager::declinedNotice(root(), AppLanguage::en));

    // An ordinary scan after the question must show its own wording and a turning spinner again;
    // nothing of the waiting may be left over.
    vault->setIsScanning(true);
    EXPECT_EQ(sidebar->scanningLabel()->text(), L10n::t(u("sidebar.scanning"), AppLanguage::en));
    EXPECT_TRUE(sidebar->scanningSpinner()->isVisible());
    vault->setIsScanning(false);
}

TEST_F(ContentViewTest, TheMenuCollapsesTheSidebarAndADragOpensItAgain)
{
    Defaults::shared().setDouble(QString::fromLatin1(ContentViewState::kSidebarWidthKey), 600);
    show();
    QSplitter* nav = view->navigationSplit();
    EXPECT_EQ(nav->sizes().at(0), 460);  // a stored width beyond the range is used clamped

    menu->setSidebarVisible(false);
    EXPECT_EQ(nav->sizes().at(0), 0);
    EXPECT_EQ(state->columnVisibility(), ContentViewState::ColumnVisibility::detailOnly);
    EXPECT_TRUE(view->contentArea()->width() > 1200);

    // A splitter's handle(1) is the divider between its first two widgets, and it can still be
    // dragged when the first is collapsed to 0. The drag opens the sidebar and has to tell the
    // menu as well.
    drag(nav->handle(1), 300);
    EXPECT_EQ(nav->sizes().at(0), 300);
    EXPECT_TRUE(menu->sidebarVisible());

    // Shut by a drag, it tells the menu too; the menu brings it back at its width.
    drag(nav->handle(1), 2);
    EXPECT_EQ(nav->sizes().at(0), 0);
    EXPECT_FALSE(menu->sidebarVisible());
    menu->setSidebarVisible(true);
    // The 300 comes from the earlier drag: neither the collapse to 0 nor the 600 stored at the
    // start replaces it.
    EXPECT_EQ(nav->sizes().at(0), 300);
}

TEST_F(ContentViewTest, TheDetailColumnComesAndGoesWithItsSplit)
{
    show();
    ASSERT_NE(view->detailSplit(), nullptr);
    // Nothing is stored yet, so this is the width the column starts with.
    EXPECT_EQ(view->detailSplit()->sideSize(), 280);
    EXPECT_TRUE(view->detailColumn()->isVisible());
    EXPECT_EQ(view->detailColumn()->parentWidget(), view->detailSplit());

    // Hidden within the pause after the first layout: nothing is stored.
    menu->setShowDetailColumn(false);
    // Hiding the column removes the split altogether, while the detail column itself lives on
    // hidden and the canvas takes the full width.
    EXPECT_EQ(view->detailSplit(), nullptr);
    EXPECT_FALSE(view->detailColumn()->isVisible());
    EXPECT_TRUE(view->canvasColumn()->isVisible());
    EXPECT_EQ(view->canvasColumn()->width(), view->contentArea()->width());
    // Waits longer than the delay before a save, so that a write still pending when the split went
    // away would have been made by now.
    QTest::qWait(PlivetSplitter::kSaveDelayMs + 100);
    EXPECT_EQ(stored(ContentView::kDetailWidthKey), std::nullopt);

    // A new split reads the stored width again.
    Defaults::shared().setDouble(QString::fromLatin1(ContentView::kDetailWidthKey), 400);
    menu->setShowDetailColumn(true);
    settle();
    ASSERT_NE(view->detailSplit(), nullptr);
    EXPECT_EQ(view->detailSplit()->sideSize(), 400);
    EXPECT_TRUE(view->detailColumn()->isVisible());
}

TEST_F(ContentViewTest, TheSidebarStoresTheWidthTheUsersDragLeavesIt)
{
    show();
    QSplitter* nav = view->navigationSplit();
    const SidebarWidthProbe* probe = view->sidebar()->widthProbe();
    EXPECT_FALSE(probe->commitPending());  // coming on screen is no choice
    drag(nav->handle(1), 360);
    EXPECT_EQ(nav->sizes().at(0), 360);
    // The width is not written at the release but some time after it, so the test first sees the
    // commit pending and then waits for it to be done.
    EXPECT_TRUE(probe->commitPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->commitPending(); }, 10000));
    EXPECT_EQ(stored(ContentViewState::kSidebarWidthKey), 360);
    EXPECT_EQ(state->storedSidebarWidth(), 360);

    // Dragged shut: the widths on the way are no choice, and it comes back at 360.
    drag(nav->handle(1), 2, {250, 200, 150});
    EXPECT_EQ(nav->sizes().at(0), 0);
    EXPECT_FALSE(probe->commitPending());
    EXPECT_EQ(stored(ContentViewState::kSidebarWidthKey), 360);
    menu->setSidebarVisible(true);
    EXPECT_EQ(nav->sizes().at(0), 360);
}

TEST_F(ContentViewTest, StoredWidthsSurviveLaunchHidingASqueezeTheTabsAndARestart)
{
    Defaults::shared().setDouble(QString::fromLatin1(ContentViewState::kSidebarWidthKey), 400);
    Defaults::shared().setDouble(QString::fromLatin1(ContentView::kDetailWidthKey), 330);
    // The detail width is -1 when there is no split, which no real width can equal.
    const auto widths = [this] {
        return std::pair{view->navigationSplit()->sizes().at(0), view->detailSplit() ? view->detailSplit()->sideSize() : -1};
    };
    const auto storedWidths = [this] {
        return std::pair{stored(ContentViewState::kSidebarWidthKey), stored(ContentView::kDetailWidthKey)};
    };
    const std::pair<std::optional<double>, std::optional<double>> kept{400, 330};
    // No write waits to happen.
    const auto still = [this] {
        // Both writes are delayed, so looking at the stored widths alone could come too early.
        // With nothing pending, a stored value that is right now stays right.
        return !view->sidebar()->widthProbe()->commitPending() && !(view->detailSplit() && view->detailSplit()->savePending());
    };
    show();
    EXPECT_EQ(widths(), std::pair(400, 330));
    state->windowShown();  // as when the splash goes, seconds later
    settle();
    EXPECT_EQ(widths(), std::pair(400, 330));
    EXPECT_TRUE(still());
    EXPECT_EQ(storedWidths(), kept);

    // Hidden and shown again, from the menu.
    menu->setSidebarVisible(false);
    menu->setShowDetailColumn(false);
    settle();
    // Hiding a column changes its width on screen but is not a choice of width, so it must not
    // start a write.
    EXPECT_TRUE(still());
    EXPECT_EQ(storedWidths(), kept);
    menu->setSidebarVisible(true);
    menu->setShowDetailColumn(true);
    settle();
    EXPECT_EQ(widths(), std::pair(400, 330));

    // The smallest window squeezes both; they come back when it grows.
    view->resize(980, 640);
    settle();
    EXPECT_TRUE(still());
    const auto [sidebar, detail] = widths();
    // The two columns give way until the canvas has its smallest width within the 980 pixels. The
    // detail column shrinks below its 330 but not below its own minimum.
    EXPECT_LE(sidebar + detail + 2 + ContentView::kMinCanvasWidth, 980);
    EXPECT_LT(detail, 330);
    EXPECT_GE(detail, view->detailMinimum());
    // The squeezed widths stay on screen only. Were they stored, there would be no 400 and 330 to
    // return to when the window grows.
    EXPECT_EQ(storedWidths(), kept);
    view->resize(1440, 900);
    settle();
    EXPECT_EQ(widths(), std::pair(400, 330));

    // Every tab at the same width.
    for (const DetailTab tab : {DetailTab::ai, DetailTab::dreams, DetailTab::files}) {
        state->setDetailTab(tab);
        settle(20);
        EXPECT_EQ(widths(), std::pair(400, 330)) << int(tab);
    }

    // Quit with the sidebar hidden, and start again.
    menu->setSidebarVisible(false);
    settle();
    view.reset();
    // The state goes too, after the view built on it, so the next show() has only Defaults to take
    // the widths from, as at a new launch.
    state.reset();
    EXPECT_EQ(storedWidths(), kept);
    // The menu outlives the view and the state and still says hidden, so it is switched back
    // before the new window is made.
    menu->setSidebarVisible(true);
    show();
    EXPECT_EQ(widths(), std::pair(400, 330));
}

TEST_F(ContentViewTest, ShowingAndHidingAreTheStatesWindowHooks)
{
    // Built by hand instead of through show(), to see the state before the window has appeared.
    makeState(false);
    view = std::make_unique<ContentView>(*state);
    EXPECT_FALSE(state->isShown());
    view->show();
    settle();
    EXPECT_TRUE(state->isShown());
    // The dreams get their root before any other call is made to them. value(0) gives an empty
    // string on an empty list, so a missing call is reported as a mismatch and does not crash.
    EXPECT_EQ(dreams.calls.value(0), u("setRoot ") + root());
    view->hide();
    EXPECT_FALSE(state->isShown());
}

TEST_F(ContentViewTest, TheNoticeStandsInTheCornerAndGoesBeforeItsActionRuns)
{
    show();
    WindowNoticeLayer* layer = view->noticeLayer();
    EXPECT_FALSE(layer->isVisible());
    bool ranWithoutNotice = false;
    WindowNotice notice;
    notice.text = u("The menus change after a restart.");
    notice.actionTitle = u("Restart Now");
    // Records whether the notice was already gone when the action ran. Were it cleared afterwards,
    // an action that shows a notice of its own would lose it.
    notice.action = [&] { ranWithoutNotice = !notices.notice().has_value(); };
    notices.show(notice, 15);
    ASSERT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->text()->text(), notice.text);
    EXPECT_TRUE(layer->actionButton()->isVisible());
    QTest::qWait(300);  // the card has slid in
    // QRect's right() and bottom() name the last pixel inside the rectangle, hence the 1: in a
    // window 1280 wide the card ends at 1279 less the margin.
    EXPECT_EQ(layer->geometry().right(), view->width() - 1 - WindowNoticeLayer::kMargin);
    EXPECT_EQ(layer->geometry().bottom(), view->height() - 1 - WindowNoticeLayer::kMargin);

    QTest::mouseClick(layer->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(ranWithoutNotice);
    EXPECT_FALSE(layer->isVisible());

    // The action itself is still set; without a title the button is not shown all the same.
    notice.actionTitle.reset();
    notices.show(notice, 15);
    EXPECT_FALSE(layer->actionButton()->isVisible());
    QTest::mouseClick(layer->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(ContentViewTest, TheKeywordSheetWritesThroughTheStore)
{
    const QString photo = home.file(u("Workspace/vault/2024/05/00000001_photo.jpg"));
    ASSERT_TRUE(Fixtures::makeJpeg(photo, 16, 16));
    VaultFile file = record(1, {u("Cat")});
    file.filename = u("00000001_photo.jpg");
    // The relative path and physicalURL name the same JPEG on disk, made above, so the record
    // stands for a file that really exists.
    file.filePath = u("vault/2024/05/00000001_photo.jpg");
    file.physicalURL = photo;
    vault->setFiles({file});
    show();

    menu->setBatchEXIFRequested(true);
    // The request is used up at once: the menu's flag only triggers the sheet, and the state's
    // showBatchEXIF() tells whether it is open. That lets the menu ask again later.
    EXPECT_FALSE(menu->batchEXIFRequested());
    auto* panel = qobject_cast<BatchEXIFPanel*>(view->batchEXIFSheet());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->imageFileIds(), QList<qint64>{1});
    QTest::keyClicks(panel->keywordField(), u("sunset"));
    QTest::mouseClick(panel->writeButton(), Qt::LeftButton);
    // Read straight after the click with no settle(), so the write has to be complete when the
    // click returns.
    EXPECT_EQ(panel->appliedCount(), 1);
    EXPECT_TRUE(vault->files().at(0).tags.contains(u("sunset")));

    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state->showBatchEXIF());
    EXPECT_EQ(view->batchEXIFSheet(), nullptr);
}

TEST_F(ContentViewTest, TheRulesSheetAppliesThroughTheStoreAndClosesWithItsFlag)
{
    SmartRule rule;
    rule.requiredTags = {u("Cat")};
    rule.addTags = {u("pet")};
    SmartRulesStore::shared().setRules({rule});
    show();

    menu->setSmartRulesRequested(true);
    auto* sheet = qobject_cast<SmartRulesSheet*>(view->smartRulesSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->appliedCount(), 3);  // the rule's "Cat" also lies inside "wildcat"
    // The added tag goes to the end, and the file's own tags keep their order.
    EXPECT_EQ(vault->files().at(0).tags, (QStringList{u("Cat"), u("Dog"), u("pet")}));

    // The sheet follows the state's flag, so lowering it is enough to close it, without a click on
    // one of its buttons.
    state->setShowSmartRules(false);
    EXPECT_EQ(view->smartRulesSheet(), nullptr);
    settle();
    menu->setSmartRulesRequested(true);  // again: a new sheet
    EXPECT_NE(view->smartRulesSheet(), nullptr);
    QTest::mouseClick(qobject_cast<SmartRulesSheet*>(view->smartRulesSheet())->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(state->showSmartRules());
}

TEST_F(ContentViewTest, ScreenshotsLightDarkBatchModeAndJapanese)
{
    // Saved for a look when PLIVET_SCREENSHOT_DIR is set; the backgrounds are checked always.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    const std::tuple<const char*, AppLanguage, ThemeMode, bool> passes[] = {
        {"light", AppLanguage::en, ThemeMode::light, false},
        {"dark", AppLanguage::en, ThemeMode::dark, false},
        {"batch", AppLanguage::en, ThemeMode::light, true},
        {"japanese", AppLanguage::ja, ThemeMode::light, false},
    };
    for (const auto& [name, lang, mode, batchMode] : passes) {
        // The old window goes before the theme changes, so each pass builds its view under the
        // appearance it is meant to show.
        view.reset();
        ThemeStore::shared().setMode(mode);
        AppAppearance::apply(mode == ThemeMode::dark);  // as the application does for its theme
        show(lang);
        // Fills the search field with a tag and a month, so the picture also has a selected tag
        // and the date chip. In the batch pass this text is put aside again when the mode starts.
        type("cat 2024-04");
        settle();
        vault->setLastNotice(u("2 files were already in the workspace."));
        if (batchMode) {
            QTest::mouseClick(tags()->batchButton(), Qt::LeftButton);
            clickRow(0);
            clickRow(2);
        }
        settle();
        const QImage image = view->grab().toImage();
        const bool dark = mode == ThemeMode::dark;
        const QColor window = AppAppearance::palette(dark).color(QPalette::Window);
        // The content area lies on black in dark appearance; the sidebar on the window colour.
        const QPoint inContent = view->contentArea()->mapTo(view.get(), QPoint(40, 400));
        if (dark) {
            EXPECT_EQ(image.pixelColor(inContent), QColor(Qt::black)) << name;
        }
        // The sample point lies 2 pixels from the sidebar's left edge and 150 below its middle,
        // where the plain background is expected. Text or a row drawn there would change the
        // colour and fail the check.
        EXPECT_EQ(image.pixelColor(view->sidebar()->mapTo(view.get(), QPoint(2, view->sidebar()->height() / 2 + 150))),
                  window)
            << name;
        if (!dir.isEmpty()) image.save(dir + QStringLiteral("/content-view-") + QString::fromLatin1(name) + ".png");
    }
    // Theme and palette belong to the whole process, so they are put back, or later tests would
    // start with the appearance of the last pass.
    view.reset();
    ThemeStore::shared().setMode(ThemeMode::system);
    AppAppearance::apply(false);
}

}  // namespace
