#pragma once

#include "app/AppStores.h"

#include <functional>

class QWidget;

// Where the main window's content comes from. The main window view plugs in through
// setFactory(); until then a placeholder stands in that carries out the menu state's requests it
// can (rescan, import, open the vault folder, weave) and resets the others.
namespace ContentViewSeam {

using Factory = std::function<QWidget*(const AppStores& stores, QWidget* parent)>;
void setFactory(Factory factory);
QWidget* make(const AppStores& stores, QWidget* parent);

}  // namespace ContentViewSeam
