// The menu tree against the table in tests/fixtures/menu_tree.tsv: every
// menu, its items in order with label and description, what each item
// leads to, which submenus are shared nodes, and which leaves have handlers.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../support/rig.h"
#include "../support/settings_rig.h"
#include "core/breakpoints.h"
#include "platform/dos_files.h"
#include "ui/memory_settings.h"
#include "ui/menu.h"
#include "ui/menu_tree.h"
#include "ui/settings.h"

namespace veldra {
namespace {

using test_support::MenuTable;
using test_support::TreeItem;

// The label list of a menu: every label padded to 8 characters but the last.
std::string label_list(const std::vector<TreeItem>& items) {
  std::string labels;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string label = items[i].label;
    // resize both pads a short label with blanks and cuts a long one to 8; the last label keeps
    // its own length. For FILE and QUIT the list is "FILE    QUIT", 12 characters.
    if (i + 1 < items.size()) label.resize(8, ' ');
    labels += label;
  }
  return labels;
}

// Walks every menu the table lists. The ASSERTs stop the whole test at the first menu the tree
// lacks or whose item count differs, because the loop below indexes children by the table's count.
TEST(MenuTree, EveryMenuHasTheListedItemsInOrder) {
  for (const auto& menu : MenuTable::get().menus()) {
    SCOPED_TRACE("menu \"" + menu.path + "\"");
    const ui::MenuNode* node = ui::find_menu(menu.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->labels, label_list(menu.items));
    ASSERT_EQ(node->item_count(), static_cast<int>(menu.items.size()));
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      const TreeItem& item = menu.items[i];
      SCOPED_TRACE("item " + item.name());
      const ui::MenuNode* child = node->children[i];
      ASSERT_NE(child, nullptr);
      // The description line shows the child's own description.
      EXPECT_EQ(child->description, item.description);
      if (item.is_menu()) {
        // A submenu item must hold the very node find_menu returns for the table's submenu path,
        // so a submenu reached from two parents is one pointer, not an equal copy.
        EXPECT_EQ(child, ui::find_menu(item.submenu())) << "leads to " << item.submenu();
        EXPECT_TRUE(child->is_menu());
      } else {
        EXPECT_FALSE(child->is_menu());
        // Leaves cannot be found with find_menu, so each is identified by the id string
        // MenuTable::join builds from the menu path and the item name.
        EXPECT_EQ(child->id, MenuTable::join(menu.path, item.name())) << "a leaf's id is its path";
        // installed must be false for exactly the items the table marks "not-installed" and true
        // for every other leaf.
        EXPECT_EQ(child->installed, item.leads_to != "not-installed");
      }
    }
  }
}

TEST(MenuTree, RootIsTheUnnamedMenuAndQuitIsItsLastItem) {
  // The root is the menu whose path is the empty string; find_menu returns nullptr both for
  // unknown paths and for paths that name leaves.
  EXPECT_EQ(&ui::root_menu(), ui::find_menu(""));
  EXPECT_EQ(ui::root_menu().children.back(), &ui::quit_menu());
  EXPECT_EQ(ui::find_menu("NO/SUCH/MENU"), nullptr);
  EXPECT_EQ(ui::find_menu("DRAW/LINE"), nullptr) << "leaves are not menus";
}

// expected collects every listed menu plus each leaf child. Because it is a set, a submenu shared
// by several parents counts once, and all_nodes must match that.
TEST(MenuTree, AllNodesAreTheListedMenusAndLeavesEachOnce) {
  std::set<const ui::MenuNode*> expected;
  for (const auto& menu : MenuTable::get().menus()) {
    const ui::MenuNode* node = ui::find_menu(menu.path);
    ASSERT_NE(node, nullptr) << menu.path;
    expected.insert(node);
    for (const ui::MenuNode* child : node->children)
      if (child && !child->is_menu()) expected.insert(child);
  }
  const std::vector<const ui::MenuNode*> nodes = ui::all_nodes();
  const std::set<const ui::MenuNode*> found(nodes.begin(), nodes.end());
  // The set drops duplicates, so any node listed twice by all_nodes makes the set smaller than the
  // vector.
  EXPECT_EQ(found.size(), nodes.size()) << "a node is listed twice";
  EXPECT_EQ(found, expected);
  // A leaf the table lists under two menus would be two nodes; a menu the
  // table does not list would be an extra node.
  std::size_t menus = 0;
  // is_menu() adds 0 or 1, so menus ends as the number of menu nodes, which must equal the table's
  // menu count.
  for (const ui::MenuNode* node : nodes) menus += node->is_menu();
  EXPECT_EQ(menus, MenuTable::get().menus().size());
}

// Item i of a menu's label list.
std::string label_at(const ui::MenuNode& menu, int i) {
  // Takes 8 characters from i*8. The last item is not padded, so substr stops at the end of the
  // string: item 7 of the root list gives "QUIT", 4 characters.
  return menu.labels.substr(static_cast<std::size_t>(i) * 8, 8);
}

TEST(MenuTree, ArrowFollowsMoreAndOtherLabelsOnly) {
  for (const ui::MenuNode* node : ui::all_nodes()) {
    if (!node->is_menu()) continue;
    for (int i = 0; i < node->item_count(); ++i) {
      const std::string label = label_at(*node, i);
      const bool arrow = label.find('\x1A') != std::string::npos;
      const std::string name = test_support::TreeItem{label, "", ""}.name();
      // name comes from TreeItem::name, the same rule the table uses. Only a MORE or OTHER item
      // that leads to a menu inside a menu whose id starts with "FILE/" may carry the arrow, and
      // every such item must; rfind at position 0 is a prefix test.
      const bool more = name == "MORE" || name == "OTHER";
      const ui::MenuNode* child = node->children[static_cast<std::size_t>(i)];
      // The arrow marks a further list of file formats.
      EXPECT_EQ(arrow, more && child->is_menu() && node->id.rfind("FILE/", 0) == 0)
          << node->id << " item " << i << " \"" << label << "\"";
    }
  }
  // One label shows both rules: the last item of FILE/SAVE/OTHERS keeps its own length and ends
  // with the arrow.
  EXPECT_EQ(ui::find_menu("FILE/SAVE/OTHERS")->labels, std::string("FONTASY MORE\x1A"));
  // DRAW/SHADE lies outside FILE/, so its MORE item is plain even though the name matches.
  EXPECT_EQ(label_at(*ui::find_menu("DRAW/SHADE"), 9), "MORE") << "the pattern list has no arrow";
}

TEST(MenuTree, LastLabelIsNotPadded) {
  EXPECT_EQ(ui::root_menu().labels, "FILE    ENVIRN  PRINT   IMAGE   DRAW    TYPE    SCAN    QUIT");
  // "1020*600" is exactly 8 characters, so this last label fills a whole cell width with nothing
  // left to pad.
  EXPECT_EQ(ui::find_menu("ENVIRN/CONFIG/SCREEN/STB")->labels, "HERC    1020*600");
  // Getting 7 characters back means item 9 is the last of that menu; an earlier item would come
  // back padded to 8.
  EXPECT_EQ(label_at(*ui::find_menu("ENVIRN/CONFIG/VIRT/EMS"), 9), "UNALLOC");
}

// The engine picks an item by the first character of label(i).
TEST(MenuTree, LabelOfAnItemIsItsEightCharacters) {
  // wrong counts mismatching labels over every node, menus and leaves alike. Only the first gets
  // an EXPECT with its location, so a broken label reader does not flood the output.
  int wrong = 0;
  for (const ui::MenuNode* node : ui::all_nodes())
    for (int i = 0; i < node->item_count(); ++i) {
      const std::string label(node->label(i));
      if (label == label_at(*node, i)) continue;
      // The first wrong label tells enough.
      if (wrong++ == 0) {
        EXPECT_EQ(label, label_at(*node, i)) << "menu \"" << node->id << "\" item " << i;
      }
    }
  EXPECT_EQ(wrong, 0) << "labels read wrong";
  // The root has eight items, 0 to 7, so label(8) is one past the end and must give an empty
  // string.
  EXPECT_EQ(std::string(ui::root_menu().label(8)), "") << "past the last item";
}

// One expected sharing: item number item of the menu at path parent must be the node registered
// under path node.
struct SharedNode {
  const char* parent;
  int item;
  const char* node;
};

class SharedSubmenu : public testing::TestWithParam<SharedNode> {};

TEST_P(SharedSubmenu, IsTheSameNodeAsItsFirstPath) {
  const SharedNode& shared = GetParam();
  const ui::MenuNode* parent = ui::find_menu(shared.parent);
  ASSERT_NE(parent, nullptr);
  ASSERT_LT(shared.item, parent->item_count());
  // This compares pointers, not contents: the child reached through parent must be the same object
  // as the other path's menu.
  EXPECT_EQ(parent->children[static_cast<std::size_t>(shared.item)], ui::find_menu(shared.node));
}

// Root item 5 is TYPE (FILE, ENVIRN, PRINT, IMAGE, DRAW, TYPE), so the DRAW/TEXT cases state that
// TYPE on the root and item 5 of DRAW open one node.
INSTANTIATE_TEST_SUITE_P(
    MenuTree, SharedSubmenu,
    testing::Values(SharedNode{"ENVIRN", 2, "ENVIRN/CONFIG/SCREEN"},
                    SharedNode{"ENVIRN/CONFIG", 2, "ENVIRN/CONFIG/SCREEN"},
                    SharedNode{"ENVIRN/CONFIG/SCREEN/IBM", 1, "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
                    SharedNode{"ENVIRN/CONFIG/SCREEN/PARADSE", 0, "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
                    SharedNode{"ENVIRN/CONFIG/SCREEN/TSENG", 0, "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
                    SharedNode{"ENVIRN/CONFIG/SCREEN/NEC", 0, "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
                    SharedNode{"", 5, "DRAW/TEXT"}, SharedNode{"DRAW", 5, "DRAW/TEXT"},
                    SharedNode{"SCAN/IX-12", 2, "SCAN/IX-12/DEFAULT"},
                    SharedNode{"SCAN/JLASER", 2, "SCAN/IX-12/DEFAULT"},
                    SharedNode{"SCAN/PRINCTN", 2, "SCAN/IX-12/DEFAULT"},
                    SharedNode{"SCAN/NEWJL/DEFAULT", 2, "SCAN/IX-12/DEFAULT/DENSITY"},
                    SharedNode{"SCAN/NEWJL/DEFAULT", 7, "SCAN/IX-12/DEFAULT/NEGATE"}));

// The opposite of sharing: the MERGE and INFO subtrees repeat READ's labels and descriptions but
// must be separate nodes.
TEST(MenuTree, ReadMergeAndInfoBranchesAreSeparateNodesAlike) {
  for (const char* branch : {"FILE/MERGE", "FILE/INFO"}) {
    for (const char* sub : {"/LANG", "/BLOAD", "/MORE", "/MORE/MORE", "/MORE/MORE/OTHER"}) {
      const ui::MenuNode* read = ui::find_menu(std::string("FILE/READ") + sub);
      const ui::MenuNode* other = ui::find_menu(std::string(branch) + sub);
      ASSERT_NE(read, nullptr);
      ASSERT_NE(other, nullptr) << branch << sub;
      EXPECT_NE(read, other) << branch << sub << " is its own node";
      EXPECT_EQ(read->labels, other->labels) << branch << sub;
      for (int i = 0; i < read->item_count(); ++i) {
        EXPECT_EQ(read->children[i]->description, other->children[i]->description) << branch << sub << " " << i;
        // Leaves of the copies belong to their own branch: the operation
        // follows from it.
        if (!read->children[i]->is_menu()) {
          // rfind at position 0 returns 0 only when the id starts with the branch path, such as
          // FILE/INFO/... for the INFO copy.
          EXPECT_EQ(other->children[i]->id.rfind(branch, 0), 0u) << other->children[i]->id;
        }
      }
    }
  }
  // The copies differ where the menus differ: MERGE has no FONTS menu, while INFO has one of its
  // own, distinct from READ's.
  EXPECT_EQ(ui::find_menu("FILE/MERGE/FONTS"), nullptr) << "merging has no font item";
  EXPECT_NE(ui::find_menu("FILE/INFO/FONTS"), nullptr);
  EXPECT_NE(ui::find_menu("FILE/INFO/FONTS"), ui::find_menu("FILE/READ/FONTS"));
}

// The settings and page size leaves registered the way the program
// registers them, to see which leaves have a handler.
class LeafHandlers : public testing::Test {
 protected:
  // Members are built in declaration order, not in the order written here. scratch, rig and
  // breakpoints exist before menu is built, files maps drive C to the scratch directory, and
  // settings receives session, menu and files already constructed. Reordering the declarations
  // would pass unbuilt members to these constructors.
  LeafHandlers()
      : menu(rig.text, rig.keys, rig.sound, rig.notices, rig.view, rig.video, rig.screen, rig.host, breakpoints),
        files({{'C', scratch.path()}}),
        settings(rig.config, session, menu, rig.notices, rig.text, rig.sound, rig.keys, rig.modes, rig.view,
                 rig.page, files, rig.screen),
        memory(rig.page, rig.expanded, rig.config, rig.view, rig.notices, menu) {
    // install() registers the leaf handlers into menu; has_handler below sees only what these two
    // calls add.
    settings.install();
    memory.install();
  }

  test_support::ScratchDir scratch;
  test_support::Rig rig;
  // breakpoints reads rig.config, so it must stay declared after rig.
  core::Breakpoints breakpoints{rig.config};
  ui::MenuEngine menu;
  platform::DosFiles files;
  ui::SessionSettings session;
  ui::Settings settings;
  ui::MemorySettings memory;
};

TEST_F(LeafHandlers, EverySettingsLeafHasOne) {
  int settings_leaves = 0;
  for (const auto& [path, item] : MenuTable::get().leaves()) {
    if (item.leads_to != "setting") continue;
    ++settings_leaves;
    EXPECT_TRUE(menu.has_handler(path)) << path;
  }
  // This lower bound keeps an empty or misread table from passing the loop with nothing checked.
  EXPECT_GT(settings_leaves, 150);
}

TEST_F(LeafHandlers, ItemsListedAsNotInstalledHaveNone) {
  int not_installed = 0;
  for (const auto& [path, item] : MenuTable::get().leaves()) {
    if (item.leads_to != "not-installed") continue;
    ++not_installed;
    EXPECT_FALSE(menu.has_handler(path)) << path;
  }
  // FAX under READ, MERGE and INFO, PC PAINT 1.0, the STB 1020*600 mode,
  // FILL and POINT.
  EXPECT_EQ(not_installed, 7);
}

// These are spot checks by path, not driven by the table, and they include the two ERASE leaves.
TEST_F(LeafHandlers, ScreenModeLeavesHaveOne) {
  for (const char* path :
       {"ENVIRN/CONFIG/SCREEN/IBM/CGA/COLOR", "ENVIRN/CONFIG/SCREEN/IBM/EGA/MONO", "ENVIRN/CONFIG/SCREEN/IBM/VGA/640*480",
        "ENVIRN/CONFIG/SCREEN/AT&T", "ENVIRN/CONFIG/SCREEN/HERC", "ENVIRN/CONFIG/SCREEN/1280/640",
        "ENVIRN/CONFIG/SCREEN/STB/HERC", "ENVIRN/CONFIG/SCREEN/COMPAQ", "ENVIRN/CONFIG/SCREEN/OTHERS/ATI VIP",
        "ENVIRN/CONFIG/SCREEN/OTHERS/GENOA/512*512", "ENVIRN/CONFIG/SCREEN/OTHERS/MICRO-D",
        "ENVIRN/ERASE/NO", "ENVIRN/ERASE/YES"})
    EXPECT_TRUE(menu.has_handler(path)) << path;
}

// Choosing an item without a handler, in the running program: blip, blop,
// blip, the notice, and after a key the level above the item's menu.
struct NotInstalledCase {
  const char* path;
  const char* level_after;  // the menu shown after the notice
};

class NotInstalledItem : public testing::TestWithParam<NotInstalledCase> {};

// Drives the whole program. keys_to gives the keys that walk the menus down to the item. The first
// snapshot is taken while the notice is up, Enter dismisses it, and the second snapshot shows
// where the menus ended up.
TEST_P(NotInstalledItem, ShowsTheNoticeWithItsSoundsAndGoesUpALevel) {
  test_support::ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  const std::string script = table.keys_to(GetParam().path) + "<Snap notice.pbm> <Enter> <Snap after.pbm>";
  // The run logs its sounds to sounds.txt and must end with status 3; its error output is printed
  // if not.
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--sound-log", "sounds.txt"});
  ASSERT_EQ(run.status, 3) << run.errors;
  // The sound log must hold exactly blip, blop, blip, one per line, and nothing else.
  EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), "blip\nblop\nblip\n");

  const auto notice = test_support::read_pbm(dir / "notice.pbm");
  ASSERT_TRUE(notice);
  const test_support::ScreenReader on_notice(*notice);
  EXPECT_TRUE(on_notice.shows("VELDRA is an evolving program. As such"));
  EXPECT_TRUE(on_notice.shows("     PRESS ANY KEY TO CONTINUE"));

  const auto after = test_support::read_pbm(dir / "after.pbm");
  ASSERT_TRUE(after);
  const test_support::ScreenReader on_after(*after);
  const ui::MenuNode* level = ui::find_menu(GetParam().level_after);
  ASSERT_NE(level, nullptr);
  // The label bar of that level (glyph rows above the marker line), with
  // the item that led down highlighted.
  using Ink = test_support::ScreenReader::Ink;
  std::string labels = level->labels;
  // The label bar is read as 79 cells of the top text row, so the level's labels are padded with
  // blanks to 79.
  labels.resize(79, ' ');
  EXPECT_EQ(on_after.read(0, 0, 79, 0, Ink::Either, 13), labels) << "the label bar of " << GetParam().level_after;
  const std::string path = GetParam().path;
  // The item that led down is the last component of the chosen item's menu path. For
  // FILE/READ/MORE/MORE/FAX the menu path is FILE/READ/MORE/MORE and led_down is MORE, found in
  // FILE/READ/MORE. For DRAW/FILL the menu path DRAW has no slash, so npos + 1 wraps to 0 and
  // led_down is DRAW, found on the root.
  const std::string menu_path = path.substr(0, path.rfind('/'));
  const std::string led_down = menu_path.substr(menu_path.rfind('/') + 1);
  int highlight = 0;
  while (highlight < level->item_count() &&
         test_support::TreeItem{label_at(*level, highlight), "", ""}.name() != led_down)
    ++highlight;
  // If the name was not found, highlight equals the count and the label index below would run past
  // the list.
  ASSERT_LT(highlight, level->item_count());
  // Each label is 8 cells of 8 pels, so item n starts at pel 64*n; the first 7 characters of its
  // label must show inverted.
  EXPECT_TRUE(on_after.inverted(64 * highlight, 0, labels.substr(8 * static_cast<std::size_t>(highlight), 7), 0, 13))
      << led_down << " is highlighted";
  // After the key the notice text must be gone from the screen.
  EXPECT_FALSE(on_after.shows("VELDRA is an evolving program. As such"));
}

INSTANTIATE_TEST_SUITE_P(
    MenuTree, NotInstalledItem,
    testing::Values(NotInstalledCase{"DRAW/FILL", ""}, NotInstalledCase{"DRAW/POINT", ""},
                    NotInstalledCase{"FILE/READ/MORE/MORE/FAX", "FILE/READ/MORE"},
                    NotInstalledCase{"FILE/MERGE/MORE/MORE/FAX", "FILE/MERGE/MORE"},
                    NotInstalledCase{"FILE/INFO/MORE/MORE/FAX", "FILE/INFO/MORE"},
                    NotInstalledCase{"FILE/SAVE/OTHERS/MORE/1.0", "FILE/SAVE/OTHERS"},
                    NotInstalledCase{"ENVIRN/CONFIG/SCREEN/STB/1020*600", "ENVIRN/CONFIG/SCREEN"}));

}  // namespace
}  // namespace veldra
