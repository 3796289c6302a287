#pragma once

#include "l10n/AppLanguage.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>

class BatchImportViewModel;
class DreamEngine;
class LanguageStore;
class MenuState;
class QAction;
class QMenu;
class QMenuBar;
class ThemeStore;
class VaultManager;

// The menu bar: File, Edit, View and Help. Each item raises a request flag or changes a value of
// the menu state, calls a store directly, or opens one of the shell's own windows. Titles are in
// the language of the run: string-table texts, or texts written here in four forms. Enabled
// states and check marks follow the stores.
//
// About, the update check and the setup guide are in Help, Settings and Tag Weights in Edit, Quit
// in File. Edit begins with the standard text commands (standard shortcuts), which act on the
// focused text field. The panel toggles take Ctrl+Shift, the AI panel and batch EXIF Ctrl+Alt.
class PlivetCommands : public QObject {
    Q_OBJECT
public:
    PlivetCommands(VaultManager& vault, DreamEngine& dreams, MenuState& menu, BatchImportViewModel& batch,
                   LanguageStore& language, ThemeStore& theme, QMenuBar* bar);

    enum Command {
        About,
        Settings,
        UpdateCheck,
        TagWeights,
        SetupGuide,
        NewVault,
        OpenVault,
        Import,
        SmartRules,
        Rescan,
        Summaries,
        ExportMetadata,
        Weave,
        CloseWindow,
        Quit,
        Undo,
        Redo,
        Cut,
        Copy,
        Paste,
        SelectAll,
        BatchEXIF,
        ThemeSystem,
        ThemeDark,
        ThemeLight,
        GridView,
        ListView,
        TreeView,
        LeftPanel,
        RightPanel,
        BottomStrip,
        AIPanel,
        Help,
        Shortcuts,
        Support,
    };
    Q_ENUM(Command)

    enum Menu { FileMenu, EditMenu, ViewMenu, HelpMenu, AppearanceMenu };

    QAction* action(Command command) const { return m_actions.value(command); }
    QMenu* menu(Menu which) const { return m_menus.value(which); }

    // The title of a top-level menu in one of the nine languages.
    static QString menuTitle(Menu which, AppLanguage lang);

    // Brings enabled states and check marks in line with the stores.
    void refresh();

private:
    QAction* add(QMenu* menu, Command command, const QString& title, const char* shortcut = nullptr);
    // A text command: `slot` of the focused widget (undo, redo, cut, copy, paste, selectAll), when
    // it has one.
    void addTextCommand(QMenu* menu, Command command, const QString& title, QKeySequence::StandardKey key,
                        const char* slot);
    void build(QMenuBar* bar);
    void chooseViewMode(Command command, bool checked);

    VaultManager& m_vault;
    DreamEngine& m_dreams;
    MenuState& m_menu;
    BatchImportViewModel& m_batch;
    LanguageStore& m_language;
    ThemeStore& m_theme;
    QHash<int, QAction*> m_actions;
    QHash<int, QMenu*> m_menus;
};
