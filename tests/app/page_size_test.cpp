// The page size leaves under ENVIRN/CONFIG/VIRT in the running program:
// the page width, the expanded memory added to the page, and the memory
// display.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "core/page_store.h"

namespace veldra {
namespace {

using test_support::MenuTable;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

// With 476 KB of conventional memory the display shows Real Memory 320k, that is 10 × 32 KB. At
// 128 bytes a line that is 10 × 32768 / 128 = 2560 lines.
constexpr int kTenBlocksKb = 476;  // what the program keeps for itself, and ten 32 KB page blocks
// Placed between two menu paths in one script, so that the next keys_to path starts from the root
// menu.
constexpr const char* kToRoot = "<F10> \"/\" ";
// Word positions in the program's configuration, read with config().word() to see the EMS size and
// page width that are kept.
constexpr std::size_t kExpandedKb = 823, kPageWidth = 91;

// Builds the keystrokes that reach one leaf under ENVIRN/CONFIG/VIRT, from the shared menu table.
std::string keys(const std::string& leaf) { return MenuTable::get().keys_to("ENVIRN/CONFIG/VIRT/" + leaf); }

// Builds the six lines the memory display should hold. field right-aligns a number in a given
// width, so field(0, 4) is "   0". A number wider than the field gets no padding and is not cut.
std::vector<std::string> memory_display(int real_kb, int ems_kb, int width_pels, int length, int free_kb) {
  auto field = [](int value, std::size_t digits) {
    std::string text = std::to_string(value);
    return std::string(digits > text.size() ? digits - text.size() : 0, ' ') + text;
  };
  return {"          Memory Allocation",
          "STACK=8k, I-O Buffer=32k, LZW hash=20k",
          "  Real Memory=" + field(real_kb, 3) + "k, EMS Memory=" + field(ems_kb, 4) + "k",
          "  Page Width=" + std::to_string(width_pels) + ", Page Length=" + field(length, 4),
          "       Free EMS Memory=" + field(free_kb, 4) + "k",
          "     PRESS ANY KEY TO CONTINUE"};
}

// Reads the display text straight from the program, apart from any screen snapshot, split into
// lines.
std::vector<std::string> display_of(ProgramInside& program) {
  return test_support::lines_of(program.app->memory_settings().memory_display_text());
}

// The screen at a point of the script, kept for looking at afterwards.
struct Screens {
  explicit Screens(ProgramInside& program) : m_program(program) {}
  // Registers a callback for the "<Snap name>" point of the script that renders the video and
  // keeps it under that name. std::map::emplace keeps the first shot if a name is reached twice.
  void at(const std::string& name) {
    m_program.at(name, [this, name] {
      shots.emplace(name, ScreenReader(test_support::bitmap_of(m_program.machine->video.render())));
    });
  }
  // at() throws if the snap point was never reached, so tests check has() first where that
  // matters.
  const ScreenReader& operator[](const std::string& name) const { return shots.at(name); }
  bool has(const std::string& name) const { return shots.count(name) != 0; }
  std::map<std::string, ScreenReader> shots;

 private:
  ProgramInside& m_program;
};

// Copies one whole line of the page, width() bytes, through cursor One.
std::vector<std::uint8_t> page_line(ProgramInside& program, std::uint32_t line) {
  core::PageStore& page = program.app->page();
  const std::uint8_t* bytes = page.line(core::Cursor::One, line);
  return {bytes, bytes + page.width()};
}


// The 4096 bytes of the page from `line` on.
std::vector<std::uint8_t> page_bytes(ProgramInside& program, std::uint32_t line, std::size_t count) {
  // Takes whole lines from `line` on until `count` bytes are gathered, then trims the excess. 4096
  // bytes are 32 lines at 128 bytes a line, or 4 lines at 1024.
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = line; out.size() < count; ++y) {
    const auto bytes = page_line(program, y);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.resize(count);
  return out;
}

// True when every byte of lines [first, end) is zero, and also for an empty range.
bool lines_clear(ProgramInside& program, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t y = first; y < end; ++y)
    for (std::uint8_t b : page_line(program, y))
      if (b != 0) return false;
  return true;
}

TEST(PageSizeLeaves, MemoryDisplayWithTenBlocksAndNoExpandedMemory) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  Screens screens(program);
  screens.at("display");
  // Every script is expected to end with run() returning 3.
  ASSERT_EQ(program.run(keys("DISPLAY") + "<Snap display> <Enter>"), 3);
  const auto expected = memory_display(320, 0, 1024, 2560, 0);
  EXPECT_EQ(display_of(program), expected);
  ASSERT_TRUE(screens.has("display"));
  for (const std::string& line : expected) EXPECT_TRUE(screens["display"].shows(line)) << line;
  // Exactly one sound, a blip, is heard once the display is left.
  EXPECT_EQ(program.sounds.names, std::vector<std::string>{"blip"}) << "a blip after the key";
}

// 512 KB of EMS is 16 blocks of 32 KB. At 128 bytes a line each block adds 256 lines, so start-up
// gives 2560 + 4096 lines. Releasing frees all 512 KB, and asking for 128 KB takes 4 blocks, which
// is 1024 lines, leaving 384 KB free.
TEST(PageSizeLeaves, ExpandedMemoryLengthensThePage) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 512;
  Screens screens(program);
  screens.at("allocated");
  std::vector<std::string> at_start, released;
  program.at("start", [&] { at_start = display_of(program); });
  program.at("released", [&] { released = display_of(program); });
  ASSERT_EQ(program.run("<Snap start> " + keys("EMS/UNALLOC") + "<Enter> <Snap released> " + kToRoot +
                        keys("EMS/128") + "<Snap allocated> <Enter>"),
            3);
  // Start-up takes all of it.
  EXPECT_EQ(at_start, memory_display(320, 512, 1024, 2560 + 4096, 0));
  EXPECT_EQ(released, memory_display(320, 0, 1024, 2560, 512));
  // 128 KB are four blocks of 256 lines of 128 bytes.
  EXPECT_EQ(display_of(program), memory_display(320, 128, 1024, 2560 + 1024, 384));
  EXPECT_EQ(program.app->config().word(kExpandedKb), 128);
  EXPECT_TRUE(screens["allocated"].shows("       EMS memory allocated"));
  EXPECT_TRUE(screens["allocated"].shows("     TO: EMS allocation set to 128k "));
}

// 13 × 16 = 208 KB of EMS. ALL takes whole groups of four 16 KB pages (64 KB), so it takes three
// groups: 192 KB, or 6 blocks of 256 lines, with 16 KB left free.
TEST(PageSizeLeaves, AllTakesWholeGroupsOfFourPages) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 13 * 16;  // thirteen 16 KB pages
  Screens screens(program);
  screens.at("all");
  ASSERT_EQ(program.run(keys("EMS/UNALLOC") + "<Enter> " + kToRoot + keys("EMS/ALL") + "<Snap all> <Enter>"), 3);
  EXPECT_EQ(display_of(program), memory_display(320, 192, 1024, 2560 + 6 * 256, 16));
  EXPECT_EQ(program.app->config().word(kExpandedKb), 192);
  EXPECT_TRUE(screens["all"].shows("     TO: EMS allocation set to ALL  "));
}

// Asking for 256 KB while 512 KB are held shows a silent notice. The page, the display and the
// kept size all stay at 512.
TEST(PageSizeLeaves, SecondSizeWithoutReleasingChangesNothing) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 512;
  Screens screens(program);
  screens.at("notice");
  screens.at("after");
  ASSERT_EQ(program.run(keys("EMS/256") + "<Snap notice> <Enter> <Snap after>"), 3);
  for (const char* line : {"EMS memory cannot be changed", "   after it is allocated.", "First Deallocate EMS Memory.",
                           " PRESS ANY KEY TO CONTINUE"})
    EXPECT_TRUE(screens["notice"].shows(line)) << line;
  EXPECT_EQ(display_of(program), memory_display(320, 512, 1024, 2560 + 4096, 0));
  EXPECT_EQ(program.app->config().word(kExpandedKb), 512);
  EXPECT_TRUE(program.sounds.names.empty()) << "the notice is silent";
  // The notice leaves the EMS menu: VIRT with EMS highlighted.
  EXPECT_TRUE(screens["after"].inverted(4 * 64, 0, "EMS    ", 0, 13));
}

// Releasing a second time with nothing held still reports a size of 0, and free EMS stays at 512.
TEST(PageSizeLeaves, ReleasingWhenNothingIsHeldStillSaysSo) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 512;
  Screens screens(program);
  screens.at("second");
  ASSERT_EQ(program.run(keys("EMS/UNALLOC") + "<Enter> " + kToRoot + keys("EMS/UNALLOC") + "<Snap second> <Enter>"), 3);
  EXPECT_TRUE(screens["second"].shows("     TO: EMS allocation set to 0"));
  EXPECT_EQ(display_of(program), memory_display(320, 0, 1024, 2560, 512));
  EXPECT_EQ(program.app->config().word(kExpandedKb), 0);
}

TEST(PageSizeLeaves, ReleasingMovesTheViewToTheTopOfThePage) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 512;
  program.at("scroll", [&] { program.app->view().set_origin(3000 * 128 + 24); });
  ASSERT_EQ(program.run("<Snap scroll> " + keys("EMS/UNALLOC") + "<Enter>"), 3);
  EXPECT_EQ(program.app->view().origin(), 24u) << "same column, first line";
}

// Only 128 KB exist, so a 256 KB request fails. The display shows 0 held and 128 KB free, while
// the configuration still records 256.
TEST(PageSizeLeaves, TooLittleFreeMemoryIsReportedAndTheSizeKept) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 128;
  Screens screens(program);
  screens.at("notice");
  ASSERT_EQ(program.run(keys("EMS/UNALLOC") + "<Enter> " + kToRoot + keys("EMS/256") + "<Snap notice> <Enter>"), 3);
  EXPECT_TRUE(screens["notice"].shows("Unable to allocate EMS pages"));
  EXPECT_EQ(display_of(program), memory_display(320, 0, 1024, 2560, 128));
  EXPECT_EQ(program.app->config().word(kExpandedKb), 256) << "the size asked for is kept";
}

// With no EMS at all, each of the four EMS leaves only shows the no-driver notice and leaves the
// kept size at 0.
TEST(PageSizeLeaves, WithoutADriverTheExpandedMemoryLeavesOnlySayIt) {
  for (const char* leaf : {"EMS/128", "EMS/ALL", "EMS/D-4M", "EMS/UNALLOC"}) {
    SCOPED_TRACE(leaf);
    ScratchDir dir;
    ProgramInside program(dir.path());
    program.options.conventional_kb = kTenBlocksKb;
    program.options.ems_kb = 0;
    Screens screens(program);
    screens.at("notice");
    ASSERT_EQ(program.run(keys(leaf) + "<Snap notice> <Enter>"), 3);
    EXPECT_TRUE(screens["notice"].shows("Memory cannot be allocated."));
    EXPECT_TRUE(screens["notice"].shows("No EMS working driver found."));
    EXPECT_EQ(display_of(program), memory_display(320, 0, 1024, 2560, 0));
    EXPECT_EQ(program.app->config().word(kExpandedKb), 0);
  }
}

// A width of 8192 pels is 1024 bytes a line, so the same 10 blocks give 2560 × 128 / 1024 = 320
// lines. The drawing and the scrolled origin set before the change must both be gone afterwards.
TEST(PageSizeLeaves, WidthChangeClearsThePageAndGoesToTheTopLeft) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  Screens screens(program);
  screens.at("notice");
  program.at("draw", [&] {
    core::PageStore& page = program.app->page();
    for (std::uint32_t y = 100; y < 400; ++y) std::fill_n(page.line(core::Cursor::One, y), 16, 0xAA);
    program.app->view().set_origin(500 * 128 + 20);
  });
  ASSERT_EQ(program.run("<Snap draw> " + keys("8192") + "<Snap notice> <Enter>"), 3);
  core::PageStore& page = program.app->page();
  EXPECT_EQ(page.width(), 1024);
  EXPECT_EQ(page.length(), 2560 / 8);
  EXPECT_EQ(program.app->view().origin(), 0u);
  EXPECT_TRUE(lines_clear(program, 0, 320 - 4)) << "the picture is cleared";
  EXPECT_EQ(page_bytes(program, 320 - 4, 4096), test_support::end_marker()) << "the marker is in the last four lines";
  EXPECT_EQ(program.app->config().word(kPageWidth), 1024);
  EXPECT_EQ(display_of(program), memory_display(320, 0, 8192, 320, 0));
  EXPECT_TRUE(screens["notice"].shows("VIRT. PAGE WIDTH SET, IMAGE CLEARED"));
  EXPECT_TRUE(screens["notice"].shows("     TO: Virtual page size 8192"));
}

// The length is always all blocks divided by the line width: (10 + 8) × 32768 / 256 = 2304 lines
// for the 2048 width.
TEST(PageSizeLeaves, EveryWidthDividesTheBlocksIntoLines) {
  const std::pair<const char*, std::uint16_t> widths[] = {{"2048", 256}, {"4096", 512}, {"8192", 1024}, {"1024", 128}};
  for (const auto& [leaf, bytes] : widths) {
    ScratchDir dir;
    ProgramInside program(dir.path());
    program.options.conventional_kb = kTenBlocksKb;
    program.options.ems_kb = 256;  // sixteen pages, eight blocks, taken at start-up
    ASSERT_EQ(program.run(keys(leaf) + "<Enter>"), 3);
    EXPECT_EQ(program.app->page().width(), bytes) << leaf;
    EXPECT_EQ(program.app->page().length(), (10 + 8) * 32768 / bytes) << leaf;
  }
}

TEST(PageSizeLeaves, ExpandedMemoryKeepsThePictureAndItsOldEndMarker) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  program.options.conventional_kb = kTenBlocksKb;
  program.options.ems_kb = 512;
  program.at("draw", [&] {
    core::PageStore& page = program.app->page();
    ASSERT_EQ(page.length(), 2560);
    for (std::uint32_t y = 10; y < 20; ++y) std::fill_n(page.line(core::Cursor::One, y), 128, 0x3C);
  });
  const MenuTable& table = MenuTable::get();
  ASSERT_EQ(program.run(keys("EMS/UNALLOC") + "<Enter> " + kToRoot + table.keys_to("ENVIRN/ERASE/YES") + kToRoot +
                        "<Snap draw> " + keys("EMS/128") + "<Enter>"),
            3);
  ASSERT_EQ(program.app->page().length(), 2560 + 1024);
  for (std::uint32_t y = 10; y < 20; ++y) EXPECT_EQ(page_line(program, y), std::vector<std::uint8_t>(128, 0x3C)) << y;
  EXPECT_TRUE(lines_clear(program, 20, 2560 - 32));
  EXPECT_EQ(page_bytes(program, 2560 - 32, 4096), test_support::end_marker()) << "the old marker stays mid-page";
  EXPECT_TRUE(lines_clear(program, 2560, 2560 + 1024)) << "the new lines are clear";
}

TEST(PageSizeLeaves, KeptSizesAreUsedAtTheNextStart) {
  ScratchDir dir;
  {
    ProgramInside program(dir.path());
    program.options.ems_kb = 1024;
    // Sets a 4096 width, releases EMS, takes 256 KB, then keeps the settings, which the next start
    // in this folder reads.
    ASSERT_EQ(program.run(keys("4096") + "<Enter> " + kToRoot + keys("EMS/UNALLOC") + "<Enter> " + kToRoot +
                          keys("EMS/256") + "<Enter> " + kToRoot + MenuTable::get().keys_to("ENVIRN/CONFIG/KEEP")),
              3);
  }
  ProgramInside again(dir.path());
  again.options.conventional_kb = kTenBlocksKb;
  again.options.ems_kb = 1024;
  ASSERT_EQ(again.run(""), 3);
  // The kept settings apply: 256 KB of the 1024 are taken, leaving 768 free. At 512 bytes a line,
  // 18 blocks give 18 × 32768 / 512 = 1152 lines.
  EXPECT_EQ(display_of(again), memory_display(320, 256, 4096, (10 + 8) * 32768 / 512, 768));
}

}  // namespace
}  // namespace veldra
