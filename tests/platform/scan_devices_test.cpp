// The simulated scanner and JLASER board: how they read the paper, answer
// the driver calls, fail when told to, and print.

#include "platform/scan_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../support/fixtures.h"
#include "../support/settings_rig.h"

namespace veldra::platform {
namespace {

// A PBM fixture as white-paper truth: true where the paper is white (PBM 0).
struct Truth {
  int width = 0, height = 0;
  // One entry per paper dot, row after row, true for white; at() finds dot (x, y) at index y *
  // width + x.
  std::vector<bool> white;
  // Dots off the grid read as white, so callers may probe one dot past the right edge, or a
  // reduced grid's offsets beyond the last line, without checking bounds themselves.
  bool at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return true;  // off the paper: white
    return white[static_cast<std::size_t>(y) * width + x];
  }
};
// Parses a binary PBM. The text header gives the magic, width and height, and packed rows of
// (width + 7) / 8 bytes follow. The leftmost dot is in the high bit and 1 means black, so each bit
// is inverted to get white. For width 10 a row is 2 bytes, and dot 9 is bit 6 of the second byte.
Truth read_truth(const std::string& fixture) {
  const auto bytes = test::read_fixture(fixture);
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string magic;
  Truth t;
  in >> magic >> t.width >> t.height;
  // Skips the single whitespace byte that ends the header; without it the data would be read one
  // byte early.
  in.get();
  EXPECT_EQ(magic, "P4");
  // The stream was built byte for byte from the fixture, so its read position is also the byte
  // offset of the first row.
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  const int row = (t.width + 7) / 8;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      t.white.push_back(!((bytes[start + static_cast<std::size_t>(y * row + x / 8)] >> (7 - x % 8)) & 1));
  return t;
}

// Reads dot x of a packed row, high bit first. On a sheet a set bit is compared against white, so
// 1 means white, the opposite of PBM.
bool bit(const std::uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// A load failure is reported as a test failure with the loader's message, and the pointer is
// returned as it came.
std::shared_ptr<const Paper> paper(const std::string& fixture) {
  std::string error;
  auto p = Paper::load(test::fixture_path(fixture), error);
  EXPECT_TRUE(p) << error;
  return p;
}

// Each parameter byte is decoded and all four fields are checked against the table. The code is
// streamed with each check, so a failure names its case.
TEST(ScanCodes, FieldsOfTheParameterByte) {
  struct Case {
    std::uint8_t code;
    int reduction, dpi;
    ScanCodes::Mode mode;
    int level;
  };
  const Case cases[] = {
      {0x00, 1, 75, ScanCodes::Mode::Normal, 128},   {0x30, 1, 300, ScanCodes::Mode::Normal, 128},
      {0x61, 2, 200, ScanCodes::Mode::Normal, 90},   {0xA2, 4, 200, ScanCodes::Mode::Normal, 166},
      {0x04, 1, 75, ScanCodes::Mode::Or, 128},       {0x38, 1, 300, ScanCodes::Mode::Bayer, 128},
      {0x12, 1, 150, ScanCodes::Mode::Clustered, 128}, {0x92, 4, 150, ScanCodes::Mode::Clustered, 128},
      {0x32, 1, 300, ScanCodes::Mode::Normal, 166},  // fatting with 200 DPI reads as 300 DPI light
  };
  for (const Case& c : cases) {
    const ScanCodes s = decode_scan_codes(c.code);
    EXPECT_EQ(s.reduction, c.reduction) << int(c.code);
    EXPECT_EQ(s.dpi, c.dpi) << int(c.code);
    EXPECT_EQ(s.mode, c.mode) << int(c.code);
    EXPECT_EQ(s.level, c.level) << int(c.code);
  }
}

// With code 0x30 the sheet must have exactly the fixture's size and match it dot for dot.
TEST(Paper, At300DpiTheSheetIsThePaper) {
  const Truth truth = read_truth("scan/paper.pbm");
  const Paper::Sheet sheet = paper("scan/paper.pbm")->scan(0x30);
  ASSERT_EQ(sheet.dots, truth.width);
  ASSERT_EQ(sheet.lines, truth.height);
  int differences = 0;
  for (int y = 0; y < truth.height; ++y)
    for (int x = 0; x < truth.width; ++x) differences += bit(&sheet.bits[y * sheet.stride], x) != truth.at(x, y);
  EXPECT_EQ(differences, 0);
}

TEST(Paper, LowerResolutionsAndReductionsTakeTheNearestPaperDot) {
  const Truth truth = read_truth("scan/paper.pbm");
  const auto p = paper("scan/paper.pbm");
  struct Case {
    std::uint8_t code;
    int step_x, offset_x, step_y, offset_y;  // paper dot = step * k + offset
    int lines;
  };
  const Case cases[] = {
      {0x00, 4, 2, 4, 2, 40},    // 75 DPI: the middle of each 4 x 4
      {0x10, 2, 1, 2, 1, 80},    // 150 DPI
      {0x70, 2, 0, 1, 0, 160},   // 300 DPI, every second dot of a line
      {0x80, 16, 2, 4, 2, 40},   // 75 DPI, every fourth dot
  };
  for (const Case& c : cases) {
    const Paper::Sheet sheet = p->scan(c.code);
    EXPECT_EQ(sheet.lines, c.lines) << int(c.code);
    // The dot count is how many k keep step * k + offset inside the width. For a width of 10 with
    // step 4 and offset 2, dots 2 and 6 are taken, and (10 - 2 + 3) / 4 gives 2.
    EXPECT_EQ(sheet.dots, (truth.width - c.offset_x + c.step_x - 1) / c.step_x) << int(c.code);
    int differences = 0;
    for (int v = 0; v < sheet.lines; ++v)
      for (int k = 0; k < sheet.dots; ++k)
        differences += bit(&sheet.bits[v * sheet.stride], k) != truth.at(c.step_x * k + c.offset_x, c.step_y * v + c.offset_y);
    EXPECT_EQ(differences, 0) << int(c.code);
  }
}

// The ramp is scanned with three codes, and each sheet is compared with the PBM fixture paired
// with its code; only the widths are asserted equal.
TEST(Paper, DensitiesThresholdAsImageMagickDoes) {
  const auto ramp = paper("scan/ramp.png");
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x30, "scan/ramp_50.pbm"}, {0x31, "scan/ramp_35.pbm"}, {0x32, "scan/ramp_65.pbm"}};
  for (const auto& [code, fixture] : cases) {
    const Truth truth = read_truth(fixture);
    const Paper::Sheet sheet = ramp->scan(code);
    ASSERT_EQ(sheet.dots, truth.width);
    int differences = 0;
    for (int y = 0; y < truth.height; ++y)
      for (int x = 0; x < truth.width; ++x) differences += bit(&sheet.bits[y * sheet.stride], x) != truth.at(x, y);
    EXPECT_EQ(differences, 0) << fixture;
  }
}

// With code 0x34 a sheet dot is white only when the paper dot and the one to its right are both
// white. Since at() makes the dot past the right edge white, the last column copies the paper.
TEST(Paper, TwoValueOrMakesADotBlackWhenItsRightNeighbourIs) {
  const Truth truth = read_truth("scan/paper.pbm");
  const Paper::Sheet sheet = paper("scan/paper.pbm")->scan(0x34);
  int differences = 0;
  for (int y = 0; y < truth.height; ++y)
    for (int x = 0; x < truth.width; ++x)
      differences += bit(&sheet.bits[y * sheet.stride], x) != (truth.at(x, y) && truth.at(x + 1, y));
  EXPECT_EQ(differences, 0);
}

// A flat grey at level 128 is scanned with two codes at one sheet dot per paper dot. For each code
// the test counts the white dots, and the white dots whose right neighbour is also white.
TEST(Paper, DithersOnAFlatGrey) {
  GreyImage grey;
  grey.width = 16;
  grey.height = 16;
  grey.grey.assign(256, 128);
  grey.dpi = 150;  // the fatting code scans at 150 DPI: one dot a paper dot
  const Paper flat(grey);
  const Paper::Sheet bayer = flat.scan(0x18);
  const Paper::Sheet clustered = flat.scan(0x12);
  int bayer_white = 0, clustered_white = 0, bayer_pairs = 0, clustered_pairs = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool b = bit(&bayer.bits[y * bayer.stride], x), c = bit(&clustered.bits[y * clustered.stride], x);
      bayer_white += b;
      clustered_white += c;
      // The last column has no right neighbour inside the 16 dots, so pairs are counted only up to
      // x = 14.
      if (x < 15) {
        bayer_pairs += b && bit(&bayer.bits[y * bayer.stride], x + 1);
        clustered_pairs += c && bit(&clustered.bits[y * clustered.stride], x + 1);
      }
    }
  // Half the dots white either way; the ordered dither scatters them (a
  // checkerboard at half grey), the clustered dot keeps them together.
  EXPECT_EQ(bayer_white, 128);
  EXPECT_EQ(clustered_white, 128);
  // A row without side-by-side whites holds at most 8 of its 16 dots, so 128 whites and no pairs
  // means every row alternates white and black.
  EXPECT_EQ(bayer_pairs, 0);
  // More than 32 pairs is over two side-by-side whites per row on average.
  EXPECT_GT(clustered_pairs, 32);
}

// The tiny image scans to 24 by 36 dots, 12 per paper dot each way. The tall one, 7000 lines at 25
// DPI, would scale to 84000 sheet lines, so its sheet stops at kMaxSheetLines.
TEST(Paper, ALyingResolutionCannotMakeTheSheetHuge) {
  GreyImage tiny;
  tiny.width = 2;
  tiny.height = 3;
  tiny.grey.assign(6, 255);
  tiny.dpi = 0.01;  // believed as 25 DPI: each paper dot is 12 dots at 300 DPI
  const Paper::Sheet sheet = Paper(tiny).scan(0x30);
  EXPECT_EQ(sheet.dots, 24);
  EXPECT_EQ(sheet.lines, 36);
  GreyImage tall;
  tall.width = 1;
  tall.height = 7000;
  tall.grey.assign(7000, 0);
  tall.dpi = 25;
  const Paper::Sheet capped = Paper(tall).scan(0x30);
  EXPECT_EQ(capped.lines, Paper::kMaxSheetLines);
  // The bit buffer is cut with the lines: it holds exactly stride bytes for each line kept.
  EXPECT_EQ(capped.bits.size(), capped.stride * static_cast<std::size_t>(capped.lines));
}

// A driver built without paper reports a zero vector segment; one built with paper reports a
// nonzero one.
TEST(ScannerDriver, WithoutPaperTheVectorIsEmpty) {
  ScannerDriver none(nullptr);
  EXPECT_EQ(none.vector_segment(), 0);
  ScannerDriver some(paper("scan/paper.pbm"));
  EXPECT_NE(some.vector_segment(), 0);
}

// Builds the register set for one driver call. Registers not named keep the defaults of Registers,
// and buffer is where a read puts its bytes.
Registers regs(std::uint8_t ah, std::uint8_t al, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
               std::uint8_t* buffer = nullptr) {
  Registers r;
  r.ah = ah;
  r.al = al;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.buffer = buffer;
  return r;
}

TEST(ScannerDriver, ReadsLinesFromTheStartAndEndsWithMinusThree) {
  const Truth truth = read_truth("scan/paper.pbm");
  ScannerDriver driver(paper("scan/paper.pbm"));
  EXPECT_EQ(driver.call(regs(0, 0xFF)), 0);
  EXPECT_EQ(driver.call(regs(1, 0x30, 8 * 3, 8 * 20, 3)), 0);
  for (int i = 0; i < 150; ++i) driver.call(regs(3, 0));
  std::uint8_t line[20];
  int lines = 0;
  for (;;) {
    // AX is read as signed, so the end of the paper shows as -3 rather than 65533.
    const auto ax = static_cast<std::int16_t>(driver.call(regs(2, 1, 0, 0, 3, line)));
    if (ax == -3) break;
    ASSERT_EQ(ax, 20);
    for (int x = 0; x < 160; ++x) ASSERT_EQ(bit(line, x), truth.at(24 + x, 150 + lines)) << x;
    ++lines;
  }
  EXPECT_EQ(lines, 10);
  // calls() keeps every call made: 2 set-up calls, 150 skips, 10 lines and the read that returned
  // -3, 163 in all.
  EXPECT_EQ(driver.calls().size(), 2u + 150u + 11u);
}

// Each set-up fault makes the call it names answer with a negative AL; AL 0xFF goes only to the
// reset call, as in the sequence above.
TEST(ScannerDriver, FailsWhereItIsTold) {
  const auto p = paper("scan/paper.pbm");
  for (auto [fault, ah] : {std::pair{DeviceFault::ScannerReset, 0}, {DeviceFault::ScannerVersion, 0x0A},
                           {DeviceFault::ScannerParameters, 1}}) {
    ScannerDriver driver(p, {fault});
    const std::uint16_t ax = driver.call(regs(static_cast<std::uint8_t>(ah), ah == 0 ? 0xFF : 0, 0, 8, 3));
    EXPECT_LT(static_cast<std::int8_t>(ax & 0xFF), 0) << ah;
  }
  // The read fault is planned for the third read. With CX 8 each read returns one byte twice, and
  // then the third read returns -4.
  ScannerDriver driver(p, {DeviceFault::ReadOverheat, 3});
  driver.call(regs(0, 0xFF));
  driver.call(regs(1, 0x30, 0, 8, 3));
  std::uint8_t line[1];
  EXPECT_EQ(driver.call(regs(2, 1, 0, 0, 3, line)), 1);
  EXPECT_EQ(driver.call(regs(2, 1, 0, 0, 3, line)), 1);
  EXPECT_EQ(static_cast<std::int16_t>(driver.call(regs(2, 1, 0, 0, 3, line))), -4);
}

// A name alone sets the fault; a name with a colon and a number also sets the read it fires at. An
// empty text, an unknown name, a missing, zero or non-numeric number, and 1234567 are all refused.
TEST(DeviceFaults, NamesAndReadNumbers) {
  FaultPlan plan;
  EXPECT_TRUE(parse_device_fault("jam", plan));
  EXPECT_EQ(plan.fault, DeviceFault::PrinterJam);
  EXPECT_TRUE(parse_device_fault("time-out:12", plan));
  EXPECT_EQ(plan.fault, DeviceFault::ReadTimeOut);
  EXPECT_EQ(plan.at_read, 12);
  for (const char* bad : {"", "jammed", "jam:", "jam:0", "jam:x", "time-out:1234567"})
    EXPECT_FALSE(parse_device_fault(bad, plan)) << bad;
}

// Of 100 pages, allocating 10 and 20 leaves 70 free, and releasing the 20 brings it back to 90. A
// second save on one handle returns 0x8D, a second restore 0x8E and a second release 0x83.
// Restoring a's save puts a's logical page 3 back in physical page 0, even after b's page was
// mapped over it.
TEST(EmsDriver, HandlesSaveAndRestoreTheFrameOnce) {
  EmsDriver ems(100);
  std::uint16_t a = 0, b = 0;
  ASSERT_EQ(ems.allocate(10, a), 0);
  ASSERT_EQ(ems.allocate(20, b), 0);
  EXPECT_NE(a, b);
  std::uint16_t free = 0, total = 0;
  ems.free_pages(free, total);
  EXPECT_EQ(free, 70);
  ASSERT_EQ(ems.map(a, 3, 0), 0);
  EXPECT_EQ(ems.save_map(a), 0);
  EXPECT_EQ(ems.save_map(a), 0x8D);
  ASSERT_EQ(ems.map(b, 1, 0), 0);
  EXPECT_EQ(ems.physical_page(0), ems.logical_page(b, 1));
  EXPECT_EQ(ems.restore_map(a), 0);
  EXPECT_EQ(ems.physical_page(0), ems.logical_page(a, 3));
  EXPECT_EQ(ems.restore_map(a), 0x8E);
  EXPECT_EQ(ems.save_map(0), 0);  // the system's handle
  EXPECT_EQ(ems.release(b), 0);
  ems.free_pages(free, total);
  EXPECT_EQ(free, 90);
  EXPECT_EQ(ems.physical_page(0), ems.logical_page(a, 3));  // another handle's mapping stays
  EXPECT_EQ(ems.release(b), 0x83);
}

// The board with its memory set up as the program does it.
struct BoardSetUp {
  // Every board reads the same paper fixture, so lines and printed pages can be checked against
  // read_truth of that file.
  explicit BoardSetUp(const std::filesystem::path& folder, FaultPlan faults = {})
      : board(ems, paper("scan/paper.pbm"), folder, faults) {}
  Registers call(std::uint8_t ah, std::uint8_t al = 0, std::uint16_t bx = 0, std::uint16_t cx = 0,
                 std::uint16_t dx = 0) {
    return board.call(regs(ah, al, bx, cx, dx));
  }
  // AH 0x43 allocates pages + 1 pages and returns the handle in DX. AH 0x44 then maps logical
  // pages 1, 2 and 3 into physical pages 0, 2 and 3, and logical 0 into physical 1, where the
  // index must sit.
  std::uint16_t set_up(std::uint16_t pages) {
    const std::uint16_t handle = call(0x43, 0, static_cast<std::uint16_t>(pages + 1)).dx;
    for (auto [logical, physical] : {std::pair{1, 0}, {2, 2}, {3, 3}, {0, 1}})
      EXPECT_EQ(call(0x44, static_cast<std::uint8_t>(physical), static_cast<std::uint16_t>(logical), 0, handle).ah, 0);
    return handle;
  }
  // ems is declared before board, so it is built first and is ready when the board's constructor
  // receives it; swapping the two would hand the board an unbuilt driver.
  EmsDriver ems{200};
  JlaserBoard board;
};

// With 66 pages allocated, AH 0x3D with 62 line pages is refused while logical page 1 sits in
// physical page 1. It is accepted once logical page 0 is there, and refused again for 63.
TEST(JlaserBoard, TheIndexNeedsItsPageInPhysicalPageOne) {
  test_support::ScratchDir dir;
  BoardSetUp s(dir.path());
  const std::uint16_t handle = s.call(0x43, 0, 66).dx;
  s.call(0x44, 1, 1, 0, handle);  // logical 1 where the index should be
  EXPECT_NE(s.call(0x3D, 0, 62, 0, handle).ah, 0);
  s.call(0x44, 1, 0, 0, handle);
  EXPECT_EQ(s.call(0x3D, 0, 62, 0, handle).ah, 0);
  EXPECT_NE(s.call(0x3D, 0, 63, 0, handle).ah, 0);  // more line pages than allocated
}

// After the set-up, AH 0x3B takes code 0x30, BX 3 (24 dots in), CX 160 dots and DX 150 as the
// first line. For line n, the word at frame offset 0x4000 + 2n names a port. The two bytes at
// 0x6000 + 2n give the value written to that port and the line's 64-byte slot in the window at the
// port's segment.
TEST(JlaserBoard, LinesThroughTheIndexPortAndWindow) {
  test_support::ScratchDir dir;
  BoardSetUp s(dir.path());
  const std::uint16_t handle = s.set_up(65);
  ASSERT_EQ(s.call(0x3D, 0, 62, 0, handle).ah, 0);
  ASSERT_EQ(s.call(0x3B, 0x30, 3, 8 * 20, 150).ah, 0);
  ASSERT_EQ(s.call(0x3E).ah, 0);
  ASSERT_EQ(s.call(0x3C).ah, 0);
  const Truth truth = read_truth("scan/paper.pbm");
  for (int n : {0, 9, 10, 60}) {
    const std::uint8_t* a = s.board.memory(EmsDriver::kFrameSegment, static_cast<std::uint16_t>(0x4000 + 2 * n), 2);
    const std::uint8_t* v = s.board.memory(EmsDriver::kFrameSegment, static_cast<std::uint16_t>(0x6000 + 2 * n), 2);
    ASSERT_TRUE(a && v);
    // The port number is stored low byte first.
    const std::uint16_t port = static_cast<std::uint16_t>(a[0] | a[1] << 8);
    s.board.out_port(port, v[0]);
    const std::uint8_t* line = s.board.memory(port, static_cast<std::uint16_t>(64 * v[1]), 20);
    ASSERT_TRUE(line) << n;
    for (int x = 0; x < 160; ++x) ASSERT_EQ(bit(line, x), truth.at(24 + x, 150 + n)) << n << " " << x;
  }
}

// No set-up is run, so the board prints without any EMS memory. Each AH 0x3F writes the next
// numbered PNG of 2550 by 3300 dots at 300 DPI. In its top-left 400 by 200, the paper's dot (x, y)
// appears at (x, y) from x 144 and y 1 on; the rest is white.
TEST(JlaserBoard, PrintsNumberedPagesAndCopiesWithoutBoardMemory) {
  test_support::ScratchDir dir;
  BoardSetUp s(dir.path());
  EXPECT_EQ(s.call(0x3E).ah, 0);
  EXPECT_EQ(s.call(0x3C).ah, 0);
  EXPECT_EQ(s.call(0x3F).ah, 0);
  EXPECT_EQ(s.call(0x3F).ah, 0);
  ASSERT_EQ(s.board.printed().size(), 2u);
  EXPECT_EQ(s.board.printed()[0].filename(), "JLASER1.PNG");
  EXPECT_EQ(s.board.printed()[1].filename(), "JLASER2.PNG");
  std::string error;
  const auto bytes = test_support::read_bytes(s.board.printed()[0]);
  const auto page = decode_host_image(bytes, error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(page->width, 2550);
  EXPECT_EQ(page->height, 3300);
  EXPECT_NEAR(page->dpi, 300, 0.5);
  const Truth truth = read_truth("scan/paper.pbm");
  int differences = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool copied = x >= 144 && y >= 1;
      // A grey above 127 counts as white.
      const bool white = page->grey[static_cast<std::size_t>(y) * 2550 + x] > 127;
      differences += white != (copied ? truth.at(x, y) : true);
    }
  EXPECT_EQ(differences, 0);
}

// An existing jlaser1.png in lower case takes number 1, so the page becomes JLASER2.PNG and the
// other file keeps its contents.
TEST(JlaserBoard, APageTakesTheNextNumberWhateverTheCaseOfTheNamesTaken) {
  test_support::ScratchDir dir;
  test_support::write_text(dir / "jlaser1.png", "someone else's");
  BoardSetUp s(dir.path());
  EXPECT_EQ(s.call(0x3F).ah, 0);
  ASSERT_EQ(s.board.printed().size(), 1u);
  EXPECT_EQ(s.board.printed()[0].filename(), "JLASER2.PNG");
  EXPECT_EQ(test_support::read_text(dir / "jlaser1.png"), "someone else's");
}

// Each printer fault makes AH 0x3F answer with its own status and write no page, so the boards can
// share one folder.
TEST(JlaserBoard, PrinterFaultsReportTheirStatus) {
  test_support::ScratchDir dir;
  for (auto [fault, status] : {std::pair{DeviceFault::PrinterOutOfPaper, 0x90}, {DeviceFault::PrinterParity, 0x91},
                               {DeviceFault::PrinterCartridge, 0x92}, {DeviceFault::PrinterJam, 0x93},
                               {DeviceFault::PrinterBusy, 0x94}}) {
    BoardSetUp s(dir.path(), {fault});
    EXPECT_EQ(s.call(0x3F).ah, status);
    EXPECT_TRUE(s.board.printed().empty());
  }
}

}  // namespace
}  // namespace veldra::platform
