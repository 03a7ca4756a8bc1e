// FILE/SAVE/OTHERS/MORE and the PNG and NETPBM leaves of FILE/READ, typed
// from key scripts: a MacPaint picture opened, a line drawn, a range saved
// through each new leaf and read back through its READ leaf; every written
// file read again by another program; MacPaint's size limit; a full drive.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "../support/settings_rig.h"
#include "platform/host_images.h"
#include "platform/host_tiff.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using test_support::Bitmap;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

std::string keys(const std::string& token, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += token + " ";
  return out;
}

// The range every case saves: 160 x 100 pels around the picture, which the
// MacPaint fixture holds amid its white paper.
constexpr int kRangeLeft = 240, kRangeTop = 320, kRangeWidth = 160, kRangeHeight = 100;

// From VIEW mode, DRAW LINE across the picture (the paper around it is lit
// as the line is): from (248, 330) to (296, 380), the pointer starting at
// (128, 80) and stepping 8 pels across, 2 down. Then back to VIEW mode.
const std::string kDrawLine = R"("/" "DL" )" + keys("<Right>", 15) + keys("<Down>", 125) + "<Enter> " +
                              keys("<Right>", 6) + keys("<Down>", 25) + "<Enter> <Esc> <Esc> ";

// From VIEW mode: the root menu, the leaf's keys, and the range (the
// pointer stands at the line's end, (296, 380)).
std::string save_range(const std::string& leaf_keys) {
  return R"("/" ")" + leaf_keys + "\" " + keys("<Left>", 7) + keys("<Up>", 30) + "<Enter> " +
         keys("<Right>", kRangeWidth / 8) + keys("<Down>", kRangeHeight / 2) + "<Enter> ";
}

constexpr const char* kToRoot = R"(<F10> "/" )";

Bitmap page_dump(const ScratchDir& dir) {
  const auto page = test_support::read_pbm(dir / "page.pbm");
  if (!page) throw std::runtime_error("no page dump");
  return *page;
}

// The MacPaint fixture opened, with or without the line drawn, as a page.
Bitmap opened_page(bool with_line) {
  ScratchDir dir;
  test_support::write_bytes(dir / "PIC.MAC", test::read_fixture("formats/macpaint/bare.mac"));
  const auto run = test_support::run_script(dir.path(), with_line ? kDrawLine : "<Esc>",
                                            {"--ems", "0", "--open", (dir / "PIC.MAC").string(), "--dump-page",
                                             "page.pbm"});
  if (run.status != 3) throw std::runtime_error("the drawing run failed: " + run.errors);
  return page_dump(dir);
}

const Bitmap& drawn_page() {
  static const Bitmap page = opened_page(true);
  return page;
}

// Pels of the range on `a` that differ from `b` at (left, top).
int range_differences(const Bitmap& a, const Bitmap& b, int left, int top, std::string& where) {
  int wrong = 0;
  for (int y = 0; y < kRangeHeight; ++y)
    for (int x = 0; x < kRangeWidth; ++x)
      if (a.lit(kRangeLeft + x, kRangeTop + y) != b.lit(left + x, top + y) && ++wrong <= 3) where += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  return wrong;
}

TEST(SaveFormats, TheLineChangesTheRange) {
  std::string where;
  EXPECT_GT(range_differences(opened_page(false), drawn_page(), kRangeLeft, kRangeTop, where), 0);
}

// How the second opinion reads a file: a command printing a PNM, and
// whether a lit page dot is white in what it prints.
enum class LitIs { White, Black };

struct RoundTrip {
  const char* save_keys;  // below the root menu
  const char* file;       // the name the save writes
  const char* read_keys;  // below the root menu
  const char* opinion;    // FILE stands for the written file
  LitIs lit;
};

const char* const kPillowToPgm =
    "/usr/bin/python3 -c \"import sys; from PIL import Image; "
    "Image.open(sys.argv[1]).convert('L').save(sys.stdout.buffer, 'PPM')\" FILE";

const RoundTrip kRoundTrips[] = {
    {"FSOMA", "PIC.MAC", "FRMA", "macptopbm FILE", LitIs::White},
    {"FSOMB", "OUT.MAC", "FRMA", "macptopbm FILE", LitIs::White},
    {"FSOMZ", "OUT.PCX", "FRMP", "pcxtoppm FILE", LitIs::White},
    {"FSOMG", "OUT.IMG", "FRMMG", "gemtopnm FILE", LitIs::White},
    {"FSOMM", "OUT.MSP", "FRMMM", kPillowToPgm, LitIs::White},
    {"FSOMT", "OUT.TIF", "FRMMT", "tifftopnm FILE", LitIs::White},
    {"FSOMP", "OUT.PNG", "FRP", kPillowToPgm, LitIs::White},
    {"FSOMN", "OUT.PBM", "FRN", "pamtopnm FILE", LitIs::White},
};

// The first word of a command, checked to be there: a missing second
// opinion fails the test.
bool tool_present(const std::string& command) {
  const std::string tool = command.substr(0, command.find(' '));
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<platform::GreyImage> second_opinion(const RoundTrip& c, const fs::path& file, std::string& error) {
  std::string command = c.opinion;
  command.replace(command.find("FILE"), 4, "'" + file.string() + "'");
  const fs::path out = file.parent_path() / "opinion.pnm";
  command += " 2>/dev/null > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) {
    error = "failed: " + command;
    return std::nullopt;
  }
  return platform::decode_host_image(test_support::read_bytes(out), error);
}

TEST(SaveFormats, EveryLeafSavesTheRangeAndItsReadLeafGivesItBack) {
  const Bitmap& drawn = drawn_page();
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.save_keys);
    ScratchDir dir;
    ScratchDir elsewhere;
    // APPLE writes over the picture it opened; the others a new file next
    // to nothing else of their kind.
    const bool over = std::string(c.file) == "PIC.MAC";
    const fs::path opened = (over ? dir.path() : elsewhere.path()) / "PIC.MAC";
    test_support::write_bytes(opened, test::read_fixture("formats/macpaint/bare.mac"));
    const std::string name = over ? R"(<Enter> "y" )" : std::string(R"(<End> ")") + c.file + R"(" <Enter> )";
    const std::string script = kDrawLine + save_range(c.save_keys) + name + kToRoot + "\"" + c.read_keys + "\" <Enter> ";
    const auto run = test_support::run_script(
        dir.path(), script, {"--ems", "0", "--open", opened.string(), "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    ASSERT_TRUE(fs::exists(dir / c.file));
    // MacBinary's header names the file's type at byte 65; plain MacPaint
    // begins with its version.
    if (std::string(c.file).ends_with(".MAC")) {
      const auto bytes = test_support::read_bytes(dir / c.file);
      ASSERT_GE(bytes.size(), 69u);
      const bool macbinary = std::string(bytes.begin() + 65, bytes.begin() + 69) == "PNTG";
      EXPECT_EQ(macbinary, std::string(c.save_keys) == "FSOMB");
    }
    if (std::string(c.file) == "OUT.TIF") {
      const auto bytes = test_support::read_bytes(dir / c.file);
      const auto summary = platform::tiff_summary(bytes);
      ASSERT_TRUE(summary);
      EXPECT_EQ(summary->compression, "Group 4 fax");
      // Photometric interpretation (tag 262) 0: min-is-white, in the
      // directory libtiff wrote (little-endian, as on this host).
      ASSERT_GE(bytes.size(), 8u);
      EXPECT_EQ(bytes[0], 'I');
      const std::uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
      ASSERT_LE(std::size_t{ifd} + 2, bytes.size());
      const int entries = bytes[ifd] | bytes[ifd + 1] << 8;
      int photometric = -1;
      for (int i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + 12 * static_cast<std::size_t>(i);
        ASSERT_LE(at + 12, bytes.size());
        if ((bytes[at] | bytes[at + 1] << 8) == 262) photometric = bytes[at + 8] | bytes[at + 9] << 8;
      }
      EXPECT_EQ(photometric, 0);
    }
    std::string where;
    // READ places the picture at the page's top left.
    EXPECT_EQ(range_differences(drawn, page_dump(dir), 0, 0, where), 0) << where;

    ASSERT_TRUE(tool_present(c.opinion)) << "the second opinion is not installed: " << c.opinion;
    std::string error;
    const auto theirs = second_opinion(c, dir / c.file, error);
    ASSERT_TRUE(theirs) << error;
    ASSERT_GE(theirs->width, kRangeWidth);
    ASSERT_GE(theirs->height, kRangeHeight);
    int wrong = 0;
    for (int y = 0; y < kRangeHeight; ++y)
      for (int x = 0; x < kRangeWidth; ++x) {
        const bool white = theirs->grey[static_cast<std::size_t>(y) * theirs->width + x] >= 128;
        if (white != (drawn.lit(kRangeLeft + x, kRangeTop + y) == (c.lit == LitIs::White)) && ++wrong <= 3)
          ADD_FAILURE() << c.opinion << " differs at (" << x << "," << y << ")";
      }
    EXPECT_EQ(wrong, 0);
    // The formats of any size hold the range and nothing more.
    if (std::string(c.file).find(".MAC") == std::string::npos) {
      EXPECT_EQ(theirs->width, kRangeWidth);
      EXPECT_EQ(theirs->height, kRangeHeight);
    } else {
      // MacPaint's page, white past the range.
      ASSERT_EQ(theirs->width, 576);
      ASSERT_EQ(theirs->height, 720);
      int dark = 0;
      for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 576; ++x)
          dark += (x >= kRangeWidth || y >= kRangeHeight) && theirs->grey[static_cast<std::size_t>(y) * 576 + x] < 128;
      EXPECT_EQ(dark, 0);
    }
  }
}

ScreenReader screen_of(ProgramInside& program) {
  return ScreenReader(test_support::bitmap_of(program.machine->video.render()));
}

TEST(SaveFormats, MacPaintRefusesARangeLargerThanItHolds) {
  ScratchDir dir;
  test_support::write_bytes(dir / "PIC.MAC", test::read_fixture("formats/macpaint/bare.mac"));
  const auto before = test_support::read_bytes(dir / "PIC.MAC");
  ProgramInside program(dir.path());
  program.at("notice", [&] {
    const ScreenReader screen = screen_of(program);
    const char* lines[] = {"MacPaint holds 576 x 720 pels;", "the range is 1016 x 3839.", "PRESS ANY KEY TO CONTINUE"};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(screen.shows(lines[i])) << lines[i];
  });
  // F2: the whole page's range, then the notice; after a key the menu is
  // back and no name was asked.
  const std::string script = R"("FSOMA" <F2> <Snap notice> <Space> <Esc>)";
  EXPECT_EQ(program.run(script), 3);
  EXPECT_EQ(program.checks_run, 1);
  EXPECT_EQ(test_support::read_bytes(dir / "PIC.MAC"), before);
  EXPECT_EQ(program.sounds.count("blip"), 1);
}

TEST(SaveFormats, AFullDriveDuringAMacPaintSaveKeepsTheOldFile) {
  ScratchDir dir;
  test_support::write_bytes(dir / "PIC.MAC", test::read_fixture("formats/macpaint/bare.mac"));
  const auto before = test_support::read_bytes(dir / "PIC.MAC");
  ProgramInside program(dir.path());
  program.options.open_file = (dir / "PIC.MAC").string();
  program.options.drive_faults['C'].full_after = 300;
  program.at("critical", [&] {
    EXPECT_TRUE(screen_of(program).shows("An error has occurred while VELDRA was trying to"));
  });
  // "1" cancels the save.
  EXPECT_EQ(program.run(kDrawLine + save_range("FSOMA") + R"(<Enter> "y" <Snap critical> "1")"), 3);
  EXPECT_EQ(program.checks_run, 1);
  EXPECT_EQ(test_support::read_bytes(dir / "PIC.MAC"), before);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path().filename() != "keys.txt";
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";
  EXPECT_TRUE(program.machine->files.open_handles().empty());
}

// ------------------------------------------------------------------ READ, MERGE and INFO of PNG and PBM

struct HostRead {
  const char* file;
  const char* read_keys;
  const char* merge_keys;
  const char* info_keys;
};

const HostRead kHostReads[] = {
    {"G.PNG", "FRP", "FMP", "FIP"},
    {"G.PBM", "FRN", "FMN", "FIN"},
};

// 50 x 30 pels of grey levels either side of the middle: the PNG as they
// are, the PBM as the 50 % threshold makes them.
constexpr int kGreyWidth = 50, kGreyHeight = 30;

std::vector<std::uint8_t> host_file(const std::string& name) {
  platform::GreyImage grey;
  grey.width = kGreyWidth;
  grey.height = kGreyHeight;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kGreyHeight; ++y)
    for (int x = 0; x < kGreyWidth; ++x) {
      const auto level = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      grey.grey.push_back(level);
      rgb.insert(rgb.end(), {level, level, level});
    }
  if (name.ends_with(".PNG")) return platform::encode_rgb_png(rgb, kGreyWidth, kGreyHeight);
  const auto bits = platform::to_bits(grey, platform::Dither::Threshold);
  return platform::encode_bits_pbm(bits.data(), (kGreyWidth + 7) / 8, kGreyWidth, kGreyHeight);
}

TEST(HostReadLeaves, ReadAndMergePlaceThePictureAsOpenDoes) {
  for (const HostRead& c : kHostReads) {
    SCOPED_TRACE(c.file);
    ScratchDir opened, read, merged;
    for (const ScratchDir* dir : {&opened, &read, &merged}) test_support::write_bytes(*dir / c.file, host_file(c.file));
    auto run = test_support::run_script(opened.path(), "<Esc>",
                                        {"--ems", "0", "--open", (opened / c.file).string(), "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const Bitmap as_opened = page_dump(opened);
    int lit = 0;
    for (int y = 0; y < kGreyHeight; ++y)
      for (int x = 0; x < kGreyWidth; ++x) lit += as_opened.lit(x, y);
    ASSERT_GT(lit, 0);
    ASSERT_LT(lit, kGreyWidth * kGreyHeight);

    run = test_support::run_script(read.path(), std::string("\"") + c.read_keys + "\" <Enter>",
                                   {"--ems", "0", "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    EXPECT_EQ(page_dump(read).bytes, as_opened.bytes);

    // MERGE into the window of 8 bytes by 20 lines at (128, 80).
    run = test_support::run_script(merged.path(),
                                   std::string("\"") + c.merge_keys + "\" <Enter> " + keys("<Right>", 8) +
                                       keys("<Down>", 10) + "<Enter> " + keys("<Left>", 8) + keys("<Up>", 10) + "<Enter> <Enter>",
                                   {"--ems", "0", "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    const Bitmap page = page_dump(merged);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 128 && x < 128 + kGreyWidth && y >= 80 && y < 100;
        const bool window = x >= 128 && x < 192 && y >= 80 && y < 100;
        if (window && !inside) continue;  // the picture's last byte and what lies past it
        const bool expected = inside && as_opened.lit(x - 128, y - 80);
        if (page.lit(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "(" << x << "," << y << ")";
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(HostReadLeaves, InfoShowsTheSizeAsOpenMeasuresIt) {
  for (const HostRead& c : kHostReads) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    test_support::write_bytes(dir / c.file, host_file(c.file));
    ProgramInside program(dir.path());
    program.at("info", [&] {
      const ScreenReader screen = screen_of(program);
      // The width is 8 x the bytes of a line, as for every format.
      for (const char* line : {"File information:", "Height = 0030 lines", "Width = 0056 pixels"})
        EXPECT_TRUE(screen.shows(line)) << line;
    });
    EXPECT_EQ(program.run(std::string("\"") + c.info_keys + "\" <Enter> <Snap info> <Space>"), 3);
    EXPECT_EQ(program.checks_run, 1);
  }
}

TEST(HostReadLeaves, TheOtherHostFormatIsRefusedAsAWrongHeader) {
  ScratchDir dir;
  // A PBM named as a PNG, read through the PNG leaf.
  test_support::write_bytes(dir / "G.PNG", host_file("G.PBM"));
  ProgramInside program(dir.path());
  program.at("message", [&] {
    EXPECT_TRUE(screen_of(program).shows("Error reading file header or unsupported file type"));
  });
  EXPECT_EQ(program.run(R"("FRP" <Enter> <Snap message> <Space>)"), 3);
  EXPECT_EQ(program.checks_run, 1);
}

}  // namespace
}  // namespace veldra
