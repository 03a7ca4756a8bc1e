#pragma once
// The menu tree, as read-only data.

#include <string_view>

#include "ui/menu.h"

namespace veldra::ui {

const MenuNode& root_menu();
// A menu by its path ("" is the root, "ENVIRN/CONFIG" ...); nullptr if none.
const MenuNode* find_menu(std::string_view path);
inline const MenuNode& quit_menu() { return *find_menu("QUIT"); }

// Every node reachable from the root, each once.
std::vector<const MenuNode*> all_nodes();

}  // namespace veldra::ui
