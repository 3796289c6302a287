#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Reads one setting of the desktop's settings portal (org.freedesktop.portal.Settings) on the
// session bus. None when there is no session bus, no portal or no such setting; waits at most a
// fraction of a second, so it is fit for start-up.
namespace DesktopPortal {

std::optional<QVariant> readSetting(const QString& nameSpace, const QString& key);

}  // namespace DesktopPortal
