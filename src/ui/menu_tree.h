#pragma once
// The menu tree.

#include "ui/menu.h"

namespace veldra::ui {

const MenuNode& root_menu();
const MenuNode& quit_menu();

}  // namespace veldra::ui
