// SCAN from the menu in the program as people run it: a key script picks
// the range and the start location with the pointer, sets the resolution,
// scans and shows the instructions.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../support/fixtures.h"
#include "../support/settings_rig.h"

namespace veldra {
namespace {

using test_support::ScratchDir;

// A PBM as true where the dot is white (PBM 0).
struct Dots {
  // Dots are stored row by row, so dot (x, y) sits at index y * width + x.
  int width = 0, height = 0;
  std::vector<bool> white;
  bool at(int x, int y) const {
    // Anything outside the picture reads as white, so comparisons may run past the paper's edge.
    if (x < 0 || y < 0 || x >= width || y >= height) return true;
    return white[static_cast<std::size_t>(y) * width + x];
  }
};
// Reads the P4 header, skips the one byte after the height, and unpacks each row of (width + 7) /
// 8 bytes most significant bit first. A set bit is black, so white is stored as the cleared bit.
// For width 10 a row is 2 bytes, and x = 9 is bit 6 of the second byte.
bool read_dots(const std::vector<std::uint8_t>& bytes, Dots& d) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string magic;
  in >> magic >> d.width >> d.height;
  in.get();
  if (magic != "P4" || !in) return false;
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  const int row = (d.width + 7) / 8;
  // Refuses a raster shorter than the header promises, so the unpacking below stays inside bytes.
  if (bytes.size() < start + static_cast<std::size_t>(row) * d.height) return false;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      d.white.push_back(!((bytes[start + static_cast<std::size_t>(y * row + x / 8)] >> (7 - x % 8)) & 1));
  return true;
}

TEST(ScanFromTheMenu, RangeLocateResolutionScanAndInstructions) {
  ScratchDir dir;
  const std::string script = R"(
    "SI"                                         # SCAN, IX-12
    "R" <Enter> <Right*3> <Down*3> <Enter>       # RANGE from (128, 80) to (168, 90)
    "L" <Home> <Right> <Right> <Right>
        <Down> <Down> <Down> <Down> <Down> <Enter> # LOCATE at (24, 10): column 3, line 10
    "DR3" <Space>                                # DEFAULT, RESOL, 300DPI and its notice
    <Esc> "S" <Space>                            # SCAN, past the prepare box
    "II" <Space>                                 # IX-12 again, INSTRUCT
  )";
  const auto run = test_support::run_script(
      dir.path(), script,
      {"--ems", "0", "--scanner", test::fixture_path("scan/paper.pbm").string(), "--dump-page", "page.pbm",
       "--sound-log", "sounds.txt"});
  ASSERT_EQ(run.status, 3) << run.errors;

  Dots paper, page;
  ASSERT_TRUE(read_dots(test::read_fixture("scan/paper.pbm"), paper));
  ASSERT_TRUE(read_dots(test_support::read_bytes(dir / "page.pbm"), page));
  int differences = 0;
  // The window reaches beyond the range on every side, so a dot written outside it is counted too.
  // Outside the range page.at must be false; inside, page dot (130, 85) must match paper dot (26,
  // 15).
  for (int y = 60; y < 110; ++y)
    for (int x = 64; x < 256; ++x) {
      const bool in_range = y >= 80 && y < 90 && x >= 128 && x < 168;
      const bool expected = in_range && paper.at(24 + x - 128, 10 + y - 80);
      differences += page.at(x, y) != expected;
    }
  EXPECT_EQ(differences, 0);
  // The whole log is compared, so it must hold exactly four blips and no other sound.
  EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), "blip\nblip\nblip\nblip\n");
}

TEST(ScanFromTheMenu, DeviceFaultIsAnOptionWithNames) {
  ScratchDir dir;
  // An unknown fault name is refused with status 2.
  EXPECT_EQ(test_support::run_program(dir.path(), {"--device-fault", "melted", "QY"}).status, 2);
  const auto help = test_support::run_program(dir.path(), {"--help"});
  EXPECT_NE(help.output.find("--device-fault"), std::string::npos);
  test_support::write_text(dir / "notes.txt", "not a picture");
  // A file that is not a PBM is refused when given as the paper, and the error names the option.
  const auto bad_paper = test_support::run_program(dir.path(), {"--scanner", (dir / "notes.txt").string(), "QY"});
  EXPECT_EQ(bad_paper.status, 2);
  EXPECT_NE(bad_paper.errors.find("--scanner"), std::string::npos);
}

}  // namespace
}  // namespace veldra
