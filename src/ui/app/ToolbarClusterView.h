#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QWidget>

class DreamEngine;
class LanguageStore;
class MenuState;
class QMenu;
class QToolButton;
class ThemeStore;

// The row of small icon buttons at the right of the header row: rescan, import, open the vault
// folder, weave a dream, toggle the appearance, model settings, and the interface-language menu.
// Most buttons only raise a request flag on the menu state for the main window to carry out; the
// appearance button sets the theme, the language menu goes to the language store. Texts follow
// the language of the run; icons and the disabled weave button follow their stores.
class ToolbarClusterView : public QWidget {
    Q_OBJECT
public:
    ToolbarClusterView(LanguageStore& language, ThemeStore& theme, DreamEngine& dreams, MenuState& menu,
                       QWidget* parent = nullptr);

    enum Item { Rescan, Import, OpenVault, Weave, Appearance, Settings };
    QToolButton* button(Item item) const { return m_buttons.value(item); }
    QToolButton* languageButton() const { return m_languageButton; }
    // The language menu with its items as they are now (the system entry, a separator, the nine
    // languages); rebuilt each time it opens.
    QMenu* languageMenu();

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildButtons();
    void refreshIcons();
    void refreshWeave();
    void rebuildLanguageMenu();
    AppLanguage lang() const;

    LanguageStore& m_language;
    ThemeStore& m_theme;
    DreamEngine& m_dreams;
    MenuState& m_menu;
    QList<QToolButton*> m_buttons;
    QToolButton* m_languageButton = nullptr;
    QMenu* m_languageMenu = nullptr;
};
