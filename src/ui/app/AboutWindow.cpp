/*
 * Keeps one top-level window in a function-local pointer. The first show() builds it around an
 * AboutView and centres it; later calls only change the title, so the window stays where the user
 * moved it.
 */
#include "app/AboutWindow.h"

#include "app/AboutView.h"
#include "app/InlineText.h"
#include "app/WindowPlacement.h"
#include "l10n/LanguageStore.h"

#include <QPointer>
#include <QVBoxLayout>

namespace AboutWindow {

namespace {
// QPointer turns null if the widget is destroyed, and the next show() then builds a new one.
QPointer<QWidget>& stored()
{
    static QPointer<QWidget> w;
    return w;
}
}  // namespace

QString title(AppLanguage lang) { return InlineText{"About Plivet", "Plivet について", "关于 Plivet", "關於 Plivet"}.in(lang); }

void show() { show(LanguageStore::shared().language()); }

void show(AppLanguage lang)
{
    QWidget* w = stored();
    if (!w) {
        // CustomizeWindowHint drops the default title bar buttons, leaving those listed; there is
        // no maximise button, which suits the fixed size.
        w = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AboutView(w));
        w->setFixedSize(w->sizeHint());
        w->setWindowTitle(title(lang));
        WindowPlacement::centreOnScreen(w);
        stored() = w;
    } else {
        w->setWindowTitle(title(lang));
    }
    w->show();
    w->raise();
    w->activateWindow();
}

QWidget* window() { return stored(); }

}  // namespace AboutWindow
