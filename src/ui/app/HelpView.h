#pragma once

#include "app/HelpCopy.h"
#include "l10n/AppLanguage.h"

#include <QScrollArea>

// The help window's one scrolling page: a header with the icon, title, version and subtitle, the
// twelve topic groups, the shortcut list and how to reach support, all in one language. Terms and
// keys sit in a 140-pixel column; explanations wrap within the window's width.
class HelpView : public QScrollArea {
    Q_OBJECT
public:
    explicit HelpView(AppLanguage lang, QWidget* parent = nullptr);

    static constexpr QSize kSize{600, 640};

    AppLanguage language() const { return m_lang; }
    // Rebuilds the page in another language.
    void setLanguage(AppLanguage lang);

    // One topic group: its title and a row per item.
    static QWidget* makeGroupBlock(const HelpCopy::Group& group, QWidget* parent);
    // The shortcut list in the same arrangement, keys in a monospaced font.
    static QWidget* makeShortcutBlock(AppLanguage lang, QWidget* parent);

private:
    void rebuild();

    AppLanguage m_lang;
};
