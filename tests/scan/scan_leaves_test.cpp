// The SCAN leaves inside the running program, driven by key scripts, with
// the simulated scanner and JLASER board recording every call.

#include "scan/leaves/scan_leaves.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../support/fixtures.h"
#include "../support/settings_rig.h"
#include "core/config_record.h"

namespace veldra::scan {
namespace {

using platform::DeviceFault;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

// The paper fixture: true where the paper is white.
struct Paper {
  // Same layout as in the command-line test: row by row, white true, and anything off the paper
  // reads as white.
  int width = 0, height = 0;
  std::vector<bool> white;
  bool at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return true;
    return white[static_cast<std::size_t>(y) * width + x];
  }
};
// Parsed once on first use and shared by every test. The header is read without checks, so the
// fixture must be a P4 file.
const Paper& paper() {
  static const Paper p = [] {
    const auto bytes = test::read_fixture("scan/paper.pbm");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    Paper t;
    in >> magic >> t.width >> t.height;
    in.get();
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    // Each row is padded to whole bytes. A set bit is black, so white is stored as the cleared
    // bit.
    const int row = (t.width + 7) / 8;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        t.white.push_back(!((bytes[start + static_cast<std::size_t>(y * row + x / 8)] >> (7 - x % 8)) & 1));
    return t;
  }();
  return p;
}

struct Area {
  std::uint16_t left, top, right, bottom, column = 0, line = 0;
  std::uint8_t resolution = kResolution300;
};

// One program run in a scratch directory with the simulated devices. Without paper no scanner is
// given, which the failure tests use for the no-driver notice.
class ScanRun {
 public:
  explicit ScanRun(platform::FaultPlan fault = {}, bool with_paper = true) {
    program.options.device_fault = fault;
    if (with_paper) program.options.scanner = test::fixture_path("scan/paper.pbm").string();
  }
  // Expanded memory for the board: 4096 KB, of which the page takes
  // `page_kb` (the configuration file says so).
  void with_ems(std::uint16_t page_kb = 512) {
    program.options.ems_kb = 4096;
    // CONFIG.VX is written into the directory the program runs in, and ems_kb is a program option,
    // so with_ems must come before run().
    core::ConfigRecord record;
    record.set_page_width_bytes(128);
    record.set_expanded_kb(page_kb);
    test_support::write_bytes(dir / "CONFIG.VX", {record.bytes().begin(), record.bytes().end()});
  }
  // <Snap area> sets the device area.
  void area(const Area& a, core::Polarity polarity = core::Polarity::Positive) {
    // The hook runs inside the program when the script reaches <Snap area>. free_pages_before is
    // taken after the area is set, so later checks compare EMS against the state just before the
    // leaf allocates anything.
    program.at("area", [this, a, polarity] {
      auto& area = program.app->scan_area();
      area.area() = {a.left, a.top, a.right, a.bottom, a.column, a.line};
      area.set_resolution_code(a.resolution);
      program.app->config().set_scan_polarity(polarity);
      free_pages_before = free_pages();
    });
  }
  void on(const std::string& name, std::function<void()> check) { program.at(name, std::move(check)); }
  int run(const std::string& script) { return program.run(script); }

  // Scanned lines are read back through Cursor::Two; the print test writes its picture through
  // Cursor::One.
  std::uint8_t page_byte(std::uint32_t line, std::uint32_t column) {
    return program.app->page().line(core::Cursor::Two, line)[column];
  }
  // Pels go most significant bit first: pel 85 is byte 10, bit 2.
  bool page_dot(std::uint32_t line, std::uint32_t pel) { return (page_byte(line, pel / 8) >> (7 - pel % 8)) & 1; }
  const std::vector<platform::DeviceCall>& scanner_calls() { return program.machine->scanner.calls(); }
  const std::vector<platform::DeviceCall>& board_calls() { return program.machine->board.calls(); }
  // Only the free count is kept; the total is discarded.
  std::uint16_t free_pages() {
    std::uint16_t free = 0, total = 0;
    program.machine->ems.free_pages(free, total);
    return free;
  }
  bool screen_shows(std::string_view text) {
    return static_cast<bool>(ScreenReader(test_support::bitmap_of(program.machine->video.render())).find(text));
  }
  int sounds(std::string_view name) { return program.sounds.count(name); }

  // dir is declared before program, and members are built in declaration order, so the path exists
  // when program is constructed.
  ScratchDir dir;
  ProgramInside program{dir.path()};
  std::uint16_t free_pages_before = 0;
};

// The calls with AH = ah.
std::vector<platform::Registers> calls_with(const std::vector<platform::DeviceCall>& calls, std::uint8_t ah) {
  // Keeps the input registers of matching calls in their recorded order.
  std::vector<platform::Registers> found;
  for (const auto& c : calls)
    if (c.in.ah == ah) found.push_back(c.in);
  return found;
}

// -------------------------------------------------------------- scanner scan

TEST(ScannerScan, AHundredByteRangeAt75DpiScans79ByteLines) {
  ScanRun run;
  // A range 100 bytes wide and 60 lines tall, scanned at 75 DPI.
  run.area({10, 20, 110, 80, 0, 0, kResolution75});
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Space>"), 3);
  const auto parameters = calls_with(run.scanner_calls(), 0x01);
  ASSERT_EQ(parameters.size(), 1u);
  // At 75 DPI the parameters ask for 632 pels (79 bytes), not the range's 800.
  EXPECT_EQ(parameters[0].cx, 8 * 79);
  EXPECT_EQ(parameters[0].al, 0x00);
  // The paper is 160 lines at 300 DPI: 40 lines at 75 DPI, then the end.
  EXPECT_EQ(calls_with(run.scanner_calls(), 0x02).size(), 41u);
  int differences = 0;
  for (std::uint32_t v = 0; v < 60; ++v)
    for (std::uint32_t x = 0; x < 800; ++x) {
      const bool expected = v < 40 && x < 8 * 79 && paper().at(4 * static_cast<int>(x) + 2, 4 * static_cast<int>(v) + 2);
      differences += run.page_dot(20 + v, 80 + x) != expected;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(run.page_byte(20, 9), 0);  // left of the range
}

TEST(ScannerScan, At300DpiTheLinesAreTheRangesWidthAndStartWhereLocateSays) {
  ScanRun run;
  run.area({10, 20, 110, 80, 24, 40, kResolution300});
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Space>"), 3);
  const auto& calls = run.scanner_calls();
  // reset, version, parameters, 40 skips, then the reads.
  ASSERT_GE(calls.size(), 43u);
  EXPECT_EQ(calls[0].in.ah, 0x00);
  EXPECT_EQ(calls[1].in.ah, 0x0A);
  EXPECT_EQ(calls[2].in.ah, 0x01);
  // cx is the range width in pels (100 bytes times 8), and bx is the LOCATE column 24 in pels,
  // which is 192.
  EXPECT_EQ(calls[2].in.cx, 800);
  EXPECT_EQ(calls[2].in.bx, 192);
  EXPECT_EQ(calls[2].in.al, 0x30);
  for (int i = 3; i < 43; ++i) EXPECT_EQ(calls[i].in.ah, 0x03) << i;
  EXPECT_EQ(calls[43].in.ah, 0x02);
  EXPECT_EQ(calls_with(calls, 0x02).size(), 60u);
  int differences = 0;
  for (int v = 0; v < 60; ++v)
    for (int x = 0; x < 800; ++x)
      differences += run.page_dot(20 + v, 80 + x) != paper().at(192 + x, 40 + v);
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(run.page_byte(80, 50), 0);  // below the range
}

TEST(ScannerScan, ScanNegativeInvertsEveryPlacedLine) {
  ScanRun run;
  // With negative polarity, every page dot in the 320 by 30 range is the inverse of the paper.
  run.area({0, 0, 40, 30, 0, 0, kResolution300}, core::Polarity::Negative);
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Space>"), 3);
  int differences = 0;
  for (int v = 0; v < 30; ++v)
    for (int x = 0; x < 320; ++x) differences += run.page_dot(v, x) != !paper().at(x, v);
  EXPECT_EQ(differences, 0);
}

TEST(ScannerScan, EndOfPaperOnTheFirstReadPlacesNothingAndBlipsTwice) {
  ScanRun run;
  run.area({0, 0, 40, 30, 0, 500, kResolution300});
  int sounds_at_prepare = 0;
  // The sound count taken at the prepare box separates the two end blips from earlier sounds.
  run.on("prepare", [&] { sounds_at_prepare = static_cast<int>(run.program.sounds.names.size()); });
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Snap prepare> <Space>"), 3);
  EXPECT_EQ(calls_with(run.scanner_calls(), 0x02).size(), 1u);
  const auto& names = run.program.sounds.names;
  EXPECT_EQ(std::vector<std::string>(names.begin() + sounds_at_prepare, names.end()),
            (std::vector<std::string>{"blip", "blip"}));
  // No byte of the 40 by 30 range may be written.
  for (int v = 0; v < 30; ++v)
    for (int c = 0; c < 40; ++c) ASSERT_EQ(run.page_byte(v, c), 0) << v << " " << c;
}

TEST(ScannerScan, EscAtThePrepareBoxLeavesWithoutScanning) {
  ScanRun run;
  run.area({0, 0, 40, 30});
  // Esc at the prepare box: no read call is made and the page stays blank.
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Esc>"), 3);
  EXPECT_TRUE(calls_with(run.scanner_calls(), 0x02).empty());
  EXPECT_EQ(run.page_byte(0, 0), 0);
}

TEST(ScannerScan, PrincetonScanChecksTheVersionItsInstructEntryDoesNot) {
  {
    ScanRun run({DeviceFault::ScannerVersion});
    run.area({0, 0, 40, 30});
    bool shown = false;
    run.on("notice", [&] { shown = run.screen_shows("    You must use the IXHND2 driver.     "); });
    // The scan entry checks the version and stops before sending parameters.
    ASSERT_EQ(run.run("<Snap area> \"SPS\" <Snap notice> <Space>"), 3);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(calls_with(run.scanner_calls(), 0x01).empty());
  }
  {
    ScanRun run({DeviceFault::ScannerVersion});
    run.area({0, 0, 40, 30});
    // This entry skips the version call but still reads all 30 lines.
    ASSERT_EQ(run.run("<Snap area> \"SPI\" <Space>"), 3);
    EXPECT_TRUE(calls_with(run.scanner_calls(), 0x0A).empty());
    EXPECT_EQ(calls_with(run.scanner_calls(), 0x02).size(), 30u);
    EXPECT_EQ(run.page_dot(5, 50), paper().at(50, 5));
  }
}

TEST(ScannerScan, EveryFailureShowsItsNotice) {
  struct Case {
    platform::FaultPlan fault;
    bool with_paper;
    bool after_prepare;
    const char* text;
  };
  // Read faults come from reads, which start only once Space passes the prepare box. The other
  // cases fail before that box.
  const Case cases[] = {
      {{}, false, false, "   No device driver could be found   "},
      {{DeviceFault::ScannerReset}, true, false, "   The Scanner is not responding        "},
      {{DeviceFault::ScannerParameters}, true, false, "   The Scanner is not responding        "},
      {{DeviceFault::ScannerVersion}, true, false, "    Wrong version Driver for IX-12.     "},
      {{DeviceFault::ReadNoBoard}, true, true, "       No Board error on scan           "},
      {{DeviceFault::ReadTimeOut, 3}, true, true, "       Time out on scanner              "},
      {{DeviceFault::ReadOverheat}, true, true, "       Overheat error on scan           "},
      {{DeviceFault::ReadPaperLength}, true, true, "       Excessive paper length           "},
      {{DeviceFault::ReadDataLength}, true, true, "       Bad data length error            "},
  };
  for (const Case& c : cases) {
    ScanRun run(c.fault, c.with_paper);
    run.area({0, 0, 40, 30});
    bool shown = false;
    run.on("notice", [&] { shown = run.screen_shows(c.text); });
    const std::string script = std::string("<Snap area> \"SIS\" ") + (c.after_prepare ? "<Space> " : "") +
                               "<Snap notice> <Space>";
    ASSERT_EQ(run.run(script), 3) << c.text;
    EXPECT_TRUE(shown) << c.text;
  }
}

TEST(ScannerScan, AnEmptyAreaIsRefusedWithTheAreaMessage) {
  ScanRun run;
  // left equals right, so the width is zero bytes.
  run.area({5, 0, 5, 300});  // narrower than a byte, however tall
  bool shown = false;
  run.on("notice", [&] { shown = run.screen_shows(" position before you can scan or print. "); });
  ASSERT_EQ(run.run("<Snap area> \"SIS\" <Snap notice> <Space>"), 3);
  EXPECT_TRUE(shown);
  // The area is refused before any scanner call, not even the reset.
  EXPECT_TRUE(run.scanner_calls().empty());
}

TEST(ScannerScan, TheDeviceAreaIsTheOnePrintingUses) {
  ScanRun run;
  ASSERT_EQ(run.run(""), 3);
  // Scan and device area are the same object, so a resolution code set through either is seen
  // through both.
  EXPECT_EQ(&run.program.app->scan_area().area(), &run.program.app->device_area().area());
  run.program.app->device_area().set_resolution_code(kResolution200);  // as CAPCard GO sets its own
  EXPECT_EQ(run.program.app->scan_area().resolution_code(), kResolution200);
}

// -------------------------------------------------------------- settings

TEST(ScanSettings, LeavesStoreTheirCodesInTheParameterByte) {
  ScanRun run;
  run.area({0, 0, 40, 30, 0, 0, kResolution75});
  bool shown = false;
  run.on("notice", [&] { shown = run.screen_shows(" changed to: One Half"); });
  // The scan starts from 75 DPI; the script sets each code and then scans. The notice after the
  // first choice shows the chosen value.
  ASSERT_EQ(run.run("<Snap area> \"SIDHH\" <Snap notice> <Space> \"R3\" <Space> \"M2\" <Space> \"DD\" <Space> "
                    "<Esc> \"S\" <Space>"),
            3);
  EXPECT_TRUE(shown);
  const auto parameters = calls_with(run.scanner_calls(), 0x01);
  ASSERT_EQ(parameters.size(), 1u);
  // The parameter byte ORs the codes the script chose. 0x30 is the same 300 DPI code the 300 DPI
  // scan sends, and the area's resolution code changes to match.
  EXPECT_EQ(parameters[0].al, 0x40 | 0x30 | 0x04 | 0x01);
  EXPECT_EQ(run.program.app->scan_area().resolution_code(), kResolution300);
}

TEST(ScanSettings, NewJlaserModesShareTheModeSetting) {
  ScanRun run;
  ASSERT_EQ(run.run("\"SNDMF\" <Space>"), 3);
  // The choice made under the new JLASER leaf lands in the same mode field the scan leaves read.
  EXPECT_EQ(run.program.app->scan_leaves().codes().mode, kModeFatting);
}

TEST(ScanSettings, InstructionsPanelWaitsForAKeyAndBlips) {
  ScanRun run;
  bool shown = false;
  run.on("panel", [&] { shown = run.screen_shows(" above applies to JLASER printing as well.               "); });
  ASSERT_EQ(run.run("\"SII\" <Snap panel> <Space>"), 3);
  EXPECT_TRUE(shown);
  // The panel blips once and waits for a key before returning.
  EXPECT_EQ(run.sounds("blip"), 1);
}

// -------------------------------------------------------------- JLASER

TEST(JlaserScan, PlacesTheBoardsLinesWithTheCallsInOrder) {
  ScanRun run;
  run.with_ems();
  run.area({10, 20, 50, 80, 3, 7, kResolution300});
  ASSERT_EQ(run.run("<Snap area> \"SJS\" <Space>"), 3);
  int differences = 0;
  for (int v = 0; v < 60; ++v)
    for (int x = 0; x < 320; ++x) differences += run.page_dot(20 + v, 80 + x) != paper().at(24 + x, 7 + v);
  EXPECT_EQ(differences, 0);
  // Every EMS page the scan took has been given back.
  EXPECT_EQ(run.free_pages(), run.free_pages_before);

  const std::uint16_t program = run.program.app->page().ems_handle();
  const auto& calls = run.board_calls();
  // AH is written as lowercase hex without a leading zero, so 0x3D becomes "3d".
  std::vector<std::string> seen;
  for (const auto& c : calls) {
    std::ostringstream s;
    s << std::hex << int(c.in.ah);
    seen.push_back(s.str());
  }
  // Save the program map, allocate, map four pages, build the index, set the mode, ready, scan.
  // Then swap maps around the page, free the board pages and restore the program map.
  const std::vector<std::string> expected = {"47", "43", "44", "44", "44", "44", "3d", "3b", "3e", "3c",
                                             "47", "48", "47", "48", "45", "48"};
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(calls.size(), expected.size());
  EXPECT_EQ(calls[0].in.dx, program);
  // The board asks for 66 pages. DX of the allocate answer is the board handle that every later
  // board call carries.
  EXPECT_EQ(calls[1].in.bx, 66);
  const std::uint16_t board = calls[1].out.dx;
  // Pairs are BX logical page and AL physical page: logical 1 to physical 0, 2 to 2, 3 to 3, and 0
  // to 1.
  const std::pair<int, int> maps[] = {{1, 0}, {2, 2}, {3, 3}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[2 + i].in.bx, maps[i].first);
    EXPECT_EQ(calls[2 + i].in.al, maps[i].second);
    EXPECT_EQ(calls[2 + i].in.dx, board);
  }
  EXPECT_EQ(calls[6].in.bx, 62);
  EXPECT_EQ(calls[7].in.al, 0x30);
  EXPECT_EQ(calls[7].in.bx, 3);
  EXPECT_EQ(calls[7].in.cx, 320);
  EXPECT_EQ(calls[7].in.dx, 7);
  // The map swap around the page: board saved, program restored; program
  // saved, board restored.
  EXPECT_EQ(calls[10].in.dx, board);
  EXPECT_EQ(calls[11].in.dx, program);
  EXPECT_EQ(calls[12].in.dx, program);
  EXPECT_EQ(calls[13].in.dx, board);
  // The board handle is freed before the last restore puts the program's map back.
  EXPECT_EQ(calls[14].in.dx, board);
  EXPECT_EQ(calls[15].in.dx, program);
  // One port write a line.
  EXPECT_EQ(run.program.machine->board.port_writes().size(), 60u);
}

TEST(JlaserScan, EveryFailureShowsItsNoticeAndGivesTheMemoryBack) {
  struct Case {
    platform::FaultPlan fault;
    int ems;  // 0: no driver; else the KB the page takes of 4096
    bool after_prepare;
    const char* text;
  };
  const Case cases[] = {
      {{}, 0, false, "   No device driver could be found   "},
      {{}, 4096 - 16 * 60, false, "  Insufficent EMS memory for JLASER   "},
      {{DeviceFault::BoardAllocate}, 512, false, " Insufficient memory to satisy Jlaser  "},
      {{DeviceFault::BoardMap}, 512, false, "      allocation request               "},
      {{DeviceFault::BoardIndex}, 512, false, "  JLASER build index failed  "},
      {{DeviceFault::BoardMode}, 512, false, " Jlaser failure setting density and mode"},
      {{DeviceFault::BoardStart}, 512, true, " An error occurred while scanning       "},
  };
  for (const Case& c : cases) {
    ScanRun run(c.fault);
    // With ems 0 no expanded memory is configured at all, which gives the no-driver notice.
    if (c.ems) run.with_ems(static_cast<std::uint16_t>(c.ems));
    run.area({0, 0, 40, 30});
    bool shown = false;
    run.on("notice", [&] { shown = run.screen_shows(c.text); });
    const std::string script = std::string("<Snap area> \"SJS\" ") + (c.after_prepare ? "<Space> " : "") +
                               "<Snap notice> <Space>";
    ASSERT_EQ(run.run(script), 3) << c.text;
    EXPECT_TRUE(shown) << c.text;
    // Board memory must be released on every failure path in the table.
    EXPECT_FALSE(run.program.app->scan_leaves().board_memory_held()) << c.text;
    if (!c.ems) continue;
    EXPECT_EQ(run.free_pages(), run.free_pages_before) << c.text;
    // The program's mapping was given back: nothing is left saved for it.
    const std::uint16_t program = run.program.app->page().ems_handle();
    EXPECT_EQ(run.program.machine->ems.save_map(program), 0) << c.text;
  }
}

TEST(JlaserScan, EscAtThePrepareBoxGivesTheMemoryBack) {
  ScanRun run;
  run.with_ems();
  run.area({0, 0, 40, 30});
  ASSERT_EQ(run.run("<Snap area> \"SNS\" <Esc>"), 3);
  EXPECT_EQ(run.free_pages(), run.free_pages_before);
  EXPECT_TRUE(calls_with(run.board_calls(), 0x3C).empty());
  // The board memory is already allocated at the prepare box, so Esc frees it with one deallocate
  // and the scan never starts.
  EXPECT_EQ(calls_with(run.board_calls(), 0x45).size(), 1u);
}

// The printed page, true where white.
std::vector<bool> printed_page(const std::filesystem::path& file) {
  // 2550 by 3300 is 8.5 by 11 inches at 300 DPI, and a grey above 127 counts as white. On a decode
  // failure the list is empty, which callers assert against.
  std::string error;
  const auto page = platform::decode_host_image(test_support::read_bytes(file), error);
  EXPECT_TRUE(page) << error;
  if (!page) return {};
  EXPECT_EQ(page->width, 2550);
  EXPECT_EQ(page->height, 3300);
  std::vector<bool> white;
  for (std::uint8_t g : page->grey) white.push_back(g > 127);
  return white;
}

TEST(JlaserPrint, PrintsTheRangesBitsAtTheStartLocation) {
  ScanRun run;
  run.with_ems();
  run.area({4, 10, 14, 50, 2, 5});
  run.on("picture", [&] {
    for (std::uint32_t y = 10; y < 50; ++y)
      for (std::uint32_t c = 4; c < 14; ++c)
        run.program.app->page().line(core::Cursor::One, y)[c] = static_cast<std::uint8_t>(y * 7 + c * 13);
  });
  ASSERT_EQ(run.run("<Snap area> <Snap picture> \"SJP\""), 3);
  ASSERT_TRUE(std::filesystem::exists(run.dir / "JLASER1.PNG"));
  const auto white = printed_page(run.dir / "JLASER1.PNG");
  ASSERT_FALSE(white.empty());
  int differences = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      bool expected = true;
      const int line = y - 5, pel = x - 16;
      if (line >= 0 && line < 40 && pel >= 0 && pel < 80) {
        const auto byte = static_cast<std::uint8_t>((10 + line) * 7 + (4 + pel / 8) * 13);
        expected = (byte >> (7 - pel % 8)) & 1;
      }
      differences += white[static_cast<std::size_t>(y) * 2550 + x] != expected;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(run.free_pages(), run.free_pages_before);
  // The print run makes exactly two blips.
  EXPECT_EQ(run.sounds("blip"), 2);
}

TEST(JlaserPrint, PrinterStatusesShowTheirTexts) {
  const std::pair<DeviceFault, const char*> cases[] = {
      {DeviceFault::PrinterJam, "       Printer jam                      "},
      {DeviceFault::PrinterOutOfPaper, "       Printer out of paper             "},
      {DeviceFault::PrinterBusy, "       Printer busy test printing       "},
  };
  // Each printer status is raised by its own fault, and the pages still come back after the
  // notice.
  for (const auto& [fault, text] : cases) {
    ScanRun run({fault});
    run.with_ems();
    run.area({0, 0, 10, 10});
    bool shown = false;
    run.on("notice", [&] { shown = run.screen_shows(text); });
    ASSERT_EQ(run.run("<Snap area> \"SJP\" <Snap notice> <Space>"), 3);
    EXPECT_TRUE(shown) << text;
    EXPECT_EQ(run.free_pages(), run.free_pages_before) << text;
  }
}

TEST(JlaserCopy, PrintsTheCopierAreaAndKeepsItAsTheDeviceArea) {
  ScanRun run;
  run.with_ems();
  run.area({0, 0, 10, 10});
  ASSERT_EQ(run.run("<Snap area> \"SJC\" <Space>"), 3);
  const auto white = printed_page(run.dir / "JLASER1.PNG");
  ASSERT_FALSE(white.empty());
  int differences = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x)
      differences += white[static_cast<std::size_t>(y) * 2550 + x] != ((x >= 144 && y >= 1) ? paper().at(x, y) : true);
  EXPECT_EQ(differences, 0);
  const core::DeviceArea area = run.program.app->scan_area().area();
  // The copier's area replaces the snapped one; left 18 bytes is the 144 pels above.
  EXPECT_EQ(area.left_byte, 18);
  EXPECT_EQ(area.right_byte, 320);
  EXPECT_EQ(area.top_line, 1);
  EXPECT_EQ(area.bottom_line, 3161);
  EXPECT_EQ(area.start_column, 18);
  EXPECT_EQ(area.start_line, 1);
  EXPECT_EQ(run.free_pages(), run.free_pages_before);
  // Copy sets up no board memory; it starts the board and prints.
  EXPECT_TRUE(calls_with(run.board_calls(), 0x43).empty());
}

}  // namespace
}  // namespace veldra::scan
