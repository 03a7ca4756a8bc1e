// Walking the whole menu tree in the running program with the arrows,
// Enter and Esc: every menu, and every shared menu by each of its paths, is
// drawn with its label bar, highlight, marker and description; climbing
// back shows the level above with the item that led down highlighted.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "core/config_record.h"
#include "display/screen_descriptor.h"
#include "display/video_modes.h"
#include "platform/video.h"
#include "ui/fonts.h"
#include "ui/screen_text.h"

namespace veldra {
namespace {

using test_support::MenuTable;
using test_support::ScreenReader;
using test_support::TreeMenu;
using Ink = ScreenReader::Ink;

constexpr int kBarCells = 79;
constexpr int kMarkerLine = 13;  // single-bank screens
constexpr int kMarkerPels = 40;

// What the screen should show at one point of the walk.
struct Expected {
  std::string shot;  // screenshot file
  std::string path;  // the path walked, for messages
  const TreeMenu* menu = nullptr;
  int highlight = 0;
};

std::string padded(std::string text, std::size_t n) {
  text.resize(n, ' ');
  return text;
}

std::string label_list(const TreeMenu& menu) {
  std::string labels;
  for (std::size_t i = 0; i < menu.items.size(); ++i)
    labels += i + 1 < menu.items.size() ? padded(menu.items[i].label, 8) : menu.items[i].label;
  return labels;
}

// The walk: every submenu item is reached with Right, entered with Enter and
// left with Esc. A screenshot is taken on entering each menu by each path,
// and after climbing back into the root and out of shared menus.
class Walk {
 public:
  explicit Walk(const MenuTable& table) : m_table(table) {
    for (const auto& menu : table.menus())
      for (const auto& item : menu.items)
        if (item.is_menu()) ++m_parents[item.submenu()];
  }

  void menu(const std::string& table_path, const std::string& walked) {
    const TreeMenu* menu = m_table.menu(table_path);
    if (!menu) throw std::runtime_error("no menu " + table_path);
    snap(walked, menu, 0);
    // A shared menu reached again by another path is entered and left, but
    // its items were walked the first time.
    if (!m_walked.insert(menu).second) return;
    int highlight = 0;
    for (int i = 0; i < static_cast<int>(menu->items.size()); ++i) {
      const auto& item = menu->items[static_cast<std::size_t>(i)];
      if (!item.is_menu()) continue;
      for (; highlight < i; ++highlight) script += "<Right> ";
      script += "<Enter> ";
      this->menu(item.submenu(), MenuTable::join(walked, item.name()));
      script += "<Esc> ";
      // Climbing back is looked at in the root and out of shared menus
      // (which must return to the level they were entered from), to keep
      // the walk short.
      if (walked.empty() || shared(item.submenu())) snap(walked, menu, highlight);
    }
  }

  std::string script;
  std::vector<Expected> expected;

 private:
  void snap(const std::string& walked, const TreeMenu* menu, int highlight) {
    const std::string shot = "shot" + std::to_string(expected.size()) + ".pbm";
    script += "<Snap " + shot + ">\n";
    expected.push_back({shot, walked, menu, highlight});
  }

  bool shared(const std::string& menu) const { return m_parents.at(menu) > 1; }

  const MenuTable& m_table;
  std::set<const TreeMenu*> m_walked;
  std::map<std::string, int> m_parents;  // items that lead to each menu
};

// Checks the label bar, highlight, marker and description line.
void expect_menu_drawn(const ScreenReader& screen, const Expected& e) {
  SCOPED_TRACE("menu \"" + e.path + "\" with item " + std::to_string(e.highlight) + " highlighted (" + e.shot + ")");
  const std::string bar = padded(label_list(*e.menu), kBarCells);
  const int first = 8 * e.highlight, last = first + 7;  // the inverted cells
  // Glyph rows above the marker line.
  EXPECT_EQ(screen.text_at(0, 0, bar.substr(0, static_cast<std::size_t>(first)), 0, Ink::Normal, kMarkerLine),
            bar.substr(0, static_cast<std::size_t>(first)));
  EXPECT_TRUE(screen.inverted(8 * first, 0, bar.substr(static_cast<std::size_t>(first), 7), 0, kMarkerLine))
      << "highlight";
  EXPECT_EQ(screen.text_at(8 * last, 0, bar.substr(static_cast<std::size_t>(last)), 0, Ink::Normal, kMarkerLine),
            bar.substr(static_cast<std::size_t>(last)));

  // The marker: 40 lit pels under the highlighted item, the rest of its
  // line clear.
  const auto& bitmap = screen.bitmap();
  std::string marker, expected_marker;
  for (int x = 0; x < bitmap.width; ++x) {
    marker.push_back(bitmap.lit(x, kMarkerLine) ? '#' : '.');
    expected_marker.push_back(x >= 64 * e.highlight && x < 64 * e.highlight + kMarkerPels ? '#' : '.');
  }
  EXPECT_EQ(marker, expected_marker);

  const auto& item = e.menu->items[static_cast<std::size_t>(e.highlight)];
  EXPECT_EQ(screen.text_at(0, 16, padded(item.description, kBarCells)), padded(item.description, kBarCells));
}

TEST(MenuWalk, ArrowsEnterAndEscReachEveryMenu) {
  const MenuTable& table = MenuTable::get();
  Walk walk(table);
  walk.menu("", "");
  test_support::ScratchDir dir;
  // A monochrome EGA screen is the quickest to take pictures of.
  const auto run = test_support::run_script(dir.path(), walk.script, {"--ems", "0", "--adapter", "ega-mono"});
  ASSERT_EQ(run.status, 3) << run.errors;

  std::set<const TreeMenu*> reached;
  for (const Expected& e : walk.expected) {
    const auto shot = test_support::read_pbm(dir / e.shot);
    ASSERT_TRUE(shot) << e.shot;
    expect_menu_drawn(ScreenReader(*shot), e);
    reached.insert(e.menu);
    if (HasFailure()) break;  // one broken menu is enough to look at
  }
  EXPECT_EQ(reached.size(), table.menus().size());
}

// The label bar in the program's screenshot, pel for pel as the screen
// text routines draw it into a machine of the same kind.
TEST(MenuWalk, LabelBarIsTheLabelsDrawnByTheScreenText) {
  test_support::ScratchDir dir;
  const auto run = test_support::run_script(dir.path(), "<Right> <Right> <Snap bar.pbm>", {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const auto shot = test_support::read_pbm(dir / "bar.pbm");
  ASSERT_TRUE(shot);

  platform::VideoHardware video(platform::Adapter::Vga);
  display::ScreenDescriptor screen;
  core::ConfigRecord config;
  display::VideoModes modes(video, screen, config);
  ASSERT_TRUE(modes.enter(0x12));
  ui::Fonts fonts;
  ui::ScreenText text(video, screen, fonts, config);
  text.draw_field(label_list(*MenuTable::get().menu("")), kBarCells);
  text.x = 128;  // PRINT
  text.invert_cells(7);
  const test_support::Bitmap reference = test_support::bitmap_of(video.render());

  ASSERT_EQ(shot->width, reference.width);
  for (int y = 0; y < kMarkerLine; ++y)
    for (int column = 0; column < kBarCells; ++column)
      ASSERT_EQ(shot->byte(column, y), reference.byte(column, y)) << "line " << y << " byte " << column;
}

}  // namespace
}  // namespace veldra
