#pragma once

#include <QString>

// What happens to a stored copy before the desktop gets it. The copy's mode is set outright,
// 0644 for a file and 0755 for a folder, so an imported file never keeps execute bits it brought
// along; a link is left alone (its target may lie anywhere). Opening hands a file to whatever
// application the desktop chooses, so a file that would run is shown in the file browser instead.
namespace OpenableCopy {

void prepare(const QString& path);
// By its content type (name and content): an executable, a library, a script or a desktop
// entry. A folder never runs.
bool runsCode(const QString& path);

}  // namespace OpenableCopy
