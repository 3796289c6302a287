#pragma once

// Registers the fonts shipped inside the program. Safe to call more than once.
namespace AppFonts {
bool registerBundledFonts();
}
