#pragma once

#include "l10n/AppLanguage.h"

class HelpView;
class QWidget;

// The one help window of the process, 600 by 640 pixels: made on first use and kept for the run
// (closing only hides it, reopening keeps its place), titled and filled in the run's language.
namespace HelpWindow {

void show();
void show(AppLanguage lang);

// The window and its page, null before the first show.
QWidget* window();
HelpView* view();

}  // namespace HelpWindow
