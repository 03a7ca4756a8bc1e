// The FILE menu typed from key scripts: READ through the browser, MERGE into
// a range, SAVE over an existing file, INFO, LIST, CHECK, the X-retry, disk
// errors and --open. Pages are compared with what the other programs' PBM
// sources of the fixtures say the pictures are.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../formats/picture_files.h"
#include "../support/fixtures.h"
#include "../support/settings_rig.h"
#include "formats/table/format_table.h"
#include "ui/fonts.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using test_support::Bitmap;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

// n copies of a key token.
std::string keys(const std::string& token, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += token + " ";
  return out;
}

void copy_fixture(const std::string& fixture, const fs::path& to) {
  test_support::write_bytes(to, test::read_fixture(fixture));
}

test::Pnm pbm_fixture(const std::string& name) { return test::parse_pnm(test::read_fixture(name)); }

// Pels of the first `lines` lines of the page dump that differ from what
// `lit` says; the first few are named in `where`.
int differing(const Bitmap& page, int lines, const std::function<bool(int x, int y)>& lit, std::string& where) {
  int wrong = 0;
  for (int y = 0; y < lines && y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.lit(x, y) != lit(x, y) && ++wrong <= 3) where += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  return wrong;
}

// A fixture picture's lit pels (white in its PBM) at (left, top) on an
// otherwise dark page.
std::function<bool(int, int)> picture_at(const test::Pnm& pbm, int left, int top) {
  return [&pbm, left, top](int x, int y) {
    const int px = x - left, py = y - top;
    if (px < 0 || py < 0 || px >= static_cast<int>(pbm.width) || py >= static_cast<int>(pbm.height)) return false;
    return !pbm.black(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
  };
}

Bitmap page_dump(const ScratchDir& dir) {
  const auto page = test_support::read_pbm(dir / "page.pbm");
  if (!page) throw std::runtime_error("no page dump");
  return *page;
}

// Reading the PCX fixture through the browser: FILE READ MORE PCB, Enter on
// the one file listed.
constexpr const char* kReadPcx = R"("FRMP" <Enter> )";

TEST(FileRead, ThroughTheBrowserPlacesThePictureAtTheTopLeft) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  const auto run = test_support::run_script(dir.path(), kReadPcx, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 400, picture_at(source, 0, 0), where), 0) << where;
}

TEST(FileRead, MergeIntoARangeChosenRightToLeftKeepsThePageAroundIt) {
  ScratchDir dir;
  copy_fixture("formats/macpaint/macbinary.mac", dir / "A.MAC");
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  // The MacPaint picture first; then MERGE with the first corner at the
  // lower right (192, 100) and the second at the upper left (128, 80): a
  // window of 8 bytes by 20 lines at byte 16, line 80.
  const std::string script = R"("FRMA" <Enter> "/" "FMMP" )" + keys("<Right>", 8) + keys("<Down>", 10) + "<Enter> " +
                             keys("<Left>", 8) + keys("<Up>", 10) + "<Enter> <Enter>";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;

  const test::Pnm pcx = pbm_fixture("formats/pcx/source.pbm");
  const test::Pnm mac = pbm_fixture("formats/macpaint/source.pbm");
  const auto merged = picture_at(pcx, 128, 80);
  const auto macpaint_source = picture_at(mac, 256, 336);
  auto expected = [&](int x, int y) {
    if (x >= 128 && x < 192 && y >= 80 && y < 100) return merged(x, y);
    if (x >= 256 && x < 320 && y >= 336 && y < 384) return macpaint_source(x, y);
    return x < 576 && y < 720;  // MacPaint's white paper
  };
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 800, expected, where), 0) << where;
}

TEST(FileRead, NameWithoutExtensionTriesPcxThenPcc) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "NAME.PCC");
  // The browser lists *.PC?; F10, clear the field, type the bare name.
  const auto run = test_support::run_script(dir.path(), R"("FRMP" <F10> <End> "NAME" <Enter>)",
                                            {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
}

TEST(FileRead, AWriteProtectedDriveStillReads) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  fs::permissions(dir / "PIC.PCX", fs::perms::owner_read | fs::perms::group_read);
  const auto run = test_support::run_script(
      dir.path(), kReadPcx, {"--ems", "0", "--drive", "C=" + dir.path().string() + ":ro", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
}

// ------------------------------------------------------------------ inside the program

ScreenReader screen_of(ProgramInside& program) {
  return ScreenReader(test_support::bitmap_of(program.machine->video.render()));
}

TEST(FileRead, ABodyThatEndsEarlyKeepsWhatWasPlacedWithoutAMessage) {
  ScratchDir dir;
  copy_fixture("formats/macpaint/truncated.mac", dir / "T.MAC");
  ProgramInside program(dir.path());
  bool checked = false;
  program.at("end", [&] {
    checked = true;
    const ScreenReader screen = screen_of(program);
    EXPECT_FALSE(screen.shows("Error reading"));
    EXPECT_TRUE(screen.shows("to return to menu"));  // VIEW mode
    auto& page = program.app->page();
    EXPECT_EQ(page.line(core::Cursor::Two, 0)[0], 0xFF);    // white paper from the first rows
    EXPECT_EQ(page.line(core::Cursor::Two, 719)[0], 0x00);  // rows never reached stay cleared
  });
  EXPECT_EQ(program.run(R"("FRMA" <Enter> <Snap end>)"), 3);
  EXPECT_TRUE(checked);
  EXPECT_EQ(program.sounds.count("blop"), 0);
}

TEST(FileRead, ARefusedHeaderShowsTheHeaderMessageThenViewMode) {
  ScratchDir dir;
  test_support::write_text(dir / "JUNK.PCX", std::string(300, 'j'));
  ProgramInside program(dir.path());
  program.at("message", [&] {
    const ScreenReader screen = screen_of(program);
    // The box at (8, 52): its first line one character height down, two cells in.
    EXPECT_EQ(screen.text_at(24, 52 + 14, "Error reading file header or unsupported file type"),
              "Error reading file header or unsupported file type");
  });
  program.at("after", [&] { EXPECT_TRUE(screen_of(program).shows("to return to menu")); });
  EXPECT_EQ(program.run(R"("FRMP" <Enter> <Snap message> <Space> <Snap after>)"), 3);
  EXPECT_EQ(program.checks_run, 2);
}

TEST(FileRead, InfoShowsTheSizeAndEndsInViewModeWithTheEmptyPage) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  ProgramInside program(dir.path());
  program.at("info", [&] {
    const ScreenReader screen = screen_of(program);
    const char* lines[] = {"File information:", "Height = 0048 lines", "Width = 0064 pixels",
                           "Press any key to continue"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen.text_at(96, 16 + 14 * (i + 1), lines[i]), lines[i]);
  });
  program.at("after", [&] {
    EXPECT_TRUE(screen_of(program).shows("to return to menu"));
    auto& page = program.app->page();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(page.line(core::Cursor::Two, static_cast<std::uint32_t>(y))[x], 0);
  });
  EXPECT_EQ(program.run(R"("FIMP" <Enter> <Snap info> <Space> <Snap after>)"), 3);
  EXPECT_EQ(program.checks_run, 2);
}

TEST(FileRead, MacPaintAsksAboutABadHeaderAndEnterLoadsIt) {
  ScratchDir dir;
  copy_fixture("formats/macpaint/resource_fork.mac", dir / "R.MAC");
  ProgramInside program(dir.path());
  program.at("question", [&] {
    const ScreenReader screen = screen_of(program);
    EXPECT_EQ(screen.text_at(48, 64 + 14, "This file has an invalid file header. Press Esc to"),
              "This file has an invalid file header. Press Esc to");
    EXPECT_EQ(screen.text_at(48, 64 + 28, "quit now, or press enter to attempt to load the file"),
              "quit now, or press enter to attempt to load the file");
    EXPECT_EQ(program.sounds.count("blop"), 1);
  });
  program.at("after", [&] {
    // Loaded as if its 128-byte header were a MacBinary one: white paper.
    EXPECT_EQ(program.app->page().line(core::Cursor::Two, 0)[0], 0xFF);
  });
  EXPECT_EQ(program.run(R"("FRMA" <Enter> <Snap question> <Enter> <Snap after>)"), 3);
  EXPECT_EQ(program.checks_run, 2);
}

TEST(FileRead, AColourReaderSetsThePlanesAndThePalette) {
  ScratchDir dir;
  copy_fixture("formats/gem/planes4.img", dir / "FOUR.IMG");
  auto record = test_support::default_record();
  record[836] = 4;  // PLANES 4
  test_support::write_bytes(dir / "CONFIG.VX", record);
  ProgramInside program(dir.path());
  program.at("read", [&] {
    EXPECT_EQ(program.app->screen().planes, 4);
    const auto& palette = program.app->file_driver().palette();
    const std::uint8_t greys[4] = {0x00, 0x07, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(palette[static_cast<std::size_t>(i)], greys[i % 4]) << i;
    EXPECT_EQ(palette[16], 0x00);  // the overscan register keeps its standard value
  });
  EXPECT_EQ(program.run(R"("FRMMG" <Enter> <Snap read>)"), 3);
  EXPECT_EQ(program.checks_run, 1);
}

TEST(FileRead, ADcxFileAsksForItsPage) {
  ScratchDir dir;
  copy_fixture("formats/pcx/magick_two.dcx", dir / "TWO.DCX");
  ProgramInside program(dir.path());
  program.options.dump_page = (dir / "page.pbm").string();
  program.at("prompt", [&] { EXPECT_TRUE(screen_of(program).shows("Enter Page: 1")); });
  // FILE READ MORE MORE OTHER DCX; the field holds "1": replace it with 2.
  EXPECT_EQ(program.run(R"("FRMMOD" <Enter> <Snap prompt> <Backspace> "2" <Enter>)"), 3);
  EXPECT_EQ(program.checks_run, 1);
  program.app->write_dumps();
  const test::Pnm source = pbm_fixture("formats/pcx/page2.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
}

TEST(FileCheck, ShowsItsVerdictAndLeavesTheMenuLevel) {
  ScratchDir dir;
  copy_fixture("formats/macpaint/macbinary.mac", dir / "SHIP.MAC");
  ProgramInside program(dir.path());
  program.at("verdict", [&] {
    const ScreenReader screen = screen_of(program);
    const std::string verdict = " Mac header found, name is:SHIP       ";
    EXPECT_EQ(screen.text_at(36, 32 + 14, verdict), verdict);
  });
  EXPECT_EQ(program.run(R"("FC" <Enter> <Snap verdict>)"), 3);
  EXPECT_EQ(program.checks_run, 1);
}

// ------------------------------------------------------------------ LIST

TEST(FileList, DelRemovesTheSelectedFileAfterEnter) {
  ScratchDir dir;
  for (const char* name : {"A.MAC", "B.MAC", "C.MAC"}) test_support::write_text(dir / name, name);
  // Del then Esc keeps the file; Down, Del, Enter deletes B.MAC.
  const auto run = test_support::run_script(dir.path(), R"("FL" <Down> <Del> <Esc> <Down> <Del> <Enter> <Esc>)",
                                            {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_TRUE(fs::exists(dir / "A.MAC"));
  EXPECT_FALSE(fs::exists(dir / "B.MAC"));
  EXPECT_TRUE(fs::exists(dir / "C.MAC"));
}

// ------------------------------------------------------------------ SAVE

// The PCX fixture read, then FILE SAVE OTHERS FONTASY with the range from
// (0, 0) to (64, 48), then Enter on the one *.RAW file listed.
std::string save_pcx_as_fontasy() {
  return std::string(kReadPcx) + R"("/" "FSOF" )" + keys("<Left>", 16) + keys("<Up>", 40) + "<Enter> " +
         keys("<Right>", 8) + keys("<Down>", 24) + "<Enter> <Enter> ";
}

// The FONTASY file of the 64 x 48 source as the format stores it: pels and
// lines, then the rows with a white pel a set bit.
std::vector<std::uint8_t> expected_fontasy() {
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::vector<std::uint8_t> bytes = {64, 0, 48, 0};
  for (std::uint8_t b : source.data) bytes.push_back(static_cast<std::uint8_t>(~b));
  return bytes;
}

const std::vector<std::uint8_t> kOldFile = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

TEST(FileSave, NoToTheOverwriteQuestionLeavesTheFileAlone) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  test_support::write_bytes(dir / "OUT.RAW", kOldFile);
  ProgramInside program(dir.path());
  program.at("question", [&] {
    EXPECT_TRUE(screen_of(program).shows("C:\\OUT.RAW already exists. Write over it? (y/n)"));
  });
  program.at("refused", [&] {
    const ScreenReader screen = screen_of(program);
    EXPECT_EQ(screen.text_at(24, 52 + 14, "Error opening file, Press any key to continue."),
              "Error opening file, Press any key to continue.");
    EXPECT_EQ(screen.text_at(24, 52 + 28, "Error file = C:\\OUT.RAW"), "Error file = C:\\OUT.RAW");
  });
  EXPECT_EQ(program.run(save_pcx_as_fontasy() + R"(<Snap question> "n" <Snap refused> <Space> <Esc>)"), 3);
  EXPECT_EQ(program.checks_run, 2);
  EXPECT_EQ(test_support::read_bytes(dir / "OUT.RAW"), kOldFile);
}

TEST(FileSave, YesWritesTheRangeAndItReadsBack) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  test_support::write_bytes(dir / "OUT.RAW", kOldFile);
  // Saved, then back up to the root menu and FILE READ MORE FONTASY.
  const std::string script = save_pcx_as_fontasy() + R"("y" <Esc> <Esc> <Esc> "FRMF" <Enter>)";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(test_support::read_bytes(dir / "OUT.RAW"), expected_fontasy());
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
}

TEST(FileSave, ASaveCutShortByAFullDiskLeavesTheOldFile) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  test_support::write_bytes(dir / "OUT.RAW", kOldFile);
  ProgramInside program(dir.path());
  program.options.drive_faults['C'].full_after = 100;
  program.at("critical", [&] {
    const ScreenReader screen = screen_of(program);
    const char* lines[] = {"An error has occurred while VELDRA was trying to",
                           "access a disk. Please correct the problem and", "   press   1  -  Cancel current task",
                           "   press   2  -  Retry the operation", "   press   3  -  Leave Veldra"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(screen.text_at(80, 64 + 14 * (i + 1), lines[i]), lines[i]);
  });
  // "1" cancels: the menu level is left and the menu waits for a key.
  EXPECT_EQ(program.run(save_pcx_as_fontasy() + R"("y" <Snap critical> "1")"), 3);
  EXPECT_EQ(program.checks_run, 1);
  EXPECT_EQ(test_support::read_bytes(dir / "OUT.RAW"), kOldFile);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path().filename() != "keys.txt";
  EXPECT_EQ(entries, 2) << "a temporary file was left behind";
  EXPECT_TRUE(program.machine->files.open_handles().empty());
}

TEST(FileSave, BsaveOfTheCgaLayoutReadsBackTheSamePicture) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  // FILE SAVE LOAD CGA: a new name typed in the filespec editor (no list).
  const std::string script = std::string(kReadPcx) + R"("/" "FSLC" )" + keys("<Left>", 16) + keys("<Up>", 40) +
                             "<Enter> " + keys("<Right>", 8) + keys("<Down>", 24) +
                             R"(<Enter> <End> "SCREEN.BAS" <Enter> <Esc> <Esc> <Esc> "FRBC" <Enter>)";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  ASSERT_TRUE(fs::exists(dir / "SCREEN.BAS"));
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 48, picture_at(source, 0, 0), where), 0) << where;
}

TEST(FileSave, VlzOfARangeReadsBackTheSamePicture) {
  ScratchDir dir;
  copy_fixture("formats/pcx/pillow_v2.pcx", dir / "PIC.PCX");
  // FILE SAVE VLZ with a new name, then FILE READ VLZ.
  const std::string script = std::string(kReadPcx) + R"("/" "FSV" )" + keys("<Left>", 16) + keys("<Up>", 40) +
                             "<Enter> " + keys("<Right>", 8) + keys("<Down>", 24) +
                             R"(<Enter> <End> "KEPT" <Enter> <Esc> <Esc> "FRV" <Enter>)";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  ASSERT_TRUE(fs::exists(dir / "KEPT.VLZ"));
  EXPECT_EQ(test_support::read_bytes(dir / "KEPT.VLZ").at(0), 'V');
  const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
}

// ------------------------------------------------------------------ the readers that draw

// The page's pels that are lit in the first `lines` lines.
std::vector<std::pair<int, int>> lit_pels(const Bitmap& page, int lines) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < lines && y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.lit(x, y)) out.emplace_back(x, y);
  return out;
}

TEST(FileReadDrawing, ATextFileIsTypedWithFontZeroFromTheTopLeft) {
  ScratchDir dir;
  test_support::write_text(dir / "NOTE.TXT", "VELDRA\r\nok\r\n");
  // Text files are listed as *.???, the key script too: the name is typed,
  // and Enter takes the one file the list then shows.
  const auto run = test_support::run_script(dir.path(), R"("FRT" <F10> <End> "NOTE.TXT" <Enter> <Enter>)",
                                            {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const ui::Fonts fonts;
  const int h = fonts.height(0);
  ASSERT_GT(h, 0);
  // Each carriage return moves down a text line; the line feed goes back to
  // the left edge.
  const std::string lines[] = {"VELDRA", "ok"};
  auto expected = [&](int x, int y) {
    const int row = y / h;
    if (row >= 2 || x / 8 >= static_cast<int>(lines[row].size())) return false;
    const std::uint8_t* glyph = fonts.glyph(0, static_cast<std::uint8_t>(lines[row][static_cast<std::size_t>(x / 8)]));
    return (glyph[y % h] & (0x80 >> (x % 8))) != 0;
  };
  const Bitmap page = page_dump(dir);
  EXPECT_FALSE(lit_pels(page, h).empty());
  std::string where;
  EXPECT_EQ(differing(page, 400, expected, where), 0) << where;
}

TEST(FileReadDrawing, ALotusPictureDrawsItsFrame) {
  ScratchDir dir;
  copy_fixture("formats/vectors/frame.pic", dir / "FRAME.PIC");
  const auto run = test_support::run_script(dir.path(), R"("FRLL" <Enter>)", {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  // The four sides of a rectangle: every lit pel lies on the border of the
  // box around them all, and the box is most of the page's width.
  const auto lit = lit_pels(page_dump(dir), 3000);
  ASSERT_FALSE(lit.empty());
  int left = lit[0].first, right = left, top = lit[0].second, bottom = top;
  for (const auto& [x, y] : lit) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_GT(right - left, 900);
  EXPECT_GT(bottom - top, 900);
  int inside = 0;
  for (const auto& [x, y] : lit) inside += x > left && x < right && y > top && y < bottom;
  EXPECT_EQ(inside, 0);
  // Each side is drawn whole (the corners may be left to the other side).
  EXPECT_GE(lit.size(), static_cast<std::size_t>(2 * (right - left) + 2 * (bottom - top) - 4));
}

TEST(FileReadDrawing, ASlideDrawsItsVectorsBottomUp) {
  ScratchDir dir;
  copy_fixture("formats/vectors/shapes.sld", dir / "SHAPES.SLD");
  const auto run = test_support::run_script(dir.path(), R"("FRLS" <Enter>)", {"--ems", "0", "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const Bitmap page = page_dump(dir);
  // The slide is 639 x 479: its y runs up from line 479. The vector from
  // (10, 20) to (100, 20) lies on line 459; the corner vector ends at (600, 440).
  for (int x = 11; x <= 100; ++x) EXPECT_TRUE(page.lit(x, 459)) << x;
  EXPECT_FALSE(page.lit(101, 459));
  EXPECT_TRUE(page.lit(600, 39));
  for (const auto& [x, y] : lit_pels(page, 3000)) EXPECT_TRUE(x < 640 && y < 480) << x << "," << y;
}

// A font file of glyph height 8 whose length field says `length`.
std::vector<std::uint8_t> font_file(std::uint16_t length) {
  std::vector<std::uint8_t> f = {'V', 'D', 'X', 0x00, 0x01, 0x20, static_cast<std::uint8_t>(length & 0xFF),
                                 static_cast<std::uint8_t>(length >> 8), 0, 0};
  f.push_back(8);
  for (std::size_t i = 1; i < length; ++i) f.push_back(static_cast<std::uint8_t>(i * 7));
  return f;
}

TEST(FileFonts, AFontFileLoadsIntoItsSlotAndTheFontCanBeChosen) {
  ScratchDir dir;
  test_support::write_bytes(dir / "F.VLZ", font_file(1 + 256 * 8));
  // Slot 3 starts empty: choosing it refuses with three blops until a font
  // is loaded there.
  const std::string script = R"("DTF3" <Esc> <Esc> <Esc> "FRF3" <Enter> "/" "DTF3")";
  const auto run = test_support::run_script(dir.path(), script, {"--ems", "0", "--sound-log", "sounds.log"});
  ASSERT_EQ(run.status, 3) << run.errors;
  int blops = 0;
  for (const auto& line : test_support::lines_of(test_support::read_text(dir / "sounds.log"))) blops += line == "blop";
  EXPECT_EQ(blops, 3) << "only the choice before the load is refused";

  ProgramInside program(dir.path());
  program.at("chosen", [&] { EXPECT_EQ(program.app->text().default_font(), 3); });
  EXPECT_EQ(program.run(R"("FRF3" <Enter> "/" "DTF3" <Snap chosen>)"), 3);
  EXPECT_EQ(program.checks_run, 1);
}

TEST(FileFonts, MoreFontDataThanASlotHoldsIsRefusedWithTheHeaderMessage) {
  ScratchDir dir;
  test_support::write_bytes(dir / "BIG.VLZ", font_file(3586));
  ProgramInside program(dir.path());
  program.at("message", [&] {
    EXPECT_TRUE(screen_of(program).shows("Error reading file header or unsupported file type"));
  });
  program.at("not chosen", [&] { EXPECT_NE(program.app->text().default_font(), 3); });
  EXPECT_EQ(program.run(R"("FRF3" <Enter> <Snap message> <Space> "/" "DTF3" <Snap not chosen>)"), 3);
  EXPECT_EQ(program.checks_run, 2);
}

// ------------------------------------------------------------------ --open

TEST(OpenOption, PlacesAPictureFileOrAPbmAsReadDoes) {
  for (const char* fixture : {"formats/pcx/pillow_v2.pcx", "formats/pcx/source.pbm"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    const fs::path file = dir / fs::path(fixture).filename();
    copy_fixture(fixture, file);
    const auto run = test_support::run_program(dir.path(), {"--ems", "0", "--open", file.string(), "--dump-page",
                                                            "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const test::Pnm source = pbm_fixture("formats/pcx/source.pbm");
    std::string where;
    EXPECT_EQ(differing(page_dump(dir), 100, picture_at(source, 0, 0), where), 0) << where;
  }
}

TEST(OpenOption, NeverFillsTheLastByteColumnOfThePage) {
  ScratchDir dir;
  // All white, wider than the 1024-pel page.
  std::vector<std::uint8_t> pbm = {'P', '4', ' ', '1', '1', '0', '4', ' ', '4', '\n'};
  pbm.insert(pbm.end(), 138 * 4, 0x00);
  test_support::write_bytes(dir / "WIDE.PBM", pbm);
  const auto run = test_support::run_program(
      dir.path(), {"--ems", "0", "--open", (dir / "WIDE.PBM").string(), "--dump-page", "page.pbm"});
  ASSERT_EQ(run.status, 3) << run.errors;
  std::string where;
  EXPECT_EQ(differing(page_dump(dir), 8, [](int x, int y) { return y < 4 && x < 1016; }, where), 0) << where;
}

}  // namespace
}  // namespace veldra
