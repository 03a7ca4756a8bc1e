#pragma once
// What the program says to the scanner driver (software interrupt 7Fh) and
// to the JLASER board's driver (interrupt 67h), register by register, and
// how it reads their answers; the texts of the scanning notices.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan_codes.h"
#include "platform/scan_devices.h"

namespace veldra::scan {

using platform::Registers;

// ------------------------------------------------------------ settings

// The four codes are bit fields ORed into the one parameter byte that both
// devices take.
inline constexpr std::uint8_t kReductionNone = 0x00, kReductionHalf = 0x40, kReductionQuarter = 0x80;
// The resolution codes are the devices' own (platform/scan_codes.h).
using platform::kResolution75, platform::kResolution150, platform::kResolution200, platform::kResolution300;
inline constexpr std::uint8_t kModeNormal = 0x00, kModeOr = 0x04, kModeDither = 0x08, kModeFatting = 0x12;
inline constexpr std::uint8_t kDensityStandard = 0x00, kDensityDark = 0x01, kDensityLight = 0x02;

// The scan settings of the DEFAULT menus (the resolution code lives with the
// device area, which CAPCard printing shares).
struct ScanCodes {
  std::uint8_t reduction = kReductionNone;
  std::uint8_t mode = kModeNormal;
  std::uint8_t density = kDensityStandard;
};
inline std::uint8_t parameter_byte(const ScanCodes& codes, std::uint8_t resolution) {
  return static_cast<std::uint8_t>(codes.reduction | resolution | codes.mode | codes.density);
}

// One settings leaf: where it lives under its menu, the code it stores, the
// value text of its notice.
enum class ScanSetting { Reduction, Resolution, Mode, Density };
struct SettingLeaf {
  const char* path;
  ScanSetting setting;
  std::uint8_t code;
  const char* value;
};
const std::vector<SettingLeaf>& setting_leaves();
const char* setting_title(ScanSetting setting);

// ------------------------------------------------------------ scanner driver

inline constexpr std::uint8_t kScannerInterrupt = 0x7F;

Registers scanner_reset();
Registers scanner_version();
// The line is 8W pels from pel 8 x start column of the scanned line.
Registers scanner_parameters(std::uint8_t parameter_byte, std::uint32_t width_bytes, std::uint32_t start_column);
Registers scanner_skip_line();
Registers scanner_read_line(std::uint8_t* destination);

// A call succeeded when AL (signed) is not negative.
inline bool scanner_accepted(std::uint16_t ax) { return static_cast<std::int8_t>(ax & 0xFF) >= 0; }

// What a line read's AX says.
inline constexpr int kEndOfPage = -3;
enum class ReadResult { Stored, EndOfPage, Failed };
inline ReadResult read_result(std::uint16_t ax) {
  const auto value = static_cast<std::int16_t>(ax);
  if (value >= 0) return ReadResult::Stored;
  return value == kEndOfPage ? ReadResult::EndOfPage : ReadResult::Failed;
}
// The 26-character status text of a failed read.
std::string_view read_status_text(std::int16_t value);

// ------------------------------------------------------------ JLASER board

inline constexpr std::uint8_t kBoardInterrupt = 0x67;

// Pages of board memory for a range of `lines` lines, besides the one
// extra page allocated with them: max(65, ceil(min(H, 4096) / 51) + 3).
std::uint16_t board_pages(std::uint32_t lines);

Registers ems_allocate(std::uint16_t pages);
Registers ems_map(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle);
Registers ems_deallocate(std::uint16_t handle);
Registers ems_save_map(std::uint16_t handle);
Registers ems_restore_map(std::uint16_t handle);
// The board memory's four mappings, in the order they are made: logical
// page 1 to physical 0, 2 to 2, 3 to 3, 0 to 1.
struct PageMapping {
  std::uint16_t logical;
  std::uint8_t physical;
};
inline constexpr PageMapping kBoardMappings[4] = {{1, 0}, {2, 2}, {3, 3}, {0, 1}};
Registers board_build_index(std::uint16_t handle, std::uint16_t pages);
Registers board_set_mode(std::uint8_t parameter_byte, std::uint32_t start_column, std::uint32_t width_bytes,
                         std::uint32_t start_line);
Registers board_ready_scanner();  // 3Eh
Registers board_scan();           // 3Ch
Registers board_print();          // 3Fh

inline bool board_accepted(const Registers& out) { return out.ah == 0; }
// The 26-character text of a nonzero printer status.
std::string_view printer_status_text(std::uint8_t status);

// Where the bytes of board line n are: the index words A (frame offset
// 4000h + 2n) and V (6000h + 2n) say: the low byte of V goes to port A, then
// the line is at A:64 x (high byte of V).
inline constexpr std::uint16_t kIndexOffset = 0x4000;
inline constexpr std::uint16_t kIndexValueOffset = 0x6000;
struct BoardLine {
  std::uint16_t port = 0;
  std::uint8_t page = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
BoardLine board_line(std::uint16_t word_a, std::uint16_t word_v);

// The copier area, fixed: from pel 144 of line 1, 2416 pels by 3160 lines.
inline constexpr std::uint16_t kCopierLeftByte = 18, kCopierRightByte = 320, kCopierTopLine = 1,
                               kCopierBottomLine = 3161, kCopierWidthBytes = 302;

// ------------------------------------------------------------ notices

enum class Notice {
  NoDriver,
  NotResponding,
  WrongDriver,
  Prepare,
  ScanError,
  NoBoardMemory,
  AllocationFailed,
  IndexFailed,
  ModeFailed,
};
const std::string& notice_box(Notice notice);
// The status box around a 26-character status text.
std::string status_box(std::string_view status_text);
// " The default IX-12/Jlaser Data has been changed to: " the value, the title.
std::string settings_changed_box(std::string_view value, std::string_view title);
const std::string& instructions_panel();

}  // namespace veldra::scan
