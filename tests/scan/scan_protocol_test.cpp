// The registers the program gives the scanner and board drivers, and how it
// reads their answers.

#include "scan/scan_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace veldra::scan {
namespace {

// Each case pairs a builder's Registers with the AH, AL, BX, CX and DX it must carry.
struct CallCase {
  const char* name;
  Registers call;
  std::uint8_t ah, al;
  std::uint16_t bx, cx, dx;
};

TEST(ScanProtocol, CallsCarryTheirRegisters) {
  std::uint8_t buffer[8];
  // Parameters take a flag byte, a width in bytes and a column in bytes: width 100 gives CX 800
  // pels, column 24 gives BX 192, and DX is 3, as in the read call. Set mode's width 302 becomes
  // CX 2416, and an index over 72 pages carries BX 69.
  const CallCase cases[] = {
      {"reset", scanner_reset(), 0x00, 0xFF, 0, 0, 0},
      {"version", scanner_version(), 0x0A, 0x00, 0, 0, 0},
      {"parameters", scanner_parameters(0x30 | 0x40 | 0x08 | 0x01, 100, 24), 0x01, 0x79, 192, 800, 3},
      {"skip", scanner_skip_line(), 0x03, 0x00, 0, 0, 0},
      {"read", scanner_read_line(buffer), 0x02, 0x01, 0, 0, 3},
      {"allocate", ems_allocate(73), 0x43, 0, 73, 0, 0},
      {"map", ems_map(1, 0, 5), 0x44, 1, 0, 0, 5},
      {"deallocate", ems_deallocate(5), 0x45, 0, 0, 0, 5},
      {"save", ems_save_map(2), 0x47, 0, 0, 0, 2},
      {"restore", ems_restore_map(2), 0x48, 0, 0, 0, 2},
      {"index", board_build_index(5, 72), 0x3D, 0, 69, 0, 5},
      {"mode", board_set_mode(0x12, 18, 302, 1), 0x3B, 0x12, 18, 2416, 1},
      {"ready", board_ready_scanner(), 0x3E, 0, 0, 0, 0},
      {"scan", board_scan(), 0x3C, 0, 0, 0, 0},
      {"print", board_print(), 0x3F, 0, 0, 0, 0},
  };
  for (const CallCase& c : cases) {
    EXPECT_EQ(c.call.ah, c.ah) << c.name;
    EXPECT_EQ(c.call.al, c.al) << c.name;
    EXPECT_EQ(c.call.bx, c.bx) << c.name;
    EXPECT_EQ(c.call.cx, c.cx) << c.name;
    EXPECT_EQ(c.call.dx, c.dx) << c.name;
  }
  // The read call carries the caller's buffer pointer itself.
  EXPECT_EQ(scanner_read_line(buffer).buffer, buffer);
}

TEST(ScanProtocol, ResultTests) {
  EXPECT_TRUE(scanner_accepted(0x0000));
  EXPECT_TRUE(scanner_accepted(0xFF7F));  // only AL counts
  // The accepted cases have AL 0x00 and 0x7F; the refused ones have AL 0xFF and 0x80.
  EXPECT_FALSE(scanner_accepted(0x00FF));
  EXPECT_FALSE(scanner_accepted(0x0A80));
  // Counts 79 and 0 are stored lines, -3 is the end of the page, and -1 and -6 are failures.
  EXPECT_EQ(read_result(79), ReadResult::Stored);
  EXPECT_EQ(read_result(0), ReadResult::Stored);
  EXPECT_EQ(read_result(static_cast<std::uint16_t>(-3)), ReadResult::EndOfPage);
  EXPECT_EQ(read_result(static_cast<std::uint16_t>(-1)), ReadResult::Failed);
  EXPECT_EQ(read_result(static_cast<std::uint16_t>(-6)), ReadResult::Failed);
}

TEST(ScanProtocol, BoardPagesFollowTheRangeHeight) {
  // 65 pages up to 3162 lines, 66 from 3163, 72 at 3508, and 84 from 4096 up, even at 60000.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {3508, 72}, {100, 65}, {0, 65}, {3162, 65}, {3163, 66}, {4096, 84}, {60000, 84},
  };
  for (const auto& [lines, pages] : cases) EXPECT_EQ(board_pages(lines), pages) << lines;
}

TEST(ScanProtocol, StatusTextsAreTwentySixCharacters) {
  // -3 has no text here; -6, -7 and -300 share the bad-data-length text. Every text is padded to
  // 26 characters.
  const std::pair<std::int16_t, const char*> reads[] = {
      {-1, "No Board error on scan    "}, {-2, "Time out on scanner       "}, {-4, "Overheat error on scan    "},
      {-5, "Excessive paper length    "}, {-6, "Bad data length error     "}, {-7, "Bad data length error     "},
      {-300, "Bad data length error     "},
  };
  for (const auto& [value, text] : reads) EXPECT_EQ(read_status_text(value), text) << value;
  // 0x90, 0x95 and the unlisted 0x01 all read as out of paper.
  const std::pair<std::uint8_t, const char*> printer[] = {
      {0x90, "Printer out of paper      "}, {0x91, "Printer parity error      "},
      {0x92, "Printer cartridge missing "}, {0x93, "Printer jam               "},
      {0x94, "Printer busy test printing"}, {0x95, "Printer out of paper      "},
      {0x01, "Printer out of paper      "},
  };
  for (const auto& [status, text] : printer) {
    EXPECT_EQ(printer_status_text(status), text) << int(status);
    EXPECT_EQ(printer_status_text(status).size(), 26u);
  }
}

TEST(ScanProtocol, BoardLineFromTheIndexWords) {
  // The first word is both port and segment. In the second word, the low byte is the page and the
  // high byte times 64 is the offset, so 0xFA * 64 = 16000.
  const BoardLine line = board_line(0xE000, 0xFA05);
  EXPECT_EQ(line.port, 0xE000);
  EXPECT_EQ(line.page, 0x05);
  EXPECT_EQ(line.segment, 0xE000);
  EXPECT_EQ(line.offset, 64 * 0xFA);
}

// The inner lines of a box, without the frame.
std::vector<std::string> inner_lines(const std::string& box) {
  // Splits on CRLF, keeping a last line that has none. Then it drops the top and bottom frame
  // lines and the frame character at each end of the others.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < box.size()) {
    std::size_t end = box.find("\r\n", at);
    if (end == std::string::npos) end = box.size();
    lines.push_back(box.substr(at, end - at));
    at = end + 2;
  }
  std::vector<std::string> inner;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) inner.push_back(lines[i].substr(1, lines[i].size() - 2));
  return inner;
}

TEST(ScanProtocol, SettingsBoxPutsValueAndTitleInTheirColumns) {
  // Each inner line is 40 cells.
  const auto lines = inner_lines(settings_changed_box("One Quarter", setting_title(ScanSetting::Reduction)));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " The default IX-12/Jlaser Data has been ");
  EXPECT_EQ(lines[1], " changed to: One Quarter                ");
  EXPECT_EQ(lines[2], "  Horizontal Reduction Setting          ");
  EXPECT_EQ(lines[3], "     PRESS ANY KEY TO CONTINUE          ");
  // A value longer than its 25 cells is cut there.
  EXPECT_EQ(inner_lines(settings_changed_box(std::string(30, 'x'), "t"))[1], " changed to: " + std::string(25, 'x') + "  ");
}

TEST(ScanProtocol, StatusBoxFramesTheText) {
  // The 26-character status text sits in a 40-cell line with seven cells on each side.
  const auto lines = inner_lines(status_box(printer_status_text(0x93)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "       Printer jam                      ");
  EXPECT_EQ(lines[0].size(), 40u);
  const std::string box = status_box("x");
  // The box begins and ends with its frame corner bytes.
  EXPECT_EQ(static_cast<unsigned char>(box.front()), 0xC9);
  EXPECT_EQ(static_cast<unsigned char>(box.back()), 0xBC);
}

}  // namespace
}  // namespace veldra::scan
