/*
 * Triggers the menu-bar commands and reads the outcome back from menu state, stores, recording
 * fakes and persisted defaults. The fixture's make() must run first in each test: it writes the
 * language setting, builds the stores on a temporary home and hands them to the commands object
 * together with the menu bar. Tests then look actions up by command, trigger them as a click
 * would, and compare titles, shortcuts, enabled states, check marks or flags. Some commands raise
 * a flag in the menu state, while others call the vault, the import panel or the dream engine
 * directly, and the tests keep the two kinds apart.
 */
#include "app/PlivetCommands.h"

#include "FakeStores.h"
#include "TempHome.h"

#include "dreams/DreamEngine.h"
#include "foundation/Defaults.h"
#include "ingest/ImportPanel.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, so an ellipsis or a Japanese title compares as real characters:
// the three bytes of "…" become one QChar.
QString u(const char* s) { return QString::fromUtf8(s); }

// An import panel that is dismissed at once, counting how often it was shown.
class RecordingPanel : public ImportPanel {
public:
    std::optional<QStringList> chooseItems() override
    {
        // Counted before returning, so a dismissed panel still counts as shown.
        ++shown;
        return std::nullopt;
    }
    int shown = 0;
};

// Members are destroyed in reverse order of declaration, so the bar goes first and the stores
// handed to the commands by reference outlive it. Keep new stores above the bar for the same
// reason.
class PlivetCommandsTest : public TempHomeTest {
protected:
    void make(const QString& lang)
    {
        // Must be written before the language store is constructed, which is how the chosen
        // language reaches the titles.
        Defaults::shared().setString(QStringLiteral("appLanguage"), lang);
        language = std::make_unique<LanguageStore>();
        theme = std::make_unique<ThemeStore>();
        menu = std::make_unique<MenuState>();
        // The workspace lies inside the test's own home directory; the vault folder expected later
        // is "Workspace/vault" beneath it.
        vault = std::make_unique<VaultManager>(home.file(QStringLiteral("Workspace")));
        // Replaces the real folder opener with the recording one, so opening the vault leaves a
        // path to check.
        vault->setFolderOpener(opener);
        // The engine and the importer are plain members that exist before make() runs, so they are
        // configured through setters here rather than at construction.
        dreams.setRoot(vault->physicalRoot());
        importer.setPanel(panel);
        bar = std::make_unique<QMenuBar>();
        // Built last, because it takes references to everything above; a store replaced after this
        // point would leave it with a dangling reference.
        commands = new PlivetCommands(*vault, dreams, *menu, importer, *language, *theme, bar.get());
    }
    QString text(PlivetCommands::Command c) const { return commands->action(c)->text(); }
    // The titles of a menu's items, separators as "-".
    QStringList titles(PlivetCommands::Menu which) const
    {
        QStringList result;
        // Qt represents a submenu by one action in its parent, so a submenu adds its title here
        // and its rows are not flattened into the list.
        for (QAction* a : commands->menu(which)->actions()) result.append(a->isSeparator() ? u("-") : a->text());
        return result;
    }

    DreamEngine dreams;
    std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();
    BatchImportViewModel importer;
    std::shared_ptr<RecordingFolderOpener> opener = std::make_shared<RecordingFolderOpener>();
    std::unique_ptr<LanguageStore> language;
    std::unique_ptr<ThemeStore> theme;
    std::unique_ptr<MenuState> menu;
    std::unique_ptr<VaultManager> vault;
    std::unique_ptr<QMenuBar> bar;
    // Null until make() runs. The fixture does not delete it; the bar is passed to its
    // constructor.
    PlivetCommands* commands = nullptr;
};

// Whole lists are compared, which pins the order and the separators as well as the wording. A
// command added to a menu has to be added at the same place here.
TEST_F(PlivetCommandsTest, MenusAndTheirItemsInEnglish)
{
    make(u("en"));
    QStringList top;
    for (QAction* a : bar->actions()) top.append(a->text());
    EXPECT_EQ(top, (QStringList{u("File"), u("Edit"), u("View"), u("Help")}));
    EXPECT_EQ(titles(PlivetCommands::FileMenu),
              (QStringList{u("New Vault…"), u("Open Vault"), u("Import to Vault…"), u("Custom Tag Rules…"),
                           u("Rescan Vault"), u("Backfill AI Summaries"), u("-"), u("Export Metadata…"), u("-"),
                           u("Weave Dream Now"), u("-"), u("Close Window"), u("Quit Plivet")}));
    EXPECT_EQ(titles(PlivetCommands::EditMenu),
              (QStringList{u("Undo"), u("Redo"), u("-"), u("Cut"), u("Copy"), u("Paste"), u("Select All"), u("-"),
                           u("Batch Edit EXIF…"), u("-"), u("Settings…"), u("Tag Weights…")}));
    EXPECT_EQ(titles(PlivetCommands::ViewMenu),
              (QStringList{u("Appearance"), u("-"), u("Grid View"), u("List View"), u("Tag Tree View"), u("-"),
                           u("Left Panel"), u("Right Panel"), u("Bottom Strip"), u("-"), u("Toggle AI Inspector")}));
    // The appearance rows are read from their own menu, since the View menu's list holds just the
    // title "Appearance".
    EXPECT_EQ(titles(PlivetCommands::AppearanceMenu), (QStringList{u("System"), u("Dark"), u("Light")}));
    EXPECT_EQ(titles(PlivetCommands::HelpMenu),
              (QStringList{u("Plivet Help"), u("Keyboard Shortcuts"), u("Show Setup Guide…"), u("-"),
                           u("Contact Support"), u("Check for Updates…"), u("-"), u("About Plivet")}));
}

TEST_F(PlivetCommandsTest, ShortcutsInLinuxNotation)
{
    make(u("en"));
    using C = PlivetCommands;
    // An empty string makes an empty key sequence, so the last three rows assert that those
    // commands have no shortcut.
    const std::pair<C::Command, const char*> cases[] = {
        {C::NewVault, "Ctrl+N"},          {C::OpenVault, "Ctrl+O"},        {C::Import, "Ctrl+I"},
        {C::Rescan, "Ctrl+R"},            {C::Settings, "Ctrl+,"},         {C::BatchEXIF, "Ctrl+Alt+E"},
        {C::GridView, "Ctrl+1"},          {C::ListView, "Ctrl+2"},         {C::TreeView, "Ctrl+3"},
        {C::LeftPanel, "Ctrl+Shift+S"},   {C::RightPanel, "Ctrl+Shift+R"}, {C::BottomStrip, "Ctrl+Shift+B"},
        {C::AIPanel, "Ctrl+Alt+I"},       {C::CloseWindow, "Ctrl+W"},      {C::Quit, "Ctrl+Q"},
        {C::SmartRules, ""},              {C::Summaries, ""},              {C::Help, ""},
    };
    // Both sides are compared as parsed key sequences, not as text; the streamed string names the
    // row that failed.
    for (const auto& [command, keys] : cases)
        EXPECT_EQ(commands->action(command)->shortcut(), QKeySequence(QString::fromLatin1(keys))) << keys;
}

// The text commands keep the platform's keys and act on whichever text field has the focus.
TEST_F(PlivetCommandsTest, TextCommandsActOnTheFocusedField)
{
    make(u("en"));
    using C = PlivetCommands;
    const std::pair<C::Command, QKeySequence::StandardKey> keys[] = {
        {C::Undo, QKeySequence::Undo}, {C::Redo, QKeySequence::Redo},   {C::Cut, QKeySequence::Cut},
        {C::Copy, QKeySequence::Copy}, {C::Paste, QKeySequence::Paste}, {C::SelectAll, QKeySequence::SelectAll},
    };
    for (const auto& [command, key] : keys) {
        // Checked first because two empty lists would compare equal below, and a platform without
        // a binding would then pass unnoticed.
        EXPECT_FALSE(commands->action(command)->shortcuts().isEmpty());
        EXPECT_EQ(commands->action(command)->shortcuts(), QKeySequence::keyBindings(key));
    }

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    // Focus arrives through the event loop, so the window is activated and the test waits until
    // the field really has it. The commands look for the focused widget, and without this wait
    // they could find none.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
    // Text put in with insert() enters the field's undo history, whereas setText() would clear
    // that history.
    field->insert(u("harbour"));
    commands->action(C::SelectAll)->trigger();
    EXPECT_EQ(field->selectedText(), u("harbour"));
    // Cut both empties the field and fills the clipboard, which the two pastes below rely on.
    commands->action(C::Cut)->trigger();
    EXPECT_EQ(field->text(), QString());
    commands->action(C::Paste)->trigger();
    commands->action(C::Paste)->trigger();
    EXPECT_EQ(field->text(), u("harbourharbour"));
    // One undo takes back one paste: "harbourharbour" returns to "harbour", and redo adds the
    // second copy again.
    commands->action(C::Undo)->trigger();
    EXPECT_EQ(field->text(), u("harbour"));
    commands->action(C::Redo)->trigger();
    EXPECT_EQ(field->text(), u("harbourharbour"));
    // Copy takes the selection, so the text must be selected again after the undo and redo.
    commands->action(C::SelectAll)->trigger();
    commands->action(C::Copy)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u("harbourharbour"));
    // Without a text field in focus they do nothing.
    field->clearFocus();
    commands->action(C::Cut)->trigger();
    EXPECT_EQ(field->text(), u("harbourharbour"));
}

// Two sources of titles meet here. Inline titles have no French form and come out in English,
// while keyed titles are looked up in the string table.
TEST_F(PlivetCommandsTest, KeyedTitlesFollowTheLanguageInlineTitlesHaveFourForms)
{
    make(u("fr"));
    EXPECT_EQ(text(PlivetCommands::Shortcuts), u("Keyboard Shortcuts"));
    EXPECT_EQ(text(PlivetCommands::About), u("About Plivet"));
    EXPECT_EQ(text(PlivetCommands::LeftPanel), L10n::t(u("panel.left"), AppLanguage::fr));
    // Guards the line above: if the table fell back to English for French, both sides there would
    // agree and the missing translation would go unnoticed.
    EXPECT_NE(text(PlivetCommands::LeftPanel), u("Left Panel"));
    EXPECT_EQ(text(PlivetCommands::Rescan), L10n::t(u("menu.rescan"), AppLanguage::fr));
    EXPECT_EQ(bar->actions().constFirst()->text(), u("Fichier"));
}

TEST_F(PlivetCommandsTest, JapaneseInlineTitles)
{
    make(u("ja"));
    EXPECT_EQ(text(PlivetCommands::Shortcuts), u("キーボードショートカット"));
    EXPECT_EQ(text(PlivetCommands::NewVault), u("新規 Vault…"));
    EXPECT_EQ(text(PlivetCommands::Support), u("フィードバックとサポート"));
    EXPECT_EQ(text(PlivetCommands::AIPanel), u("AI アシスタントパネルの切替"));
    EXPECT_EQ(text(PlivetCommands::TreeView), u("ツリー表示"));
    // Tag Weights is a keyed title, so it is compared with the table's entry instead of a literal
    // as the inline titles are.
    EXPECT_EQ(text(PlivetCommands::TagWeights), L10n::t(u("menu.tagWeights"), AppLanguage::ja));
    EXPECT_EQ(bar->actions().constFirst()->text(), u("ファイル"));
}

TEST_F(PlivetCommandsTest, ItemsNeedingFilesAreDisabledInAnEmptyWorkspaceSummariesWhileScanning)
{
    make(u("en"));
    EXPECT_FALSE(commands->action(PlivetCommands::ExportMetadata)->isEnabled());
    EXPECT_FALSE(commands->action(PlivetCommands::BatchEXIF)->isEnabled());
    // Walks the four top-level menus, separators and the Appearance entry included; a separator is
    // an enabled action by default, so it passes. The rows inside the Appearance menu are not
    // visited.
    for (QMenu* m : {commands->menu(PlivetCommands::FileMenu), commands->menu(PlivetCommands::EditMenu),
                     commands->menu(PlivetCommands::ViewMenu), commands->menu(PlivetCommands::HelpMenu)})
        for (QAction* a : m->actions()) {
            if (a != commands->action(PlivetCommands::ExportMetadata) && a != commands->action(PlivetCommands::BatchEXIF)) {
                EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            }
        }

    // A single file is enough to enable both items. The same actions are read again without
    // rebuilding the commands, so the change must reach them from the vault.
    VaultFile file;
    file.id = 1;
    file.filename = u("0123abcd_a.txt");
    vault->setFiles({file});
    EXPECT_TRUE(commands->action(PlivetCommands::ExportMetadata)->isEnabled());
    EXPECT_TRUE(commands->action(PlivetCommands::BatchEXIF)->isEnabled());

    // The file stays in place, so the scanning flag is the sole thing that changes the summaries
    // item, and it is checked in both directions.
    vault->setIsScanning(true);
    EXPECT_FALSE(commands->action(PlivetCommands::Summaries)->isEnabled());
    vault->setIsScanning(false);
    EXPECT_TRUE(commands->action(PlivetCommands::Summaries)->isEnabled());
}

TEST_F(PlivetCommandsTest, FlagItemsRaiseTheirFlags)
{
    make(u("en"));
    commands->action(PlivetCommands::Settings)->trigger();
    EXPECT_TRUE(menu->settingsRequested());
    // Tag Weights raises the same flag as Settings. Without this reset the next check would pass
    // on the value left by the first trigger.
    menu->setSettingsRequested(false);
    commands->action(PlivetCommands::TagWeights)->trigger();
    EXPECT_TRUE(menu->settingsRequested());
    commands->action(PlivetCommands::SetupGuide)->trigger();
    EXPECT_TRUE(menu->onboardingRequested());
    commands->action(PlivetCommands::SmartRules)->trigger();
    EXPECT_TRUE(menu->smartRulesRequested());
    commands->action(PlivetCommands::Rescan)->trigger();
    EXPECT_TRUE(menu->rescanRequested());
    // With no files this item is disabled, and triggering a disabled action does nothing, so it is
    // enabled by hand to reach its flag.
    commands->action(PlivetCommands::BatchEXIF)->setEnabled(true);
    commands->action(PlivetCommands::BatchEXIF)->trigger();
    EXPECT_TRUE(menu->batchEXIFRequested());
}

TEST_F(PlivetCommandsTest, DirectItemsCallTheirStores)
{
    make(u("en"));
    commands->action(PlivetCommands::OpenVault)->trigger();
    // Stops the test on a wrong count, since taking the first entry of an empty list is undefined.
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.constFirst(), home.file(QStringLiteral("Workspace/vault")));
    // The menu command goes straight to the vault's folder opener, so the request flag must stay
    // down.
    EXPECT_FALSE(menu->openVaultRequested());

    commands->action(PlivetCommands::Import)->trigger();
    EXPECT_EQ(panel->shown, 1);

    // A manual weave of the vault's tags: with no model ready the template weaver writes it.
    VaultFile file;
    file.id = 4;
    file.tags = {u("Tokyo"), u("Paris"), u("Kyoto")};
    vault->setFiles({file});
    commands->action(PlivetCommands::Weave)->trigger();
    // Weaving may finish later through the event loop, so the list of dreams is read after the
    // engine reports that it is done.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dreams.weaving(); }));
    ASSERT_EQ(dreams.dreams().size(), 1);
    QStringList names;
    for (const DreamSourceTag& tag : dreams.dreams().constFirst().sourceTags) names.append(tag.name);
    // Sorted so that the test does not depend on the order in which the weaver stores its source
    // tags.
    names.sort();
    EXPECT_EQ(names, (QStringList{u("Kyoto"), u("Paris"), u("Tokyo")}));
    EXPECT_EQ(dreams.dreams().constFirst().trigger, DreamTrigger::manual);
}

TEST_F(PlivetCommandsTest, ViewModeItemsChooseAndNeverTurnTheCurrentModeOff)
{
    make(u("en"));
    // A plain checkable action flips at each trigger. Triggering List View twice shows that the
    // second trigger neither unticks it nor changes the mode.
    QAction* grid = commands->action(PlivetCommands::GridView);
    QAction* list = commands->action(PlivetCommands::ListView);
    EXPECT_TRUE(grid->isChecked());
    list->trigger();
    EXPECT_EQ(menu->viewMode(), MenuState::ViewMode::list);
    list->trigger();  // choosing it again leaves it on
    EXPECT_EQ(menu->viewMode(), MenuState::ViewMode::list);
    EXPECT_TRUE(list->isChecked());
    grid->trigger();
    EXPECT_EQ(menu->viewMode(), MenuState::ViewMode::grid);
    EXPECT_FALSE(list->isChecked());
    EXPECT_TRUE(grid->isChecked());
}

TEST_F(PlivetCommandsTest, RightPanelToggleIsStored)
{
    make(u("en"));
    QAction* right = commands->action(PlivetCommands::RightPanel);
    EXPECT_TRUE(right->isChecked());
    right->trigger();
    EXPECT_FALSE(menu->showDetailColumn());
    // The stored value is read after each of the two triggers, so a write that happened in one
    // direction alone would be caught.
    EXPECT_EQ(Defaults::shared().boolean(QStringLiteral("plivet.detailVisible")), false);
    right->trigger();
    EXPECT_TRUE(menu->showDetailColumn());
    EXPECT_EQ(Defaults::shared().boolean(QStringLiteral("plivet.detailVisible")), true);

    // For these two panels the menu state is checked but not the stored defaults.
    commands->action(PlivetCommands::LeftPanel)->trigger();
    EXPECT_FALSE(menu->sidebarVisible());
    commands->action(PlivetCommands::AIPanel)->trigger();
    EXPECT_FALSE(menu->showAIPanel());
}

TEST_F(PlivetCommandsTest, AppearanceRowsSetTheModeWithOneCheckMark)
{
    make(u("en"));
    const PlivetCommands::Command rows[] = {PlivetCommands::ThemeSystem, PlivetCommands::ThemeDark,
                                            PlivetCommands::ThemeLight};
    // Parallel to the rows above: the same index names a menu row and the mode it sets.
    const ThemeMode modes[] = {ThemeMode::system, ThemeMode::dark, ThemeMode::light};
    // System comes last, so choosing it has to change the mode from Light instead of finding it
    // already set.
    for (int pick : {1, 2, 0}) {
        commands->action(rows[pick])->trigger();
        EXPECT_EQ(theme->mode(), modes[pick]);
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("plivet.themeMode")), ThemeModes::rawValue(modes[pick]));
        // For pick 1 the expected marks are off, on, off: the chosen row is ticked and the
        // previous one has lost its tick.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(commands->action(rows[i])->isChecked(), i == pick);
    }
}

}  // namespace
