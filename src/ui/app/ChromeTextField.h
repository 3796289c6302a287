#pragma once

class QLineEdit;

// The look of the program's plain text fields: no native frame, 8 pixels of padding, a rounded
// rectangle (radius 6) filled with the text colour at 6 % and outlined with it at 14 %, no focus
// highlight. Follows the appearance.
namespace ChromeTextField {

void apply(QLineEdit* field);

}  // namespace ChromeTextField
