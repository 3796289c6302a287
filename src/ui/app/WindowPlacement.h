#pragma once

class QWidget;

// Window positions the shell's own windows share.
namespace WindowPlacement {

// Centres a top-level window on the screen of the main window (else the primary screen).
void centreOnScreen(QWidget* window);

}  // namespace WindowPlacement
