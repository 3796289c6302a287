/*
 * Fills a menu bar once, from the constructor, and keeps its actions in a hash keyed by command so
 * that refresh() can find them again. A triggered action calls a store, sets a value or flag on
 * the menu state, or acts on a window. Changes come back the other way: signals of the vault, the
 * theme and the menu state run refresh(), which works out enabled states and check marks afresh
 * from the current values. Titles are taken in the language held at construction and are not
 * revisited. build() has to run before the first refresh(), which uses the actions without a null
 * check.
 */
#include "app/PlivetCommands.h"

#include "app/AboutWindow.h"
#include "store/BatchImportViewModel.h"
#include "app/HelpWindow.h"
#include "app/InlineText.h"
#include "citations/DesktopExports.h"
#include "app/ShortcutsGuide.h"
#include "app/SoftwareUpdate.h"
#include "app/Support.h"
#include "dreams/DreamEngine.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// One text in nine languages. The initialisers in menuTitle() are positional, so a new language
// has to be added at the same place in the members, in texts[] and in each initialiser.
struct Nine {
    const char* en;
    const char* ja;
    const char* zhHans;
    const char* zhHant;
    const char* es;
    const char* pt;
    const char* fr;
    const char* de;
    const char* ko;

    QString in(AppLanguage lang) const
    {
        // The enum value of the language is the index here, so this order must match AppLanguage:
        // value 3 picks zhHant, for instance. There is no range check, so each AppLanguage value
        // needs an entry.
        const char* texts[] = {en, ja, zhHans, zhHant, es, pt, fr, de, ko};
        return QString::fromUtf8(texts[static_cast<int>(lang)]);
    }
};

}  // namespace

QString PlivetCommands::menuTitle(Menu which, AppLanguage lang)
{
    switch (which) {
    case FileMenu:
        return Nine{"File", "ファイル", "文件", "檔案", "Archivo", "Ficheiro", "Fichier", "Datei", "파일"}.in(lang);
    case EditMenu:
        return Nine{"Edit", "編集", "编辑", "編輯", "Edición", "Editar", "Édition", "Bearbeiten", "편집"}.in(lang);
    case ViewMenu:
        return Nine{"View", "表示", "显示", "顯示", "Visualización", "Visualização", "Affichage", "Ansicht", "보기"}.in(lang);
    case HelpMenu:
        return Nine{"Help", "ヘルプ", "帮助", "輔助說明", "Ayuda", "Ajuda", "Aide", "Hilfe", "도움말"}.in(lang);
    // The Appearance title is a string-table text, so this case leaves the switch for the lookup
    // below. With no default label, a compiler that has switch warnings on can point out a new
    // Menu value without a case.
    case AppearanceMenu: break;
    }
    return L10n::t(QStringLiteral("theme.title"), lang);
}

// The menu bar is the parent and deletes this object along with itself. The stores are kept as
// references, so they must stay alive for as long as their signals or the menu items can reach
// this object.
PlivetCommands::PlivetCommands(VaultManager& vault, DreamEngine& dreams, MenuState& menu, BatchImportViewModel& batch,
                               LanguageStore& language, ThemeStore& theme, QMenuBar* bar)
    : QObject(bar), m_vault(vault), m_dreams(dreams), m_menu(menu), m_batch(batch), m_language(language), m_theme(theme)
{
    build(bar);
    // One handler serves all the signals, since refresh() recomputes everything and needs no word
    // of what changed. With this object as the context, Qt drops the connections when it is
    // destroyed.
    const auto again = [this] { refresh(); };
    connect(&m_vault, &VaultManager::isScanningChanged, this, again);
    connect(&m_vault, &VaultManager::filesChanged, this, again);
    connect(&m_theme, &ThemeStore::modeChanged, this, again);
    connect(&m_menu, &MenuState::viewModeChanged, this, again);
    connect(&m_menu, &MenuState::sidebarVisibleChanged, this, again);
    connect(&m_menu, &MenuState::showDetailColumnChanged, this, again);
    connect(&m_menu, &MenuState::showBottomStripChanged, this, again);
    connect(&m_menu, &MenuState::showAIPanelChanged, this, again);
    // Sets the first state: the stores may already hold values for which no signal will come.
    refresh();
}

// Makes an action in the menu and files it under its command. A command may be added once only, as
// a second add would replace the first action in the hash and refresh() would no longer reach it.
QAction* PlivetCommands::add(QMenu* menu, Command command, const QString& title, const char* shortcut)
{
    QAction* action = menu->addAction(StyleKit::buttonText(title));
    if (shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // The shortcut depends on the action's own window being active, not just on the application
    // having focus.
    action->setShortcutContext(Qt::WindowShortcut);
    m_actions.insert(command, action);
    return action;
}

// The target is looked up when the item is triggered, not when it is built, so the same item
// serves whichever widget has the focus then. The lambda keeps the slot pointer itself, not a copy
// of the text, so callers must pass a string that lives on, such as a literal.
void PlivetCommands::addTextCommand(QMenu* menu, Command command, const QString& title, QKeySequence::StandardKey key,
                                    const char* slot)
{
    QAction* action = add(menu, command, title);
    // A standard key can stand for several key combinations on a platform, hence the plural
    // setter; add() was given no shortcut to set.
    action->setShortcuts(key);
    // The two Qt calls want different forms: indexOfMethod() takes the full signature, "undo()",
    // while invokeMethod() takes the bare name, "undo".
    const QByteArray signature = QByteArray(slot) + "()";
    connect(action, &QAction::triggered, this, [slot, signature] {
        QWidget* focused = QApplication::focusWidget();
        // The lookup by name lets unrelated widget classes, such as QLineEdit and QTextEdit, be
        // served without a cast. With no focused widget, or one without the method, the command
        // does nothing.
        if (focused && focused->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(focused, slot);
    });
}

void PlivetCommands::build(QMenuBar* bar)
{
    const AppLanguage lang = m_language.language();
    // Two sources of titles: keyed() looks a key up in the string table, inlined() picks from the
    // texts written at the call.
    const auto keyed = [lang](const char* key) { return L10n::t(QString::fromLatin1(key), lang); };
    const auto inlined = [lang](InlineText text) { return text.in(lang); };

    QMenu* file = bar->addMenu(menuTitle(FileMenu, lang));
    QMenu* edit = bar->addMenu(menuTitle(EditMenu, lang));
    QMenu* view = bar->addMenu(menuTitle(ViewMenu, lang));
    QMenu* help = bar->addMenu(menuTitle(HelpMenu, lang));
    // This assignment replaces the whole hash, so it has to come before the Appearance submenu is
    // inserted further down.
    m_menus = {{FileMenu, file}, {EditMenu, edit}, {ViewMenu, view}, {HelpMenu, help}};

    // File.
    connect(add(file, NewVault, inlined({"New Vault…", "新規 Vault…", "新建 Vault…", "新增 Vault…"}), "Ctrl+N"),
            &QAction::triggered, this, [this] { m_vault.chooseWorkspace(); });
    connect(add(file, OpenVault, keyed("toolbar.openVault"), "Ctrl+O"), &QAction::triggered, this,
            [this] { m_vault.openVaultFolder(); });
    connect(add(file, Import, keyed("menu.import"), "Ctrl+I"), &QAction::triggered, this,
            [this] { m_batch.importWithPanel(m_vault); });
    connect(add(file, SmartRules, keyed("rules.menu")), &QAction::triggered, this,
            [this] { m_menu.setSmartRulesRequested(true); });
    connect(add(file, Rescan, keyed("menu.rescan"), "Ctrl+R"), &QAction::triggered, this,
            [this] { m_menu.setRescanRequested(true); });
    connect(add(file, Summaries, keyed("menu.summarize")), &QAction::triggered, this,
            [this] { m_vault.backfillAISummaries(20); });  // runs on; its notice reports the result
    file->addSeparator();
    connect(add(file, ExportMetadata,
                inlined({"Export Metadata…", "メタデータを書き出す…", "导出元数据…", "匯出元數據…"})),
            &QAction::triggered, this, [this] { DesktopExports::exportMetadata(m_vault.files()); });
    file->addSeparator();
    // Tag statistics and files are fetched when the item is triggered, so the engine gets the
    // vault's contents of that moment.
    connect(add(file, Weave, keyed("menu.weave")), &QAction::triggered, this,
            [this] { m_dreams.weave(DreamTrigger::manual, m_vault.tagStats(), m_vault.files()); });
    file->addSeparator();
    // Closes whichever window is active at that moment, which need not be the main one, and does
    // nothing when none is. PlivetMain sets quitOnLastWindowClosed, so closing the last window can
    // also end the program.
    connect(add(file, CloseWindow, inlined({"Close Window", "ウインドウを閉じる", "关闭窗口", "關閉視窗"}), "Ctrl+W"),
            &QAction::triggered, this, [] {
                if (QWidget* window = QApplication::activeWindow()) window->close();
            });
    QAction* quit = add(file, Quit, inlined({"Quit Plivet", "Plivet を終了", "退出 Plivet", "結束 Plivet"}), "Ctrl+Q");
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so the quit runs from the event loop after the handling of the click or key press
    // has returned.
    connect(quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    // Edit.
    addTextCommand(edit, Undo, inlined({"Undo", "取り消す", "撤销", "還原"}), QKeySequence::Undo, "undo");
    addTextCommand(edit, Redo, inlined({"Redo", "やり直す", "重做", "重做"}), QKeySequence::Redo, "redo");
    edit->addSeparator();
    addTextCommand(edit, Cut, inlined({"Cut", "カット", "剪切", "剪下"}), QKeySequence::Cut, "cut");
    addTextCommand(edit, Copy, inlined({"Copy", "コピー", "拷贝", "拷貝"}), QKeySequence::Copy, "copy");
    addTextCommand(edit, Paste, inlined({"Paste", "ペースト", "粘贴", "貼上"}), QKeySequence::Paste, "paste");
    addTextCommand(edit, SelectAll, inlined({"Select All", "すべてを選択", "全选", "全選"}), QKeySequence::SelectAll,
                   "selectAll");
    edit->addSeparator();
    connect(add(edit, BatchEXIF, inlined({"Batch Edit EXIF…", "EXIF を一括編集…", "批量修改 EXIF…", "批次修改 EXIF…"}),
                "Ctrl+Alt+E"),
            &QAction::triggered, this, [this] { m_menu.setBatchEXIFRequested(true); });
    edit->addSeparator();
    connect(add(edit, Settings, inlined({"Settings…", "設定…", "设置…", "設定…"}), "Ctrl+,"), &QAction::triggered,
            this, [this] { m_menu.setSettingsRequested(true); });
    // The settings window holds the tag-weight settings.
    connect(add(edit, TagWeights, keyed("menu.tagWeights")), &QAction::triggered, this,
            [this] { m_menu.setSettingsRequested(true); });

    // View.
    QMenu* appearance = view->addMenu(StyleKit::buttonText(keyed("theme.title")));
    m_menus.insert(AppearanceMenu, appearance);
    const std::pair<Command, ThemeMode> themes[] = {
        {ThemeSystem, ThemeMode::system}, {ThemeDark, ThemeMode::dark}, {ThemeLight, ThemeMode::light}};
    // Runs parallel to themes: the same index must give the command with its mode and the key of
    // its title.
    const char* themeKeys[] = {"theme.system", "theme.dark", "theme.light"};
    for (int i = 0; i < 3; ++i) {
        const auto [command, mode] = themes[i];
        QAction* row = add(appearance, command, keyed(themeKeys[i]));
        row->setCheckable(true);
        // Triggering a checkable item flips its mark before this runs. Choosing Dark while dark is
        // on therefore clears the mark, and the refresh() here puts it back even if setMode()
        // signals no change.
        connect(row, &QAction::triggered, this, [this, mode] {
            m_theme.setMode(mode);
            refresh();
        });
    }
    view->addSeparator();
    const std::tuple<Command, InlineText, const char*> modes[] = {
        {GridView, {"Grid View", "グリッド表示", "网格视图", "格狀顯示"}, "Ctrl+1"},
        {ListView, {"List View", "リスト表示", "列表视图", "列表顯示"}, "Ctrl+2"},
        {TreeView, {"Tag Tree View", "ツリー表示", "标签树视图", "標籤樹顯示"}, "Ctrl+3"},
    };
    for (const auto& [command, title, shortcut] : modes) {
        QAction* item = add(view, command, inlined(title), shortcut);
        item->setCheckable(true);
        // The command is copied into the lambda, because the modes array it comes from is gone
        // once build() returns.
        connect(item, &QAction::triggered, this, [this, command = command](bool checked) { chooseViewMode(command, checked); });
    }
    view->addSeparator();
    // For items that mirror one on/off value of the menu state. The setter receives the mark as it
    // stands after the click: with the left panel shown, its item is checked, so a click passes
    // false to setSidebarVisible().
    const auto toggle = [&](Command command, const QString& title, const char* shortcut, void (MenuState::*set)(bool)) {
        QAction* item = add(view, command, title, shortcut);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, set](bool checked) { (m_menu.*set)(checked); });
    };
    toggle(LeftPanel, keyed("panel.left"), "Ctrl+Shift+S", &MenuState::setSidebarVisible);
    toggle(RightPanel, keyed("panel.right"), "Ctrl+Shift+R", &MenuState::setShowDetailColumn);
    toggle(BottomStrip, keyed("panel.bottom"), "Ctrl+Shift+B", &MenuState::setShowBottomStrip);
    view->addSeparator();
    toggle(AIPanel, inlined({"Toggle AI Inspector", "AI アシスタントパネルの切替", "切换 AI 助手面板", "切換 AI 助手面板"}),
           "Ctrl+Alt+I", &MenuState::setShowAIPanel);

    // Help.
    connect(add(help, Help, inlined({"Plivet Help", "Plivet ヘルプ", "Plivet 帮助", "Plivet 輔助說明"})),
            &QAction::triggered, this, [] { HelpWindow::show(); });
    connect(add(help, Shortcuts, ShortcutsGuide::title(lang)),
            &QAction::triggered, this, [] { ShortcutsGuide::present(); });
    connect(add(help, SetupGuide, keyed("menu.onboarding")), &QAction::triggered, this,
            [this] { m_menu.setOnboardingRequested(true); });
    help->addSeparator();
    connect(add(help, Support, inlined({"Contact Support", "フィードバックとサポート", "反馈与支持", "意見回饋與支援"})),
            &QAction::triggered, this, [] { Support::contact(); });
    connect(add(help, UpdateCheck, inlined({"Check for Updates…", "アップデートを確認…", "检查更新…", "檢查更新…"})),
            &QAction::triggered, this, [] { SoftwareUpdate::check(); });
    help->addSeparator();
    QAction* about = add(help, About, AboutWindow::title(lang));
    about->setMenuRole(QAction::AboutRole);
    // Shown from a fresh turn of the event loop, after the menu has closed.
    connect(about, &QAction::triggered, this, [] { QTimer::singleShot(0, [] { AboutWindow::show(); }); });
}

// Here checked is the mark after Qt has flipped it. In grid mode, List View arrives with true, so
// the mode is set and refresh() clears the mark on Grid View. Grid View itself arrives with false,
// so no mode is set and refresh() restores its mark.
void PlivetCommands::chooseViewMode(Command command, bool checked)
{
    // Choosing the mode that is on leaves it on.
    if (checked) {
        // A command other than GridView and ListView counts as the tree; build() connects just the
        // three view items to this method.
        const MenuState::ViewMode mode = command == GridView   ? MenuState::ViewMode::grid
                                         : command == ListView ? MenuState::ViewMode::list
                                                               : MenuState::ViewMode::tree;
        m_menu.setViewMode(mode);
    }
    refresh();
}

// Can run at any time after build() without setting off the commands: setChecked() emits toggled,
// whereas the handlers are connected to triggered. That also keeps a store signal from looping
// back into the stores through this method.
void PlivetCommands::refresh()
{
    const bool noFiles = m_vault.files().isEmpty();
    action(Summaries)->setEnabled(!m_vault.isScanning());
    action(ExportMetadata)->setEnabled(!noFiles);
    action(BatchEXIF)->setEnabled(!noFiles);

    // The items are in no action group, so these comparisons are what keeps the marks exclusive:
    // at most one of the three can equal the current mode. The view modes below work the same way.
    action(ThemeSystem)->setChecked(m_theme.mode() == ThemeMode::system);
    action(ThemeDark)->setChecked(m_theme.mode() == ThemeMode::dark);
    action(ThemeLight)->setChecked(m_theme.mode() == ThemeMode::light);

    action(GridView)->setChecked(m_menu.viewMode() == MenuState::ViewMode::grid);
    action(ListView)->setChecked(m_menu.viewMode() == MenuState::ViewMode::list);
    action(TreeView)->setChecked(m_menu.viewMode() == MenuState::ViewMode::tree);

    action(LeftPanel)->setChecked(m_menu.sidebarVisible());
    action(RightPanel)->setChecked(m_menu.showDetailColumn());
    action(BottomStrip)->setChecked(m_menu.showBottomStrip());
    action(AIPanel)->setChecked(m_menu.showAIPanel());
}
