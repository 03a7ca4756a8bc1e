// --open of a raw Group 3 fax file and an X bitmap: the page shows what
// netpbm's readers of the same files (g3topbm, xbmtopbm) show, at the top
// left, as far as the page reaches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../formats/picture_files.h"
#include "../support/fixtures.h"
#include "../support/settings_rig.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

TEST(OpenOption, ShowsRawFaxAndXbmFilesAsNetpbmReadsThem) {
  struct Case {
    const char* fixture;
    const char* tool;
  };
  const Case cases[] = {
      {"formats/fax/padded.g3", "g3topbm"},
      {"formats/fax/reversed.g3", "g3topbm -reversebits"},
      {"formats/xbm/netpbm_x11.xbm", "xbmtopbm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string program = std::string(c.tool).substr(0, std::string(c.tool).find(' '));
    ASSERT_TRUE(test::have_program(("/usr/bin/" + program).c_str())) << program << " (netpbm) is not installed";
    const auto theirs = test::run_other_program(c.tool, test::read_fixture(c.fixture), ".in");
    ASSERT_FALSE(theirs.empty()) << c.tool << " gave no picture";
    const test::Pnm pbm = test::parse_pnm(theirs);
    ScratchDir dir;
    const fs::path file = dir / fs::path(c.fixture).filename();
    test_support::write_bytes(file, test::read_fixture(c.fixture));
    const auto run =
        test_support::run_program(dir.path(), {"--ems", "0", "--open", file.string(), "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const auto page = test_support::read_pbm(dir / "page.pbm");
    ASSERT_TRUE(page);
    // The page never fills its last byte column.
    const int width = std::min(static_cast<int>(pbm.width), page->width - 8);
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(pbm.height); ++y)
      for (int x = 0; x < width; ++x)
        if (page->lit(x, y) == pbm.black(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))) ++wrong;
    EXPECT_EQ(wrong, 0);
    // Something black and something white, so that an empty page cannot pass.
    int black = 0;
    for (int y = 0; y < static_cast<int>(pbm.height); ++y)
      for (int x = 0; x < width; ++x) black += page->lit(x, y) ? 0 : 1;
    EXPECT_GT(black, 0);
    EXPECT_LT(black, width * static_cast<int>(pbm.height));
  }
}

}  // namespace
}  // namespace veldra
