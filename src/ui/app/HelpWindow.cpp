/*
 * Creates the window and its page on the first show; later calls only refill, retitle and raise
 * what is there. Both pointers sit in one function-local record and are guarded, so they read null
 * again if Qt ever destroys the widgets.
 */
#include "app/HelpWindow.h"

#include "app/HelpCopy.h"
#include "app/HelpView.h"
#include "app/WindowPlacement.h"
#include "l10n/LanguageStore.h"

#include <QPointer>
#include <QVBoxLayout>

namespace HelpWindow {

namespace {
struct Stored {
    QPointer<QWidget> window;
    QPointer<HelpView> view;
};
Stored& stored()
{
    static Stored s;
    return s;
}
}  // namespace

void show() { show(LanguageStore::shared().language()); }

void show(AppLanguage lang)
{
    Stored& s = stored();
    if (!s.window) {
        // Without WA_DeleteOnClose, closing merely hides the widget, and the next show finds it in
        // the record.
        auto* w = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                           Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        s.view = new HelpView(lang, w);
        layout->addWidget(s.view);
        // Fixed before the placement call, which therefore meets the final size.
        w->setFixedSize(HelpView::kSize);
        WindowPlacement::centreOnScreen(w);
        s.window = w;
    }
    // The language of a run is fixed; a later show in another language (tests) refills the page.
    s.view->setLanguage(lang);
    s.window->setWindowTitle(HelpCopy::title(lang));
    s.window->show();
    s.window->raise();
    s.window->activateWindow();
}

QWidget* window() { return stored().window; }
HelpView* view() { return stored().view; }

}  // namespace HelpWindow
