#pragma once
// Stand-ins for the scanning hardware: the scanner driver on software
// interrupt 7Fh and the JLASER board, whose driver is the EMS driver with
// board functions of its own on interrupt 67h. The program reaches them only
// through registers, the interrupt vector, an I/O port and real-mode memory,
// as it would reach the real drivers; the stand-ins record every call so
// that tests can check the sequence and the parameter bytes.
//
// The "paper" in the scanner is a picture file: a PBM or a PNG (a grey or
// colour picture is thresholded or dithered as the mode says) taken at 300
// dots per inch unless the PNG states its own resolution.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_images.h"
#include "platform/memory.h"

namespace veldra::platform {

// What a driver call passes in and gets back.
struct Registers {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint8_t* buffer = nullptr;  // ES:DI, where a driver stores data

  std::uint16_t ax() const { return static_cast<std::uint16_t>(ah << 8 | al); }
  void set_ax(std::uint16_t value) {
    ah = static_cast<std::uint8_t>(value >> 8);
    al = static_cast<std::uint8_t>(value);
  }
};

// Software interrupt 7Fh, the scanner's resident driver.
class ScannerInterrupt {
 public:
  virtual ~ScannerInterrupt() = default;
  // The segment word of the interrupt's vector (linear address 1FEh): 0 when
  // no driver has hooked it.
  virtual std::uint16_t vector_segment() const = 0;
  // AX on return.
  virtual std::uint16_t call(const Registers& in) = 0;
};

// Interrupt 67h with the JLASER board's functions, the board's I/O port and
// the real-mode memory where the EMS page frame and the board's window lie.
class BoardInterrupt {
 public:
  virtual ~BoardInterrupt() = default;
  // The registers on return; AH = 0 is success.
  virtual Registers call(const Registers& in) = 0;
  virtual void out_port(std::uint16_t port, std::uint8_t value) = 0;
  // `length` bytes at segment:offset; nullptr when no memory is there.
  virtual std::uint8_t* memory(std::uint16_t segment, std::uint16_t offset, std::size_t length) = 0;
};

// Ways the simulated devices can be told to fail, for tests (--device-fault).
enum class DeviceFault {
  None,
  ScannerReset,       // the reset call reports failure
  ScannerVersion,     // the driver does not answer the version call (an older driver)
  ScannerParameters,  // the set-parameters call reports failure
  ReadNoBoard,        // a line read returns -1
  ReadTimeOut,        // -2
  ReadOverheat,       // -4
  ReadPaperLength,    // -5
  ReadDataLength,     // -6
  BoardAllocate,      // the board's EMS allocation is refused
  BoardMap,           // mapping a board page is refused
  BoardIndex,         // building the line index fails
  BoardMode,          // setting density and mode fails
  BoardStart,         // starting the board's scan fails
  PrinterOutOfPaper,  // the board's printer reports 90h
  PrinterParity,      // 91h
  PrinterCartridge,   // 92h
  PrinterJam,         // 93h
  PrinterBusy,        // 94h
};

struct FaultPlan {
  DeviceFault fault = DeviceFault::None;
  int at_read = 1;  // for the line-read faults: which read fails (1 = the first)
};

// "NAME" or "NAME:N" (N the line read that fails); false for an unknown name.
// The names: reset, version, parameters, no-board, time-out, overheat,
// paper-length, data-length, allocate, map, index, mode, start,
// out-of-paper, parity, cartridge, jam, busy.
bool parse_device_fault(std::string_view text, FaultPlan& plan);

// The codes of the parameter byte, as the devices read them: reduction in
// bits 7-6 (40h a half, 80h a quarter), resolution in bits 5-4 (75, 150, 200,
// 300 DPI), mode in bits 3-2 (4 "or", 8 dither) and density in bits 1-0
// (1 dark, 2 light). The fatting dither's code 12h shares bit 4 with the
// resolution and bit 1 with the density, so no device can tell it from a
// 150 DPI light scan in the normal mode: the devices take a byte whose low
// six bits are 12h for the fatting dither at 150 DPI. With 200 or 300 DPI
// the fatting code turns the byte into a 300 DPI light scan.
struct ScanCodes {
  enum class Mode { Normal, Or, Bayer, Clustered };
  int reduction = 1;  // every n-th dot of a line is kept
  int dpi = 75;
  Mode mode = Mode::Normal;
  int level = 128;    // a grey at or above it is white paper
};
ScanCodes decode_scan_codes(std::uint8_t codes);

// The paper in the scanner.
class Paper {
 public:
  static constexpr double kDefaultDpi = 300;
  // The most of the paper a scan can reach: start column 1023 plus a
  // 320-byte line, start line 65535 plus a 4096-line range.
  static constexpr int kMaxSheetDots = 8 * (1024 + 320);
  static constexpr int kMaxSheetLines = 65536 + 4096;

  explicit Paper(GreyImage image);
  // The picture file; empty with a message when it cannot be read.
  static std::shared_ptr<const Paper> load(const std::filesystem::path& file, std::string& error);

  double dpi() const { return m_dpi; }
  int width() const { return m_image.width; }
  int height() const { return m_image.height; }

  // The paper as a scan with these codes sees it: one bit a dot (set =
  // white paper), at the scan resolution, each line cut by the reduction.
  struct Sheet {
    int dots = 0;   // dots a line
    int lines = 0;  // lines down to the paper's bottom
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
    // `bytes` bytes of line `line` from dot `first_dot`; dots off the paper
    // are white.
    void line(int line, int first_dot, std::uint8_t* out, std::size_t bytes) const;
  };
  Sheet scan(std::uint8_t codes) const;

 private:
  GreyImage m_image;
  double m_dpi;
};

// One recorded driver call.
struct DeviceCall {
  std::uint8_t interrupt = 0;  // 7Fh or 67h
  Registers in;
  Registers out;
};
struct PortWrite {
  std::uint16_t port = 0;
  std::uint8_t value = 0;
};

// The scanner driver (generation IXHND2). Without paper it is not installed:
// its interrupt vector is empty and it answers nothing.
class ScannerDriver final : public ScannerInterrupt {
 public:
  static constexpr std::uint16_t kDriverSegment = 0x0C80;

  ScannerDriver(std::shared_ptr<const Paper> paper, FaultPlan faults = {})
      : m_paper(std::move(paper)), m_faults(faults) {}

  std::uint16_t vector_segment() const override { return m_paper ? kDriverSegment : 0; }
  std::uint16_t call(const Registers& in) override;

  const std::vector<DeviceCall>& calls() const { return m_calls; }
  void clear_calls() { m_calls.clear(); }

 private:
  std::uint16_t answer(const Registers& in);

  std::shared_ptr<const Paper> m_paper;
  FaultPlan m_faults;
  std::optional<Paper::Sheet> m_sheet;
  std::uint8_t m_codes = 0;
  int m_width_bytes = 0;
  int m_first_dot = 0;
  int m_line = 0;
  int m_reads = 0;
  std::vector<DeviceCall> m_calls;
};

// The JLASER board on the expanded memory pool. Board memory is allocated
// under a handle of its own; building the index writes, for each line n, a
// word A at frame offset 4000h + 2n and a word V at 6000h + 2n: writing the
// low byte of V to port A shows a page of board memory at segment A, where
// the line's bytes begin at offset 64 x (high byte of V). Each index page
// after the first four holds 51 lines of 320 bytes. The board's scan fills
// the lines from the paper, its printer puts them on a letter page at 300 x
// 300 DPI written as JLASER1.PNG, JLASER2.PNG, ... (the next free number) in
// the print folder. Started with no board memory set up, the board copies:
// it scans its copier area (2416 x 3160 dots from dot 144 of line 1) into a
// sheet of its own, and prints that.
class JlaserBoard final : public BoardInterrupt {
 public:
  static constexpr std::uint16_t kWindowSegment = 0xE000;  // also the port that selects the window's page
  static constexpr int kLinesPerPage = 51;
  static constexpr int kLineBytes = 320;
  static constexpr int kIndexLines = 4096;
  static constexpr int kFirstLinePage = 4;
  static constexpr int kPageWidthDots = 2550;  // letter paper at 300 DPI
  static constexpr int kPageHeightDots = 3300;
  static constexpr int kCopierLeft = 144, kCopierWidth = 2416, kCopierTop = 1, kCopierHeight = 3160;

  JlaserBoard(EmsDriver& ems, std::shared_ptr<const Paper> paper, std::filesystem::path print_folder,
              FaultPlan faults = {})
      : m_ems(ems), m_paper(std::move(paper)), m_folder(std::move(print_folder)), m_faults(faults) {}

  Registers call(const Registers& in) override;
  void out_port(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t* memory(std::uint16_t segment, std::uint16_t offset, std::size_t length) override;

  const std::vector<DeviceCall>& calls() const { return m_calls; }
  const std::vector<PortWrite>& port_writes() const { return m_ports; }
  void clear_calls() {
    m_calls.clear();
    m_ports.clear();
  }
  // The pages printed so far.
  const std::vector<std::filesystem::path>& printed() const { return m_printed; }

 private:
  Registers answer(const Registers& in);
  std::uint8_t build_index(std::uint16_t handle, std::uint16_t pages, std::uint16_t& lines);
  std::uint8_t* board_line(int n);
  void scan_into_board();
  std::uint8_t print_page();

  EmsDriver& m_ems;
  std::shared_ptr<const Paper> m_paper;
  std::filesystem::path m_folder;
  FaultPlan m_faults;

  std::uint16_t m_handle = 0;  // the board memory with a line index, 0 for none
  int m_lines = 0;
  bool m_mode_set = false;
  std::uint8_t m_codes = 0;
  std::uint16_t m_start_column = 0;  // bytes
  std::uint16_t m_width_dots = 0;
  std::uint16_t m_start_line = 0;
  bool m_armed = false;
  bool m_scanned = false;
  std::vector<std::uint8_t> m_copier_sheet;  // the copier's own lines, 302 bytes each
  int m_window_page = -1;

  std::vector<DeviceCall> m_calls;
  std::vector<PortWrite> m_ports;
  std::vector<std::filesystem::path> m_printed;
};

}  // namespace veldra::platform
