// Printing from the menus, typed from key scripts into the program run
// without a window: PRINT/FILE and a printer command receive the same
// stream, the one the print engine makes of the range on the page; Esc, a
// command that goes away and a full disk end the job in the print abort
// (five blops) with the program going on; CAPCard GO clips the device area
// and its page comes out as a PNG; PAGE under CAPCard goes to the printer;
// INIT sets up the serial line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "platform/host_images.h"
#include "print/print_engine.h"
#include "print/print_output.h"

namespace veldra {
namespace {

using test_support::Bitmap;
using test_support::ProgramRun;
using test_support::read_bytes;
using test_support::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

std::string times(const std::string& token, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += token + " ";
  return s;
}

// The rows of a range of the page dump.
class DumpRows final : public print::RowProvider {
 public:
  DumpRows(const Bitmap& page, int left, int top) : m_page(page), m_left(left), m_top(top) {}
  const std::uint8_t* row(std::uint32_t y) override {
    const auto line = static_cast<int>(m_top + y);
    if (line >= m_page.height) return nullptr;
    return &m_page.bytes[static_cast<std::size_t>(line) * m_page.row_bytes() + m_left];
  }

 private:
  const Bitmap& m_page;
  int m_left, m_top;
};

print::PrintSettings settings_for(print::PrinterModel model, std::uint8_t band) {
  print::PrintSettings s;
  s.model = model;
  s.band_height = band;
  return s;  // density 1, negative, one pass: the defaults of the record
}

// What the print engine makes of the range.
Bytes expected_stream(const Bitmap& page, const print::PrintSettings& s, int left, int top, int width, int height) {
  DumpRows rows(page, left, top);
  print::MemoryOutput out;
  EXPECT_EQ(print::print_range(s, rows, width, height, out), print::PrintStatus::Done);
  return out.bytes();
}

int count_lines(const std::string& log, const std::string& name) {
  int n = 0;
  for (const auto& line : test_support::lines_of(log)) n += line == name;
  return n;
}

// A configuration with the printer model (and its band height), the port
// and the page width given.
void write_config(const ScratchDir& dir, int model, int band, int port, int page_width = 128) {
  Bytes r = test_support::default_record();
  test_support::set_word(r, 86, static_cast<std::uint16_t>(model));
  r[79] = static_cast<std::uint8_t>(band);
  test_support::set_word(r, 80, static_cast<std::uint16_t>(port));
  test_support::set_word(r, 91, static_cast<std::uint16_t>(page_width));
  test_support::write_bytes(dir / "CONFIG.VX", r);
}

// A box on the page, then back to the root menu.
const std::string kBox = "\"DB\" <Enter> <Right> <Right> <Right> <Right> " + times("<Down>", 5) + " <Enter> <Esc> <Esc> \"/\" ";
// The range from (120, 76) to (184, 100): byte 15, line 76, 8 bytes by 24 lines.
const std::string kSmallRange = "<Ctrl-Home> " + times("<Right>", 15) + times("<Down>", 38) + "<Enter> " +
                                times("<Right>", 8) + times("<Down>", 12) + "<Enter> ";
// The whole page.
const std::string kWholePage = "<Ctrl-Home> <Enter> <Ctrl-End> <Enter> ";

struct ModelCase {
  int model;
  std::uint8_t band;
};

TEST(PrintMenu, APrinterCommandGetsTheSameBytesAsThePrintFile) {
  for (const ModelCase& m : {ModelCase{0, 8}, ModelCase{1, 1}, ModelCase{11, 24}}) {
    SCOPED_TRACE("model " + std::to_string(m.model));
    ScratchDir dir;
    write_config(dir, m.model, m.band, 0);
    const std::string menu_keys = "\"R\" " + kSmallRange + "\"G\" \"P\" <Esc> <Esc> <Esc> ";
    const ProgramRun to_file = test_support::run_script(
        dir.path(), kBox + "\"PF\" \"OUT.PRN\" <Enter> " + menu_keys, {"--ems", "0", "--dump-page", "page.pbm"});
    ASSERT_EQ(to_file.status, 3) << to_file.errors;
    const ProgramRun to_command =
        test_support::run_script(dir.path(), kBox + "\"PP\" " + menu_keys,
                                 {"--ems", "0", "--printer", "LPT1=|cat > '" + (dir / "piped.prn").string() + "'"});
    ASSERT_EQ(to_command.status, 3) << to_command.errors;

    const auto page = test_support::read_pbm(dir / "page.pbm");
    ASSERT_TRUE(page);
    Bytes expected = expected_stream(*page, settings_for(static_cast<print::PrinterModel>(m.model), m.band), 15, 76, 8, 24);
    expected.push_back(0x0C);  // PAGE after GO
    const Bytes file = read_bytes(dir / "OUT.PRN");
    EXPECT_EQ(file, expected);
    EXPECT_EQ(read_bytes(dir / "piped.prn"), file);
  }
}

TEST(PrintMenu, TheSerialPortsWriteTheirOwnFiles) {
  ScratchDir dir;
  write_config(dir, 0, 8, 4);  // COM2
  const ProgramRun run = test_support::run_script(dir.path(), "\"PP\" \"L\" \"S\" <Esc> <Esc> <Esc>", {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(read_bytes(dir / "COM2.PRN"), (Bytes{0x0D, 0x0A, 0x20}));
  EXPECT_FALSE(std::filesystem::exists(dir / "LPT1.PRN"));
}

TEST(PrintMenu, ACommandThatExitsEarlyEndsTheJobInThePrintAbort) {
  ScratchDir dir;
  const std::string script = "\"PP\" \"R\" " + kWholePage + "\"G\" <Esc> \"QY\"";
  const ProgramRun run = test_support::run_script(
      dir.path(), script, {"--ems", "0", "--sound-log", "sounds.log", "--printer", "LPT1=|head -c 10 > /dev/null"});
  EXPECT_EQ(run.status, 0) << "the program goes on and quits normally: " << run.errors;
  EXPECT_NE(run.output.find("Thank you for using VELDRA"), std::string::npos);
  EXPECT_EQ(count_lines(test_support::read_text(dir / "sounds.log"), "blop"), 5);
}

TEST(PrintMenu, EscDuringAPrintEndsItWithTheBytesSentSoFar) {
  struct Case {
    const char* name;
    const char* enter;  // keys that open the print menu
    const char* output;
  };
  for (const Case& c : {Case{"port", "\"PP\" ", "LPT1.PRN"}, Case{"print file", "\"PF\" \"OUT.PRN\" <Enter> ", "OUT.PRN"}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string script = std::string(c.enter) + "\"R\" " + kWholePage + "\"G\" <Busy 40> <Esc> <Esc> <Esc>";
    const ProgramRun run =
        test_support::run_script(dir.path(), script, {"--ems", "0", "--sound-log", "sounds.log", "--dump-page", "page.pbm"});
    ASSERT_EQ(run.status, 3) << run.errors;
    EXPECT_EQ(count_lines(test_support::read_text(dir / "sounds.log"), "blop"), 5);

    const auto page = test_support::read_pbm(dir / "page.pbm");
    ASSERT_TRUE(page);
    const Bytes sent = read_bytes(dir / c.output);
    ASSERT_GT(sent.size(), 9u);
    // Where Ctrl-End leaves the pointer decides the range's right edge; the
    // first band start tells the width (8W pels, low byte first).
    const int width = (sent[7] | (sent[8] << 8)) / 8;
    ASSERT_GE(width, 127);
    const Bytes whole = expected_stream(*page, settings_for(print::PrinterModel::Bj80, 8), 0, 0, width, page->height - 1);
    EXPECT_LT(sent.size(), whole.size() / 4) << "the job was cut short";
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), whole.begin())) << "what was sent is the start of the stream";
  }
}

// A full disk is a disk error: the critical-error notice asks, and Cancel
// ("1") gives up the job and drops the unfinished print file.
TEST(PrintMenu, AFullDiskWhilePrintingToAFileAsksAndCancelDropsTheFile) {
  ScratchDir dir;
  const std::string script =
      "\"PF\" \"OUT.PRN\" <Enter> \"R\" " + kWholePage + "\"G\" <Snap asked.png> \"1\" <Ctrl-Break> \"QY\"";
  const ProgramRun run = test_support::run_script(
      dir.path(), script, {"--ems", "0", "--sound-log", "sounds.log", "--drive", "C=" + dir.path().string() + ":full=20000"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(dir / "asked.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.PRN"));
}

TEST(PrintMenu, PageUnderCapcardAfterThePrintFileGoesToThePrinter) {
  ScratchDir dir;
  const ProgramRun run =
      test_support::run_script(dir.path(), "\"PF\" \"OUT.PRN\" <Enter> <Esc> \"CP\" <Esc> <Esc>", {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(read_bytes(dir / "OUT.PRN"), Bytes{});
  EXPECT_EQ(read_bytes(dir / "LPT1.PRN"), Bytes{0x0C});
}

TEST(PrintMenu, GoWithoutARangeShowsTheNoticeAndSendsNothing) {
  ScratchDir dir;
  const ProgramRun run = test_support::run_script(dir.path(), "\"PP\" \"G\" <Snap notice.png> <Enter> <Esc> <Esc>",
                                                  {"--ems", "0", "--sound-log", "sounds.log"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "LPT1.PRN"));
  EXPECT_EQ(count_lines(test_support::read_text(dir / "sounds.log"), "blip"), 1);
}

TEST(PrintMenu, CapcardGoPrintsTheClippedAreaBelowTheStartLocation) {
  ScratchDir dir;
  write_config(dir, 0, 8, 0, 512);
  // A box, then everything from (16, 4) to the page's end turned over: a
  // lit picture that reaches past 318 bytes and 3508 lines.
  const std::string negate = kBox + "\"IFN\" <Ctrl-Home> <Right> <Right> <Down> <Down> <Enter> <Ctrl-End> <Enter> <Esc> <Esc> ";
  const std::string capcard = "\"PC\" \"R\" " + kWholePage + "\"L\" <Ctrl-Home> <Right> <Right> <Right> <Down> <Down> <Enter> \"G\" <Esc> <Esc> <Esc>";
  const ProgramRun run = test_support::run_script(dir.path(), negate + capcard,
                                                  {"--dump-page", "page.pbm", "--sound-log", "sounds.log"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const auto page = test_support::read_pbm(dir / "page.pbm");
  ASSERT_TRUE(page);
  ASSERT_GT(page->height, 3600);
  ASSERT_TRUE(page->lit(2600, 100)) << "the picture reaches right of the clip";
  ASSERT_TRUE(page->lit(100, 3600)) << "the picture reaches below the clip";
  ASSERT_FALSE(page->lit(128, 85)) << "the box shows dark in the lit picture";

  std::string error;
  const auto png = platform::decode_host_image(read_bytes(dir / "CAPCARD1.PNG"), error);
  ASSERT_TRUE(png) << error;
  EXPECT_NEAR(png->dpi, 300.0, 0.1);
  const int start_column = 3, start_line = 4;  // the pointer at (24, 4)
  ASSERT_EQ(png->width, (start_column + 318) * 8);
  ASSERT_EQ(png->height, start_line + 1 + 3508);
  int differences = 0;
  for (int y = 0; y < png->height; ++y) {
    for (int x = 0; x < png->width; ++x) {
      bool expected = true;  // paper
      if (y > start_line && x >= 8 * start_column) expected = page->lit(x - 8 * start_column, y - start_line - 1);
      const bool white = png->grey[static_cast<std::size_t>(y) * png->width + x] > 127;
      if (white != expected && ++differences <= 5) ADD_FAILURE() << "dot (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GE(count_lines(test_support::read_text(dir / "sounds.log"), "blip"), 1);
}

TEST(PrintMenu, CapcardGoWithoutAnAreaShowsTheAreaMessage) {
  ScratchDir dir;
  const ProgramRun run =
      test_support::run_script(dir.path(), "\"PCG\" <Enter> <Esc> <Esc>", {"--ems", "0", "--sound-log", "sounds.log"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(dir / "CAPCARD1.PNG"));
  EXPECT_EQ(count_lines(test_support::read_text(dir / "sounds.log"), "blip"), 1);
}

TEST(PrintMenu, InitSetsUpTheSerialLineWithTheStoredBaudAndParity) {
  ScratchDir dir;
  test_support::ProgramInside program(dir.path());
  // COM1, 9600 baud, N,8,1, then INIT; each setting's notice takes a key.
  const int status = program.run("\"ECPPC1\" <Enter> \"CB9\" <Enter> \"PN\" <Enter> \"I\"");
  ASSERT_EQ(status, 3);
  EXPECT_EQ(program.machine->ports.serial_parameters(0), 0xE0 | 0x03);

  ScratchDir lpt;
  test_support::ProgramInside parallel(lpt.path());
  ASSERT_EQ(parallel.run("\"ECPPCI\""), 3);
  EXPECT_FALSE(parallel.machine->ports.serial_parameters(0).has_value());
  EXPECT_EQ(parallel.sounds.count("blop"), 1) << "INIT on a parallel port blops";
}

}  // namespace
}  // namespace veldra
