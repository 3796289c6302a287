#pragma once

#include "l10n/AppLanguage.h"

#include <QString>

class QWidget;

// The one About window of the process: made on first use, kept for the rest of the run (closing
// only hides it), retitled and brought to the front on every show.
namespace AboutWindow {

// "About Plivet" in the four written forms (Japanese, both Chinese scripts, English for the rest).
QString title(AppLanguage lang);

// Shows the window titled in the run's language.
void show();
void show(AppLanguage lang);

// The window, null before the first show.
QWidget* window();

}  // namespace AboutWindow
