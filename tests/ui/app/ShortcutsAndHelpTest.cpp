/*
 * Checks the shortcuts guide, the help texts and window, and the about window, in several
 * languages. The guide's rows are the reference: the help copy must repeat them row by row, and
 * the help page shows them after its own groups' terms are counted in. Window tests follow the two
 * lifetimes in use: the guide opens a new panel at each call, while help and about each keep one
 * window that is closed, shown again and refilled in another language. Tests that measure widgets
 * show them and let the event loop run first, because sizes are settled by the layout.
 */
#include "app/AboutView.h"
#include "app/AboutWindow.h"
#include "app/HelpCopy.h"
#include "app/HelpView.h"
#include "app/HelpWindow.h"
#include "app/ShortcutsGuide.h"

#include "l10n/L10n.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Joins the groups in order, so a row has one index across the guide: 0 to 2 are the first group,
// 3 to 9 the second, 10 and 11 the third. Index 8 is therefore row 5 of the second group, the
// bottom strip.
QList<ShortcutsGuide::Row> flat(AppLanguage lang)
{
    QList<ShortcutsGuide::Row> rows;
    for (const ShortcutsGuide::Group& g : ShortcutsGuide::groups(lang)) rows += g.rows;
    return rows;
}

TEST(ShortcutsGuide, ThreeGroupsOfTwelveRowsWithTheSameKeysInEveryLanguage)
{
    // Written in flattened order. The three view modes share one row, which is why fourteen
    // combinations make twelve entries.
    const QStringList keys{u("Ctrl+N"),       u("Ctrl+O"),       u("Ctrl+I"),       u("Ctrl+,"),
                           u("Ctrl+Alt+E"),   u("Ctrl+Alt+I"),   u("Ctrl+Shift+S"), u("Ctrl+Shift+R"),
                           u("Ctrl+Shift+B"), u("Ctrl+1 / Ctrl+2 / Ctrl+3"), u("Ctrl+W"), u("Ctrl+Q")};
    for (const AppLanguage lang : AppLanguages::allCases()) {
        const QList<ShortcutsGuide::Group> groups = ShortcutsGuide::groups(lang);
        // Must hold before the groups are indexed below.
        ASSERT_EQ(groups.size(), 3);
        EXPECT_EQ(groups.at(0).rows.size(), 3);
        EXPECT_EQ(groups.at(1).rows.size(), 7);
        EXPECT_EQ(groups.at(2).rows.size(), 2);
        QStringList got;
        for (const auto& row : flat(lang)) got.append(row.keys);
        EXPECT_EQ(got, keys);
        EXPECT_EQ(flat(lang).at(8).action, L10n::t(u("panel.bottom"), lang));
    }
}

TEST(ShortcutsGuide, FourWrittenFormsAndTheStringTableForTheBottomStrip)
{
    const auto en = ShortcutsGuide::groups(AppLanguage::en);
    EXPECT_EQ(en.at(0).title, u("Files & Vault"));
    // Row 6 of the second group is flattened index 9, the entry with the three view-mode keys.
    EXPECT_EQ(en.at(1).rows.at(6).action, u("Grid View / List View / Tag Tree View"));
    EXPECT_EQ(ShortcutsGuide::groups(AppLanguage::ja).at(1).rows.at(6).action, u("グリッド表示 / リスト表示 / ツリー表示"));
    EXPECT_EQ(ShortcutsGuide::groups(AppLanguage::zhHant).at(2).rows.at(1).action, u("結束 Plivet"));
    EXPECT_EQ(ShortcutsGuide::groups(AppLanguage::zhHans).at(2).title, u("通用"));

    // Korean: the English texts, except the bottom-strip row.
    const auto ko = flat(AppLanguage::ko);
    const auto english = flat(AppLanguage::en);
    for (int i = 0; i < ko.size(); ++i) {
        // The bottom-strip action comes from the string table, which has a Korean text; the other
        // rows fall back to the English ones.
        if (i == 8) {
            EXPECT_EQ(ko.at(i).action, L10n::t(u("panel.bottom"), AppLanguage::ko));
        } else {
            EXPECT_EQ(ko.at(i), english.at(i));
        }
    }
    EXPECT_EQ(ShortcutsGuide::groups(AppLanguage::ko).at(0).title, u("Files & Vault"));
}

TEST(ShortcutsGuide, EveryPresentOpensANewPanel)
{
    QWidget* first = ShortcutsGuide::present(AppLanguage::en);
    QWidget* second = ShortcutsGuide::present(AppLanguage::en);
    // Both panels are open together, so the second call can neither reuse nor close the first.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->windowTitle(), u("Keyboard Shortcuts"));
    EXPECT_EQ(first->width(), 480);
    // The labels are found by object name, so renaming "keys" in the guide breaks this lookup as
    // well as the row test below.
    const QList<QLabel*> keys = first->findChildren<QLabel*>(u("keys"));
    EXPECT_EQ(keys.size(), 12);
    // One column for all rows, at least 108 wide and wide enough for every combination.
    const int column = keys.constFirst()->width();
    EXPECT_GE(column, 108);
    for (QLabel* k : keys) {
        EXPECT_EQ(k->width(), column);
        // Compares the drawn width of the text in the label's own font, so a combination too long
        // for the column fails even though the label's width is right.
        EXPECT_LE(k->fontMetrics().horizontalAdvance(k->text()), column) << k->text().toStdString();
    }
    first->close();
    second->close();
    // No event loop runs between tests, so deletions scheduled by closing the panels are carried
    // out by hand. The two pointers must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShortcutsGuide, ALongActionWrapsBesideAFixedKeysColumn)
{
    QWidget panel;
    const QString longText = QString(u("Toggle the right panel and a few more words ")).repeated(4);
    QWidget* row = ShortcutsGuide::makeRow({u("Ctrl+Shift+R"), longText}, &panel);
    // The width is fixed before the size is adjusted, so the height is worked out for text wrapped
    // at 432.
    row->setFixedWidth(432);
    row->adjustSize();
    panel.show();
    QCoreApplication::processEvents();
    auto* keys = row->findChild<QLabel*>(u("keys"));
    auto* action = row->findChild<QLabel*>(u("action"));
    EXPECT_EQ(keys->width(), 108);
    // The action gets at most what the keys column and the 12 beside it leave: 432 - 108 - 12 =
    // 312.
    EXPECT_LE(action->width(), 432 - 108 - 12);
    // Taller than two lines of its font, which shows that the text wrapped instead of being cut
    // off.
    EXPECT_GT(action->height(), 2 * action->fontMetrics().height());
}

TEST(HelpCopy, NineLanguagesWithTwelveGroupsOfTheSameSizes)
{
    // The number of items in each of the twelve groups, 44 together. The page test further down
    // counts on the same total.
    const QList<int> counts{4, 3, 4, 5, 3, 5, 2, 3, 4, 4, 3, 4};
    for (const AppLanguage lang : AppLanguages::allCases()) {
        const auto& groups = HelpCopy::groups(lang);
        QList<int> got;
        for (const auto& g : groups) got.append(g.items.size());
        EXPECT_EQ(got, counts) << AppLanguages::rawValue(lang).toStdString();
        EXPECT_FALSE(HelpCopy::title(lang).isEmpty());
        // The wording differs by language, so just the key combination at the end of the term is
        // compared.
        EXPECT_TRUE(groups.at(0).items.at(0).term.endsWith(u(" Ctrl+N")));
        EXPECT_TRUE(groups.at(0).items.at(1).term.endsWith(u(" Ctrl+I")));
        EXPECT_TRUE(groups.at(7).items.at(0).term.endsWith(u(" Ctrl+R")));
    }
    EXPECT_EQ(HelpCopy::title(AppLanguage::fr), u("Aide Plivet"));
    EXPECT_EQ(HelpCopy::title(AppLanguage::zhHant), u("Plivet 輔助說明"));
    EXPECT_EQ(HelpCopy::subtitle(AppLanguage::ko), u("태그로 로컬 파일을 정리하고, ‘AI 어시스턴트’로 파일과 대화하세요."));
    EXPECT_EQ(HelpCopy::groups(AppLanguage::en).at(0).title, u("Quick start"));
    EXPECT_EQ(HelpCopy::groups(AppLanguage::en).at(3).items.at(0).detail,
              u("Ask “find this year's contracts” for an instant list: titles, folders, matched tags and excerpts."));
}

TEST(HelpCopy, ShortcutRowsAreTheGuidesRows)
{
    for (const AppLanguage lang : AppLanguages::allCases()) {
        const auto rows = HelpCopy::shortcutRows(lang);
        const auto guide = flat(lang);
        // Equal sizes are required first, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(rows.size(), guide.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.at(i).keys, guide.at(i).keys);
            EXPECT_EQ(rows.at(i).action, guide.at(i).action) << AppLanguages::rawValue(lang).toStdString() << i;
        }
    }
    // French: English rows, the bottom strip in French.
    EXPECT_EQ(HelpCopy::shortcutRows(AppLanguage::fr).at(0).action, u("New Vault"));
    EXPECT_EQ(HelpCopy::shortcutRows(AppLanguage::fr).at(8).action, L10n::t(u("panel.bottom"), AppLanguage::fr));
}

TEST(HelpWindow, OneReusableWindowThatKeepsItsPlace)
{
    HelpWindow::show(AppLanguage::fr);
    QWidget* window = HelpWindow::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u("Aide Plivet"));
    EXPECT_EQ(window->size(), QSize(600, 640));
    window->move(window->pos() + QPoint(30, 20));
    // Read back after the move instead of computed, so the comparison below uses the position the
    // window really took.
    const QPoint place = window->pos();
    window->close();
    // Closing must hide the window without deleting it: the same pointer is used again from here
    // on.
    EXPECT_FALSE(window->isVisible());
    HelpWindow::show(AppLanguage::fr);
    EXPECT_EQ(HelpWindow::window(), window);
    EXPECT_EQ(window->pos(), place);

    // Another language refills title, groups and shortcut rows.
    HelpWindow::show(AppLanguage::ja);
    EXPECT_EQ(window->windowTitle(), u("Plivet ヘルプ"));
    HelpView* view = HelpWindow::view();
    // A refill has to remove the earlier groups; if the French ones stayed as children, this would
    // find 24.
    EXPECT_EQ(view->findChildren<QWidget*>(u("group")).size(), 12);
    EXPECT_EQ(view->findChild<QLabel*>(u("title"))->text(), u("Plivet ヘルプ"));
    window->close();
}

TEST(HelpView, TermsKeepTheirColumnWhileDetailsWrap)
{
    HelpView view(AppLanguage::de);
    view.show();
    QCoreApplication::processEvents();
    const QList<QLabel*> terms = view.widget()->findChildren<QLabel*>(u("term"));
    // The 44 help items and the 12 shortcut rows share one label name, which makes 56 terms.
    EXPECT_EQ(terms.size(), 44 + 12);
    // The terms keep one fixed width even with German texts, so the details beside them have to
    // wrap.
    for (QLabel* t : terms) EXPECT_EQ(t->width(), 140);
    for (QLabel* d : view.widget()->findChildren<QLabel*>(u("detail")))
        EXPECT_LE(d->geometry().right(), view.viewport()->width());
    // The page fits the width: no horizontal scrolling.
    EXPECT_LE(view.widget()->width(), view.viewport()->width());
}

TEST(AboutWindow, TitleInFourFormsAndOneWindowForTheRun)
{
    EXPECT_EQ(AboutWindow::title(AppLanguage::ja), u("Plivet について"));
    EXPECT_EQ(AboutWindow::title(AppLanguage::zhHans), u("关于 Plivet"));
    EXPECT_EQ(AboutWindow::title(AppLanguage::zhHant), u("關於 Plivet"));
    // Languages without a form of their own, such as German, get the English title.
    EXPECT_EQ(AboutWindow::title(AppLanguage::de), u("About Plivet"));

    AboutWindow::show(AppLanguage::en);
    QWidget* window = AboutWindow::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u("About Plivet"));
    EXPECT_EQ(window->width(), 440);
    window->close();
    AboutWindow::show(AppLanguage::ja);
    // The second call returns the same window with a new title, so a language change does not need
    // a new window.
    EXPECT_EQ(AboutWindow::window(), window);
    EXPECT_EQ(window->windowTitle(), u("Plivet について"));
    auto* view = window->findChild<AboutView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->nameLabel()->text(), u("Plivet"));
    EXPECT_EQ(view->versionLabel()->text(), AboutView::versionLine());
    window->close();
}

TEST(AboutView, VersionFallsBackToOnePointZeroPointZero)
{
    // The version belongs to the whole application, so it is put back for the tests that follow.
    // The check between is an EXPECT, which lets the test go on to that line even when it fails.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AboutView::versionLine(), u("Plivet v1.0.0"));
    QCoreApplication::setApplicationVersion(saved);
}

}  // namespace
