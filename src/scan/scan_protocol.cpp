/*
 * Builds the register sets sent to the scanner driver, the board's driver and expanded memory,
 * turns their failure codes into fixed-width status texts, and builds the boxed notices. Nothing
 * here calls a device: callers send the registers through their interrupt and judge the answer
 * with the header's inline helpers. The only state is the static tables and texts, each built on
 * its first use and returned by reference afterwards.
 */
#include "scan/scan_protocol.h"

#include <algorithm>

#include "core/boxed_text.h"

namespace veldra::scan {

using core::boxed;

namespace {

// Only AH, AL, BX, CX and DX are set here; any other field keeps whatever default construction
// gives it.
Registers regs(std::uint8_t ah, std::uint8_t al = 0, std::uint16_t bx = 0, std::uint16_t cx = 0,
               std::uint16_t dx = 0) {
  Registers r;
  r.ah = ah;
  r.al = al;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return r;
}

// Keeps only the low 16 bits, so 70000 becomes 4464.
std::uint16_t word(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

// ------------------------------------------------------------ settings

const std::vector<SettingLeaf>& setting_leaves() {
  // Paths are the keys; the IX-12 menu has all four settings, the NEWJL menu only modes, with
  // FATTING appearing only under NEWJL.
  static const std::vector<SettingLeaf> leaves = {
      {"SCAN/IX-12/DEFAULT/HREDUC/NONE", ScanSetting::Reduction, kReductionNone, "None"},
      {"SCAN/IX-12/DEFAULT/HREDUC/HALF", ScanSetting::Reduction, kReductionHalf, "One Half"},
      {"SCAN/IX-12/DEFAULT/HREDUC/QUARTER", ScanSetting::Reduction, kReductionQuarter, "One Quarter"},
      {"SCAN/IX-12/DEFAULT/RESOL/75DPI", ScanSetting::Resolution, kResolution75, "75 DPI"},
      {"SCAN/IX-12/DEFAULT/RESOL/150DPI", ScanSetting::Resolution, kResolution150, "150 DPI"},
      {"SCAN/IX-12/DEFAULT/RESOL/200DPI", ScanSetting::Resolution, kResolution200, "200 DPI"},
      {"SCAN/IX-12/DEFAULT/RESOL/300DPI", ScanSetting::Resolution, kResolution300, "300 DPI"},
      {"SCAN/IX-12/DEFAULT/MODE/NORMAL", ScanSetting::Mode, kModeNormal, "2-value normal"},
      {"SCAN/IX-12/DEFAULT/MODE/2-OR", ScanSetting::Mode, kModeOr, "2-value or"},
      {"SCAN/IX-12/DEFAULT/MODE/DITHER", ScanSetting::Mode, kModeDither, "Dither"},
      {"SCAN/IX-12/DEFAULT/DENSITY/STANDRD", ScanSetting::Density, kDensityStandard, "standard"},
      {"SCAN/IX-12/DEFAULT/DENSITY/DARK", ScanSetting::Density, kDensityDark, "Dark"},
      {"SCAN/IX-12/DEFAULT/DENSITY/LIGHT", ScanSetting::Density, kDensityLight, "Light"},
      {"SCAN/NEWJL/DEFAULT/MODE/NORMAL", ScanSetting::Mode, kModeNormal, "2-value normal"},
      {"SCAN/NEWJL/DEFAULT/MODE/2-OR", ScanSetting::Mode, kModeOr, "2-value or"},
      {"SCAN/NEWJL/DEFAULT/MODE/BAYER", ScanSetting::Mode, kModeDither, "Bayer Dither"},
      {"SCAN/NEWJL/DEFAULT/MODE/FATTING", ScanSetting::Mode, kModeFatting, "Fatting Dither"},
  };
  return leaves;
}

const char* setting_title(ScanSetting setting) {
  switch (setting) {
    case ScanSetting::Reduction: return " Horizontal Reduction Setting";
    case ScanSetting::Resolution: return "      RESOLUTION";
    case ScanSetting::Mode: return "   SCAN MODE";
    case ScanSetting::Density: return "  DENSITY CONTROL";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

// ------------------------------------------------------------ scanner driver

Registers scanner_reset() { return regs(0x00, 0xFF); }
Registers scanner_version() { return regs(0x0A, 0x00); }
Registers scanner_parameters(std::uint8_t parameter_byte, std::uint32_t width_bytes, std::uint32_t start_column) {
  // The driver takes pels, so byte counts are multiplied by 8: start column 3 and width 100 give
  // BX 24 and CX 800.
  return regs(0x01, parameter_byte, word(8 * start_column), word(8 * width_bytes), 3);
}
Registers scanner_skip_line() { return regs(0x03, 0x00); }
Registers scanner_read_line(std::uint8_t* destination) {
  Registers r = regs(0x02, 0x01, 0, 0, 3);
  // The driver stores the line at this address, which must hold the window's width in bytes.
  r.buffer = destination;
  return r;
}

// Every text is 26 characters so status_box lines up; codes other than -1, -2, -4 and -5 get the
// default text, and -3 never reaches here through read_result because it is end of page.
std::string_view read_status_text(std::int16_t value) {
  switch (value) {
    case -1: return "No Board error on scan    ";
    case -2: return "Time out on scanner       ";
    case -4: return "Overheat error on scan    ";
    case -5: return "Excessive paper length    ";
    default: return "Bad data length error     ";
  }
}

// ------------------------------------------------------------ JLASER board

std::uint16_t board_pages(std::uint32_t lines) {
  // The ceiling of c / 51 is computed as (c + 50) / 51. Example: 4096 lines give 81 + 3 = 84
  // pages; 1000 lines give 23, raised to 65. Only ranges of at least 3163 lines get more than 65.
  const std::uint32_t counted = std::min<std::uint32_t>(lines, 4096);
  return static_cast<std::uint16_t>(std::max<std::uint32_t>(65, (counted + 50) / 51 + 3));
}

// The page count goes in BX.
Registers ems_allocate(std::uint16_t pages) { return regs(0x43, 0, pages); }
Registers ems_map(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
  // Physical page in AL, logical page in BX, handle in DX.
  return regs(0x44, physical, logical, 0, handle);
}
// The release, save and restore calls each pass only the handle, in DX.
Registers ems_deallocate(std::uint16_t handle) { return regs(0x45, 0, 0, 0, handle); }
Registers ems_save_map(std::uint16_t handle) { return regs(0x47, 0, 0, 0, handle); }
Registers ems_restore_map(std::uint16_t handle) { return regs(0x48, 0, 0, 0, handle); }
Registers board_build_index(std::uint16_t handle, std::uint16_t pages) {
  // BX gets three fewer than the allocated pages, e.g. 65 gives 62.
  return regs(0x3D, 0, static_cast<std::uint16_t>(pages - 3), 0, handle);
}
Registers board_set_mode(std::uint8_t parameter_byte, std::uint32_t start_column, std::uint32_t width_bytes,
                         std::uint32_t start_line) {
  // Unlike scanner_parameters, the start column goes in unscaled while the width is still
  // converted to pels; the start line goes in DX.
  return regs(0x3B, parameter_byte, word(start_column), word(8 * width_bytes), word(start_line));
}
Registers board_ready_scanner() { return regs(0x3E); }
Registers board_scan() { return regs(0x3C); }
Registers board_print() { return regs(0x3F); }

// Statuses 91h to 94h have their own texts; any other nonzero status gets the out-of-paper text.
std::string_view printer_status_text(std::uint8_t status) {
  switch (status) {
    case 0x91: return "Printer parity error      ";
    case 0x92: return "Printer cartridge missing ";
    case 0x93: return "Printer jam               ";
    case 0x94: return "Printer busy test printing";
    default: return "Printer out of paper      ";
  }
}

// Word A serves as both the port and the segment. Example: V = 0305h selects page 5 and offset 64
// × 3 = 192.
BoardLine board_line(std::uint16_t word_a, std::uint16_t word_v) {
  BoardLine line;
  line.port = word_a;
  line.page = static_cast<std::uint8_t>(word_v);
  line.segment = word_a;
  line.offset = static_cast<std::uint16_t>(64 * (word_v >> 8));
  return line;
}

// ------------------------------------------------------------ notices

const std::string& notice_box(Notice notice) {
  // Indexed by the Notice value, so these nine entries must stay in enumerator order.
  static const std::string kBoxes[] = {
      boxed({"   No device driver could be found   ", "     PRESS ANY KEY TO CONTINUE       "}, 37),
      boxed({"   The Scanner is not responding        ", "     PRESS ANY KEY TO CONTINUE          "}, 40),
      boxed({"    Wrong version Driver for IX-12.     ", "    You must use the IXHND2 driver.     ",
             "     PRESS ANY KEY TO CONTINUE          "},
            40),
      boxed({" Prepare the paper and the scanner ", "     PRESS ANY KEY TO CONTINUE     "}, 35),
      boxed({" An error occurred while scanning       ", "     PRESS ANY KEY TO CONTINUE          "}, 40),
      boxed({"  Insufficent EMS memory for JLASER   ", "     PRESS ANY KEY TO CONTINUE        "}, 38),
      boxed({" Insufficient memory to satisy Jlaser  ", "      allocation request               ",
             "     PRESS ANY KEY TO CONTINUE         "},
            39),
      boxed({"  JLASER build index failed  ", "  PRESS ANY KEY TO CONTINUE  "}, 29),
      boxed({" Jlaser failure setting density and mode", "     PRESS ANY KEY TO CONTINUE          "}, 40),
  };
  return kBoxes[static_cast<int>(notice)];
}

std::string status_box(std::string_view status_text) {
  // Seven spaces each side of the 26-character text make the 40-character line of the box.
  return boxed({"       " + std::string(status_text) + "       ", "     PRESS ANY KEY TO CONTINUE          "}, 40);
}

std::string settings_changed_box(std::string_view value, std::string_view title) {
  std::string second = " changed to: ";
  // Clipping keeps both lines within the box: 13 + 25 = 38 and 1 + 38 = 39 characters, against a
  // width of 40.
  second += std::string(value.substr(0, 25));
  std::string third = " ";
  third += std::string(title.substr(0, 38));
  return boxed({" The default IX-12/Jlaser Data has been ", second, third, "     PRESS ANY KEY TO CONTINUE          "},
               40);
}

const std::string& instructions_panel() {
  // Built once on first call and shared by every later call.
  static const std::string panel = boxed(
      {
          " SPECIAL SCANNING/PRINTING INSTRUCTIONS FOR IX-12/JLASER ",
          " You can scan images from the IX-12 Scanner if you have  ",
          " the Canon Interface board and software or the JLASER    ",
          " board and EMS driver. With the JLASER you can also print",
          " or have your scanner+laser printer act as a copier.     ",
          " For scanning and printing you must specify a range. This",
          " will tell VELDRA how much of the picture to scan and    ",
          " where to put it. You must also indicate an upper left   ",
          " hand corner. This is not related to where the picture   ",
          " will go in VELDRA. The upper left hand corner is the    ",
          " relative starting point of the scan on the page that    ",
          " you are scanning. If you want to scan the page starting ",
          " at the 40th line and 24th column, move the pointer to   ",
          " that position. The range and starting position are saved",
          " from scan to scan and don't have to be reset. All of the",
          " above applies to JLASER printing as well.               ",
          "   Use Alt-I to display the current pointer location.    ",
          "                PRESS ANY KEY TO CONTINUE                ",
      },
      57);
  return panel;
}

}  // namespace veldra::scan
