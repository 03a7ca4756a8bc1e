// A whole drawing session typed from a key script, checked against the
// picture worked out here from the rules of each tool.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "../support/settings_rig.h"
#include "ui/fonts.h"

namespace veldra {
namespace {

using test_support::ScratchDir;

struct Bitmap {
  int width = 0, height = 0;
  std::vector<bool> lit;
  bool at(int x, int y) const { return lit[static_cast<std::size_t>(y) * width + x]; }
  void set(int x, int y, bool on) { lit[static_cast<std::size_t>(y) * width + x] = on; }
};

// A page dump: a lit dot is PBM 0.
bool read_dump(const std::filesystem::path& file, Bitmap& out) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  in >> magic >> out.width >> out.height;
  in.get();
  if (magic != "P4" || out.width <= 0 || out.height <= 0) return false;
  const int row = (out.width + 7) / 8;
  std::vector<char> bytes(static_cast<std::size_t>(row) * out.height);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) return false;
  out.lit.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.set(x, y, !((bytes[static_cast<std::size_t>(y * row + x / 8)] >> (7 - x % 8)) & 1));
  return true;
}

TEST(DrawingSession, BoxWordAndFatBitsLandWhereTheRulesSay) {
  ScratchDir dir;
  const std::string script = R"(
    "DB"                       # DRAW, BOX
    <Enter>                    # first corner where the pointer starts: (128, 80)
    <Right> <Right> <Right> <Right> <Down> <Down> <Down> <Down> <Down>
    <Enter>                    # second corner (160, 90)
    <Esc> <Esc>                # up to VIEW mode
    <Alt-T> "Hi" <Esc>         # typed at the pointer, (160, 90)
    <Alt-Z> <Enter> <Right> <Enter> <Down> <Down> <Down> <Down> <Enter> <Esc>
  )";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  Bitmap page;
  ASSERT_TRUE(read_dump(dir / "page.pbm", page));

  Bitmap expected{page.width, page.height, std::vector<bool>(page.lit.size(), false)};
  // The box: four one-pel lines; each line leaves out its first point, so
  // the first corner stays clear.
  for (int x = 129; x <= 160; ++x) expected.set(x, 80, true), expected.set(x, 90, true);
  for (int y = 81; y <= 90; ++y) expected.set(128, y, true), expected.set(160, y, true);
  // "Hi" in the default font, white on black: each glyph row replaces the
  // eight pels of its cell.
  const ui::Fonts fonts;
  const char word[] = "Hi";
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t* glyph = fonts.glyph(0, static_cast<std::uint8_t>(word[i]));
    for (int row = 0; row < fonts.height(0); ++row)
      for (int bit = 0; bit < 8; ++bit) expected.set(160 + 8 * i + bit, 90 + row, (glyph[row] >> (7 - bit)) & 1);
  }
  // Fat bits: the pointer ended at (176, 90) after typing; each magnified
  // dot is 8 x 8 screen pels.
  expected.set(176 / 8, 90 / 8, true);
  expected.set(184 / 8, 90 / 8, true);
  expected.set(184 / 8, 98 / 8, true);

  int differences = 0;
  const int checked_lines = page.height - 32;  // the end-of-page marker lies below
  for (int y = 0; y < checked_lines; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y) != expected.at(x, y) && ++differences <= 10)
        ADD_FAILURE() << "dot (" << x << ", " << y << ") is " << page.at(x, y);
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace veldra
