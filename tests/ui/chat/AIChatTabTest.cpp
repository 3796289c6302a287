/*
 * Drives the AI chat tab with simulated clicks and keys, then checks both what its widgets show
 * and what the chat behind it holds. Tests that need stored sessions write them before show(),
 * which makes the chat and then the tab over it; bar() and list() dereference the tab, so they
 * work only after that. Row clicks act through queued calls and the list is rebuilt, so tests let
 * events run and then fetch rows and bars again.
 */
#include "../../core/agent/ChatTesting.h"

#include "app/AppAppearance.h"
#include "chat/AIChatPanel.h"
#include "chat/AIChatTab.h"
#include "chat/ChatCircleButton.h"
#include "chat/ChatComposer.h"
#include "chat/ChatInputEdit.h"
#include "chat/SessionBatchBar.h"
#include "chat/SessionListView.h"
#include "chat/SessionRenameDialog.h"
#include "chat/SessionRow.h"
#include "chat/SessionSwitcherBar.h"
#include "shell/ThemeStore.h"
#include "widgets/MiddleElidedLabel.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace ChatTesting;

namespace {

class AIChatTabTest : public ChatTest {
protected:
    void TearDown() override
    {
        // The tab was built on a reference to the chat, so it goes before the base teardown runs.
        tab.reset();
        // Theme mode and appearance are shared by the whole process; without this reset the dark
        // theme set by one test would carry over into the next.
        ThemeStore::shared().setMode(ThemeMode::system);
        AppAppearance::apply(false);
        ChatTest::TearDown();
    }

    AIChatTab& show()
    {
        makeChat();
        tab = std::make_unique<AIChatTab>(*chat, ThemeStore::shared());
        tab->resize(420, 640);
        tab->show();
        // EXPECT, not ASSERT: gtest's fatal assertions return without a value, so they do not
        // compile in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        return *tab;
    }
    SessionSwitcherBar* bar() const { return tab->switcherBar(); }
    // Looked up afresh on each call, because this is null once the list has closed and reopening
    // gives a list again.
    SessionListView* list() const { return bar()->list(); }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Lets queued row actions and the list's rebuild run.
    static void spin() { settle(30); }
    // Writes a picture only when the environment variable names a directory: save("list") then
    // gives ai-tab-list.png there. Otherwise it does nothing, so ordinary runs leave no pictures.
    void save(const char* name)
    {
        const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
        if (!dir.isEmpty()) tab->grab().save(dir + "/ai-tab-" + name + ".png");
    }

    std::unique_ptr<AIChatTab> tab;
};

TEST_F(AIChatTabTest, ThePanelSendsStopsAndClearsThroughTheChat)
{
    AIChatTab& t = show();
    AIChatPanel* panel = t.panel();
    EXPECT_FALSE(bar()->sessionTitle()->isVisible());
    QTest::keyClicks(panel->composer()->inputEdit(), "  hello  ");
    // The input keeps the surrounding spaces; they are trimmed only from the question that is
    // sent.
    EXPECT_EQ(chat->chatInput(), "  hello  ");
    QTest::keyClick(panel->composer()->inputEdit(), Qt::Key_Return);
    EXPECT_EQ(lastCall().request.question, "hello");
    EXPECT_EQ(chat->chatInput(), "");
    ASSERT_TRUE(waitFor([&] { return panel->history().size() == 2 && panel->history()[1].content == "Hel"; }));
    EXPECT_TRUE(panel->asking());
    EXPECT_EQ(panel->stage(), ChatStage::answering);
    EXPECT_TRUE(bar()->sessionTitle()->isVisible());
    EXPECT_EQ(bar()->sessionTitle()->text(), QFileInfo(*chat->sessionFile()).completeBaseName());

    click(panel->composer()->stopButton());
    // Stopping takes two steps: the click sets stopping() at once, and asking() may fall only
    // later, hence the wait. The partial answer stays and the marker is joined straight to it.
    EXPECT_TRUE(panel->stopping());
    ASSERT_TRUE(waitFor([&] { return !panel->asking(); }));
    EXPECT_EQ(panel->history()[1].content, "Hel(Stopped manually)");

    VaultFile a;
    // The scope text drops the eight-character prefix and its underscore, so this name shows as
    // a.pdf, while b.png has no prefix and shows unchanged.
    a.filename = "0a1b2c3d_a.pdf";
    VaultFile b;
    b.filename = "b.png";
    compared = {a, b};
    chat->refreshScope();
    EXPECT_EQ(panel->scopeText(), std::optional<QString>("Reading 2 files together: a.pdf · b.png"));
    Q_EMIT panel->clearScopeRequested();
    EXPECT_EQ(panel->scopeText(), std::nullopt);

    Q_EMIT panel->clearRequested();
    EXPECT_TRUE(panel->history().isEmpty());
    EXPECT_FALSE(bar()->sessionTitle()->isVisible());
}

TEST_F(AIChatTabTest, RowsShowTitlePreviewTimeAndTurnsWithPinsAndTheOpenSession)
{
    // An empty title and no turns bring out the fallbacks checked below: a standard title and a
    // dash as preview.
    storedSession("plain", "", 0, 5);
    const QString three = storedSession("three", "Budget talk", 3, QDateTime(QDate(2024, 3, 1), QTime(14, 22)));
    const QString pinned = storedSession("pinned", "Pinned one", 2, 30);
    show();
    chat->togglePin(pinned);
    chat->loadSession(three);
    click(bar()->historyButton());
    ASSERT_NE(list(), nullptr);
    ASSERT_EQ(list()->rows().size(), 3);
    // The pinned session leads; the unpinned ones follow, with the one dated March 2024 last.
    const SessionRow* top = list()->rows()[0];
    EXPECT_EQ(top->summary().url, pinned);
    EXPECT_NE(top->findChild<QLabel*>("pin"), nullptr);
    EXPECT_EQ(list()->rows()[1]->titleText(), "AI Assistant session");
    EXPECT_EQ(list()->rows()[1]->previewText(), "\u2014");
    EXPECT_EQ(list()->rows()[1]->findChild<QLabel*>("pin"), nullptr);
    const SessionRow* current = list()->rows()[2];
    EXPECT_EQ(current->footerText(), "03-01 14:22 · 3 turns");
    EXPECT_TRUE(current->isTinted());
    EXPECT_FALSE(top->isTinted());
    EXPECT_LE(list()->height(), SessionSwitcherBar::kListMaxHeight);

    // The menu: pin or unpin, rename, open folder, add to the library, a divider, delete.
    QStringList items;
    // Separators are mapped to a dash, so that one comparison covers the entries, their order and
    // the divider.
    for (QAction* a : top->menu()->actions()) items.append(a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(items, (QStringList{"Unpin", "Rename…", "Open folder", "Add to conversation library", "—", "Delete chat"}));
    EXPECT_EQ(list()->rows()[1]->menu()->actions()[0]->text(), "Pin conversation");
    save("list");

    // A click on a row opens it and closes the list.
    click(list()->rows()[1]);
    spin();
    EXPECT_FALSE(chat->showSessionList());
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(chat->sessionFile(), std::optional<QString>(root() + "/research/plain.md"));

    ThemeStore::shared().setMode(ThemeMode::dark);
    AppAppearance::apply(true);
    click(bar()->historyButton());
    spin();
    ASSERT_EQ(list()->rows().size(), 3);
    EXPECT_TRUE(list()->rows()[1]->isTinted());  // the session opened from the list
    const QImage image = tab->grab().toImage();
    // Samples a pixel just inside the bar's top right corner, where only background is expected,
    // to tell that the dark palette really reached the widgets.
    EXPECT_EQ(image.pixelColor(bar()->width() - 2, 2), AppAppearance::palette(true).color(QPalette::Window));
    save("dark");
}

TEST_F(AIChatTabTest, BatchModeSelectsByRowAndDeletesTheSelection)
{
    storedSession("a", "A", 1, 1);
    storedSession("b", "B", 1, 2);
    storedSession("c", "C", 1, 3);
    show();
    click(bar()->historyButton());
    ASSERT_NE(list()->batchButton(), nullptr);
    click(list()->batchButton());
    spin();
    ASSERT_TRUE(chat->batchMode());
    SessionBatchBar* batch = list()->batchBar();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->selectAllButton()->text(), "Select all");
    EXPECT_EQ(batch->countLabel()->text(), "0 selected");
    EXPECT_FALSE(batch->deleteButton()->isEnabled());
    for (SessionRow* row : list()->rows()) {
        EXPECT_EQ(row->menuButton(), nullptr);
        EXPECT_NE(row->selectionMark(), nullptr);
    }

    click(batch->selectAllButton());
    spin();
    batch = list()->batchBar();
    EXPECT_EQ(batch->selectAllButton()->text(), "Deselect all");
    EXPECT_EQ(batch->countLabel()->text(), "3 selected");
    click(batch->selectAllButton());
    spin();
    EXPECT_TRUE(chat->selectedSessions().isEmpty());

    // A click on a row selects it and does not open it.
    click(list()->rows()[1]);
    spin();
    EXPECT_EQ(chat->selectedSessions(), QSet<QString>{root() + "/research/b.md"});
    EXPECT_FALSE(chat->sessionFile());
    EXPECT_TRUE(list()->rows()[1]->selectionMark()->property("selected").toBool());
    EXPECT_TRUE(list()->batchBar()->deleteButton()->isEnabled());
    save("batch");

    click(list()->batchBar()->deleteButton());
    spin();
    // Deleting also ends batch mode, and only b goes: three rows become two.
    EXPECT_FALSE(chat->batchMode());
    EXPECT_EQ(list()->rows().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(root() + "/research/b.md"));
}

TEST_F(AIChatTabTest, TheRenameDialogStartsFromTheTitleAndEscapeCancels)
{
    const QString a = storedSession("a", "Old title", 1, 1);
    show();
    click(bar()->historyButton());
    chat->beginRename(a);
    SessionRenameDialog* dialog = bar()->renameDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->field()->text(), "Old title");
    EXPECT_EQ(dialog->field()->placeholderText(), "Rename…");
    save("rename");
    // The dialog is a window of its own, so the tab's picture above does not include it.
    if (!qEnvironmentVariable("PLIVET_SCREENSHOT_DIR").isEmpty())
        dialog->grab().save(qEnvironmentVariable("PLIVET_SCREENSHOT_DIR") + "/ai-tab-rename-dialog.png");
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !chat->renameTarget(); }));
    // The title is kept as the heading on the file's first line, so an unchanged heading shows
    // that Escape renamed nothing.
    EXPECT_TRUE(read(a).startsWith("# Old title\n"));

    chat->beginRename(a);
    dialog = bar()->renameDialog();
    ASSERT_NE(dialog, nullptr);
    // The field opens filled with the old title; unless that is selected, the typed text would be
    // added to it.
    dialog->field()->selectAll();
    QTest::keyClicks(dialog->field(), "New title");
    click(dialog->okButton());
    ASSERT_TRUE(waitFor([&] { return !chat->renameTarget(); }));
    ASSERT_TRUE(waitFor([&] { return bar()->renameDialog() == nullptr; }));
    EXPECT_EQ(list()->rows()[0]->titleText(), "New title");
}

TEST_F(AIChatTabTest, TheToastShowsUnderTheHeader)
{
    const QString a = storedSession("a", "Talk", 1, 1);
    show();
    chat->saveSessionToWorkspace(a);
    EXPECT_TRUE(bar()->toast()->isVisible());
    EXPECT_EQ(bar()->toast()->text(), "Added to conversation library");
    // The toast hides by itself, with no click; three seconds is the limit for that.
    ASSERT_TRUE(waitFor([&] { return !bar()->toast()->isVisible(); }, 3000));
}

}  // namespace
