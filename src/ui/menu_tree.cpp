#include "ui/menu_tree.h"

namespace veldra::ui {

namespace {

// Branches whose contents come later still show their label and description;
// choosing one shows the not-installed notice.
MenuNode branch(std::string_view description) {
  MenuNode node;
  node.description = description;
  node.installed = false;
  return node;
}

MenuNode leaf(std::string_view description, Leaf what) {
  MenuNode node;
  node.description = description;
  node.leaf = what;
  return node;
}

struct Tree {
  MenuNode quit_no = leaf("No, do not exit at this time", Leaf::QuitNo);
  MenuNode quit_yes = leaf("Yes, Exit VELDRA", Leaf::QuitYes);
  MenuNode quit;
  MenuNode file = branch("Load, save, merge, and list files");
  MenuNode envirn = branch("VELDRA Environment and optional features");
  MenuNode print = branch("Print a Picture to a Disk file or a Printer");
  MenuNode image = branch("Alter Picture shape and size");
  MenuNode draw = branch("Draw lines, circles, boxes, dots.");
  MenuNode type = branch("Enter text on screen, Select active font");
  MenuNode scan = branch("Read/write image data from CANON IX-12, JLASER and other devices");
  MenuNode root;

  Tree() {
    quit.labels = "NO      YES";
    quit.description = "Exit to operating system";
    quit.children = {&quit_no, &quit_yes};
    root.labels = "FILE    ENVIRN  PRINT   IMAGE   DRAW    TYPE    SCAN    QUIT";
    root.children = {&file, &envirn, &print, &image, &draw, &type, &scan, &quit};
  }
};

const Tree& tree() {
  static const Tree instance;
  return instance;
}

}  // namespace

const MenuNode& root_menu() { return tree().root; }
const MenuNode& quit_menu() { return tree().quit; }

}  // namespace veldra::ui
