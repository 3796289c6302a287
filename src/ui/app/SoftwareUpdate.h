#pragma once

#include "l10n/AppLanguage.h"

#include <QString>

#include <memory>

class QMessageBox;

// "Check for Updates…" answered locally: no network request, always "up to date" for the running
// version.
namespace SoftwareUpdate {

// The version the alert names ("1.0" when none was set).
QString version();
// The alert's message in one language.
QString message(AppLanguage lang);
// The alert as check() shows it.
std::unique_ptr<QMessageBox> makeAlert(AppLanguage lang);

// Shows the alert modally in the run's language.
void check();

}  // namespace SoftwareUpdate
