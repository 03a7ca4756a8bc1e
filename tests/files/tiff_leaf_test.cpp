// The TIFF leaf and --open with the files the own reader leaves to libtiff:
// the page dump against netpbm's tifftopnm (thresholded at 128 as the
// program does), and the page question of a file of several pages.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/fixtures.h"
#include "../support/settings_rig.h"
#include "../support/tiff_second_opinion.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

void copy_fixture(const std::string& fixture, const fs::path& to) {
  test_support::write_bytes(to, test::read_fixture(fixture));
}

test_support::Bitmap page_dump(const ScratchDir& dir) {
  const auto page = test_support::read_pbm(dir / "page.pbm");
  if (!page) throw std::runtime_error("no page dump");
  return *page;
}

// Pels of the page's top left (the picture and a margin of 16 pels and 4
// lines around it, dark on a page cleared by the read) that differ from
// the second opinion; the first few are named in `where`.
int differing(const test_support::Bitmap& page, const test::OtherPicture& picture, std::string& where) {
  int wrong = 0;
  for (int y = 0; y < picture.height + 4 && y < page.height; ++y)
    for (int x = 0; x < picture.width + 16 && x < page.width; ++x) {
      const bool want = x < picture.width && y < picture.height && picture.lit(x, y);
      if (page.lit(x, y) != want && ++wrong <= 3) where += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
  return wrong;
}

// FILE READ MORE MORE TIFF, Enter on the one file the browser lists.
constexpr const char* kReadTiff = R"("FRMMT" <Enter> )";

TEST(TiffLeaf, ReadShowsFilesOnlyLibtiffReads) {
  // Group 4 of two programs; grey, which the own reader once took for
  // one-bit noise; a one-bit palette of red and white, once shown inverted.
  for (const char* file : {"tiffcp_g4_page.tif", "im_group4.tif", "tiffcp_lzw_grey.tif", "im_palette1.tif"}) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    copy_fixture(std::string("formats/tiff/") + file, dir / "PIC.TIF");
    const auto run = test_support::run_script(dir.path(), kReadTiff, {"--ems", "0", "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const auto theirs = test::tifftopnm_pages(std::string("formats/tiff/") + file);
    ASSERT_FALSE(theirs.empty());
    std::string where;
    EXPECT_EQ(differing(page_dump(dir), theirs[0], where), 0) << where;
  }
}

TEST(TiffLeaf, OpenShowsAGreyPicture) {
  for (const char* file : {"pil_grey8.tif", "pil_rgb.tif"}) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    const fs::path path = dir / "GREY.TIF";
    copy_fixture(std::string("formats/tiff/") + file, path);
    const auto run =
        test_support::run_program(dir.path(), {"--ems", "0", "--open", path.string(), "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const auto theirs = test::tifftopnm_pages(std::string("formats/tiff/") + file);
    ASSERT_FALSE(theirs.empty());
    std::string where;
    EXPECT_EQ(differing(page_dump(dir), theirs[0], where), 0) << where;
  }
}

TEST(TiffLeaf, AFileOfThreePagesAsksForItsPage) {
  const auto theirs = test::tifftopnm_pages("formats/tiff/tiffcp_three_pages.tif");
  ASSERT_EQ(theirs.size(), 3u);
  // Page 2 from libtiff, page 1 from the own reader: the question is the
  // same for both.
  for (int page : {2, 1}) {
    SCOPED_TRACE(page);
    ScratchDir dir;
    copy_fixture("formats/tiff/tiffcp_three_pages.tif", dir / "THREE.TIF");
    ProgramInside program(dir.path());
    program.options.dump_page = (dir / "page.pbm").string();
    program.at("prompt", [&] {
      const ScreenReader screen(test_support::bitmap_of(program.machine->video.render()));
      EXPECT_TRUE(screen.shows("Enter Page: 1"));
    });
    // The field holds "1": replace it with the page.
    const std::string script =
        std::string(kReadTiff) + R"(<Snap prompt> <Backspace> ")" + std::to_string(page) + R"(" <Enter>)";
    EXPECT_EQ(program.run(script), 3);
    EXPECT_EQ(program.checks_run, 1);
    program.app->write_dumps();
    std::string where;
    EXPECT_EQ(differing(page_dump(dir), theirs[static_cast<std::size_t>(page - 1)], where), 0) << where;
  }
}

TEST(TiffLeaf, EscAtThePageQuestionIsRefusedAsDcxIs) {
  ScratchDir dir;
  copy_fixture("formats/tiff/tiffcp_three_pages.tif", dir / "THREE.TIF");
  ProgramInside program(dir.path());
  program.at("refused", [&] {
    const ScreenReader screen(test_support::bitmap_of(program.machine->video.render()));
    EXPECT_TRUE(screen.shows("Error reading file header"));
  });
  EXPECT_EQ(program.run(std::string(kReadTiff) + "<Esc> <Snap refused>"), 3);
  EXPECT_EQ(program.checks_run, 1);
}

}  // namespace
}  // namespace veldra
