/*
 * Emulates the scanner driver and the JLASER board over a picture used as paper. decode_scan_codes
 * splits a parameter byte into reduction, resolution, mode and level, and Paper::scan turns the
 * grey picture into a one-bit Sheet at that resolution. ScannerDriver keeps a Sheet from its
 * set-parameters call and copies one line into the caller's buffer on each read. JlaserBoard lays
 * a line index into EMS pages when asked, fills the indexed lines from a Sheet on scan, and on
 * print puts them on a letter page written as a numbered PNG. Each call to either device is logged
 * with its registers, and a FaultPlan can make chosen calls fail.
 */
#include "platform/scan_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/numbered_files.h"
#include "platform/scan_codes.h"

namespace veldra::platform {

namespace {

struct FaultName {
  const char* name;
  DeviceFault fault;
};
// The names accepted by parse_device_fault; matching is exact and case-sensitive.
constexpr FaultName kFaultNames[] = {
    {"reset", DeviceFault::ScannerReset},           {"version", DeviceFault::ScannerVersion},
    {"parameters", DeviceFault::ScannerParameters}, {"no-board", DeviceFault::ReadNoBoard},
    {"time-out", DeviceFault::ReadTimeOut},         {"overheat", DeviceFault::ReadOverheat},
    {"paper-length", DeviceFault::ReadPaperLength}, {"data-length", DeviceFault::ReadDataLength},
    {"allocate", DeviceFault::BoardAllocate},       {"map", DeviceFault::BoardMap},
    {"index", DeviceFault::BoardIndex},             {"mode", DeviceFault::BoardMode},
    {"start", DeviceFault::BoardStart},             {"out-of-paper", DeviceFault::PrinterOutOfPaper},
    {"parity", DeviceFault::PrinterParity},         {"cartridge", DeviceFault::PrinterCartridge},
    {"jam", DeviceFault::PrinterJam},               {"busy", DeviceFault::PrinterBusy},
};

// The value a failing line read returns.
int read_error(DeviceFault fault) {
  // The values are negative ints that the scanner answer casts to 16 bits, so -2 reaches AX as
  // FFFEh. A 0 result means the fault is not a read fault.
  switch (fault) {
    case DeviceFault::ReadNoBoard: return -1;
    case DeviceFault::ReadTimeOut: return -2;
    case DeviceFault::ReadOverheat: return -4;
    case DeviceFault::ReadPaperLength: return -5;
    case DeviceFault::ReadDataLength: return -6;
    default: return 0;
  }
}

// A 0 result means the fault is not a printer fault, and the print call then goes ahead.
std::uint8_t printer_status(DeviceFault fault) {
  switch (fault) {
    case DeviceFault::PrinterOutOfPaper: return 0x90;
    case DeviceFault::PrinterParity: return 0x91;
    case DeviceFault::PrinterCartridge: return 0x92;
    case DeviceFault::PrinterJam: return 0x93;
    case DeviceFault::PrinterBusy: return 0x94;
    default: return 0;
  }
}

// Dot k of a one-bit row, most significant bit leftmost.
bool bit_at(const std::uint8_t* row, int k) { return (row[k >> 3] >> (7 - (k & 7))) & 1; }
// Unlike bit_at, this changes one dot: a set bit is white paper and a cleared bit is black. Dot 10
// is mask 20h in byte 1.
void put_bit(std::uint8_t* row, int k, bool white) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (k & 7));
  if (white)
    row[k >> 3] |= mask;
  else
    row[k >> 3] &= static_cast<std::uint8_t>(~mask);
}

}  // namespace

bool parse_device_fault(std::string_view text, FaultPlan& plan) {
  std::string_view name = text;
  int at = 1;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    const std::string_view number = text.substr(colon + 1);
    // At most six digits keeps the number below 1000000, so it cannot overflow an int. A ':' with
    // nothing after it, or any non-digit, is rejected.
    if (number.empty() || number.size() > 6) return false;
    at = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
      at = at * 10 + (c - '0');
    }
    // "jam:0" is refused, since reads are counted from 1; plan is written only when a name
    // matches.
    if (at < 1) return false;
  }
  for (const FaultName& f : kFaultNames) {
    if (name == f.name) {
      plan.fault = f.fault;
      plan.at_read = at;
      return true;
    }
  }
  return false;
}

ScanCodes decode_scan_codes(std::uint8_t codes) {
  ScanCodes c;
  // Bits 7-6 give the reduction: 0 keeps every dot, 1 every second dot, and both 2 and 3 every
  // fourth dot.
  const int reduction = codes >> 6;
  c.reduction = reduction == 0 ? 1 : reduction == 1 ? 2 : 4;
  c.dpi = kResolutionDpi[resolution_index(codes)];
  // Checked before the mode bits are read. 52h gives reduction 2, 150 DPI and the clustered
  // dither, while B5h gives reduction 4, 300 DPI, the "or" mode and level 90.
  if ((codes & 0x3F) == 0x12) {
    c.mode = ScanCodes::Mode::Clustered;
    return c;  // the density bits belong to the fatting code
  }
  const int mode = (codes >> 2) & 3;
  c.mode = mode == 0 ? ScanCodes::Mode::Normal : mode == 1 ? ScanCodes::Mode::Or : ScanCodes::Mode::Bayer;
  // 50 %, 35 % and 65 % of white.
  const int density = codes & 3;
  c.level = density == 1 ? 90 : density == 2 ? 166 : 128;
  return c;
}

// A stated resolution is believed between 25 and 4800 DPI and brought into
// that range otherwise.
Paper::Paper(GreyImage image)
    : m_image(std::move(image)), m_dpi(m_image.dpi > 0 ? std::clamp(m_image.dpi, 25.0, 4800.0) : kDefaultDpi) {}

std::shared_ptr<const Paper> Paper::load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return nullptr;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto image = decode_host_image(bytes, error);
  if (!image) return nullptr;
  if (image->width <= 0 || image->height <= 0) {
    error = file.string() + ": the picture is empty";
    return nullptr;
  }
  return std::make_shared<const Paper>(std::move(*image));
}

Paper::Sheet Paper::scan(std::uint8_t code_byte) const {
  const ScanCodes codes = decode_scan_codes(code_byte);
  // Paper at 300 DPI scanned at 75 DPI gives step 4, so scanned dot k reads paper dot floor((k +
  // 0.5) x 4) = 4k + 2.
  const double step = m_dpi / codes.dpi;  // paper dots a scanned dot
  // The nearest paper dot to the middle of each scanned dot.
  auto paper_index = [&](long scanned) { return static_cast<long>(std::floor((scanned + 0.5) * step)); };

  // No scan reaches further than this into the paper (the widest start
  // column and line plus the longest scan line and range), so a paper that
  // states a tiny resolution cannot make the sheet enormous.
  Sheet sheet;
  // A reduced dot k is the scanned dot k x reduction. With step 2 and reduction 2, dot k lands on
  // paper dot 4k + 1, and counting stops at the first such dot past the picture's width.
  while (sheet.dots < kMaxSheetDots && paper_index(static_cast<long>(sheet.dots) * codes.reduction) < m_image.width)
    ++sheet.dots;
  while (sheet.lines < kMaxSheetLines && paper_index(sheet.lines) < m_image.height) ++sheet.lines;
  // One bit per dot, rounded up to whole bytes, so 2419 dots take 303 bytes per line.
  sheet.stride = static_cast<std::size_t>(sheet.dots + 7) / 8;
  sheet.bits.assign(sheet.stride * static_cast<std::size_t>(sheet.lines), 0);

  // The column choice is the same on every line, so it is worked out once here.
  std::vector<long> columns(static_cast<std::size_t>(sheet.dots));
  for (int k = 0; k < sheet.dots; ++k) columns[static_cast<std::size_t>(k)] = paper_index(static_cast<long>(k) * codes.reduction);

  // Band by band (a multiple of the dither's four lines, so its pattern
  // runs on across the bands).
  constexpr int kBand = 64;
  GreyImage sampled;
  sampled.width = sheet.dots;
  for (int top = 0; top < sheet.lines; top += kBand) {
    sampled.height = std::min(kBand, sheet.lines - top);
    sampled.grey.resize(static_cast<std::size_t>(sheet.dots) * static_cast<std::size_t>(sampled.height));
    for (int v = 0; v < sampled.height; ++v) {
      // Each sheet line samples the nearest paper line, as with the columns; the counting loops
      // above keep both indexes inside the picture.
      const std::uint8_t* row =
          &m_image.grey[static_cast<std::size_t>(paper_index(top + v)) * static_cast<std::size_t>(m_image.width)];
      std::uint8_t* out = &sampled.grey[static_cast<std::size_t>(v) * static_cast<std::size_t>(sheet.dots)];
      for (int k = 0; k < sheet.dots; ++k) out[k] = row[columns[static_cast<std::size_t>(k)]];
    }
    std::vector<std::uint8_t> bits;
    switch (codes.mode) {
      case ScanCodes::Mode::Normal:
      case ScanCodes::Mode::Or:
        bits = to_bits(sampled, Dither::Threshold, codes.level);
        break;
      case ScanCodes::Mode::Bayer:
      case ScanCodes::Mode::Clustered: {
        // The dither patterns have no level of their own: a darker or
        // lighter density shifts the grey instead.
        const int shift = 128 - codes.level;
        // Level 166 (light) gives shift -38, darkening every grey by 38 clamped at 0; level 90
        // (dark) lightens it by 38.
        if (shift != 0)
          for (auto& g : sampled.grey) g = static_cast<std::uint8_t>(std::clamp(g + shift, 0, 255));
        bits = to_bits(sampled, codes.mode == ScanCodes::Mode::Bayer ? Dither::Bayer : Dither::Clustered);
        break;
      }
    }
    // The band's bits go in from sheet line top onwards.
    std::copy(bits.begin(), bits.end(), sheet.bits.begin() + static_cast<long>(static_cast<std::size_t>(top) * sheet.stride));
  }
  if (codes.mode == ScanCodes::Mode::Or) {
    // A dot is black when it or its right-hand neighbour is: white only
    // where both are white (the paper's edge is white).
    for (int v = 0; v < sheet.lines; ++v) {
      std::uint8_t* row = &sheet.bits[static_cast<std::size_t>(v) * sheet.stride];
      // Working left to right in place is sound because dot k reads only dot k + 1, which is not
      // yet rewritten. The last dot has no right neighbour and keeps its value.
      for (int k = 0; k + 1 < sheet.dots; ++k) put_bit(row, k, bit_at(row, k) && bit_at(row, k + 1));
    }
  }
  return sheet;
}

// The output starts all white, and only black dots are cleared into it. A line outside the sheet
// comes back blank, and a line that runs past the sheet's right edge ends in white.
void Paper::Sheet::line(int v, int first_dot, std::uint8_t* out, std::size_t bytes) const {
  std::memset(out, 0xFF, bytes);
  if (v < 0 || v >= lines) return;
  const std::uint8_t* row = &bits[static_cast<std::size_t>(v) * stride];
  const long dots_out = static_cast<long>(bytes) * 8;
  for (long x = 0; x < dots_out; ++x) {
    const long k = first_dot + x;
    if (k >= dots) break;
    if (!bit_at(row, static_cast<int>(k))) put_bit(out, static_cast<int>(x), false);
  }
}

// ---------------------------------------------------------------- scanner

std::uint16_t ScannerDriver::call(const Registers& in) {
  // Only AX changes; the logged out copy keeps the caller's other registers and buffer.
  Registers out = in;
  out.set_ax(answer(in));
  m_calls.push_back({0x7F, in, out});
  return out.ax();
}

std::uint16_t ScannerDriver::answer(const Registers& in) {
  constexpr std::uint16_t kFailed = 0xFFFF;
  // Without paper, AX comes back as it went in.
  if (!m_paper) return in.ax();  // nothing hooked the vector: the call does nothing
  switch (in.ah) {
    case 0x00:  // reset
      if (m_faults.fault == DeviceFault::ScannerReset) return kFailed;
      // Dropping the sheet means a read before the next set-parameters call returns -6.
      m_sheet.reset();
      m_line = 0;
      m_reads = 0;
      return 0;
    case 0x0A:  // version: an IXHND2 driver answers with a level of 0 or more
      if (m_faults.fault == DeviceFault::ScannerVersion) return 0x0AFF;
      return 0x0002;
    case 0x01: {  // set parameters
      if (m_faults.fault == DeviceFault::ScannerParameters) return kFailed;
      // CX is the line width in dots and must be a whole number of bytes, so 2560 gives 320-byte
      // lines while 0 or 100 fail.
      if (in.cx == 0 || in.cx % 8 != 0) return kFailed;
      // The sheet is rescanned only when the code byte changes, so repeated set-parameters calls
      // with the same byte reuse it.
      if (!m_sheet || m_codes != in.al) m_sheet = m_paper->scan(in.al);
      m_codes = in.al;
      m_width_bytes = in.cx / 8;
      m_first_dot = in.bx;
      m_line = 0;
      return 0;
    }
    // A skip is not checked against the sheet, so skipping past the bottom makes later reads
    // return -3.
    case 0x03:  // skip a line
      ++m_line;
      return 0;
    case 0x02: {  // read a line
      if (!m_sheet || !in.buffer) return static_cast<std::uint16_t>(-6);
      ++m_reads;
      // m_reads counts every read since reset, failed ones included, and a read fault applies from
      // read at_read onwards. With "time-out:3", reads 1 and 2 succeed and every later read
      // returns FFFEh.
      if (const int error = read_error(m_faults.fault); error != 0 && m_reads >= m_faults.at_read)
        return static_cast<std::uint16_t>(error);
      if (m_line >= m_sheet->lines) return static_cast<std::uint16_t>(-3);
      m_sheet->line(m_line++, m_first_dot, in.buffer, static_cast<std::size_t>(m_width_bytes));
      // A successful read returns the number of bytes stored, which is CX/8 from set-parameters.
      return static_cast<std::uint16_t>(m_width_bytes);
    }
    default:
      return kFailed;
  }
}

// ---------------------------------------------------------------- board

Registers JlaserBoard::call(const Registers& in) {
  Registers out = answer(in);
  m_calls.push_back({0x67, in, out});
  return out;
}

Registers JlaserBoard::answer(const Registers& in) {
  Registers out = in;
  auto status = [&](std::uint8_t s) {
    out.ah = s;
    return out;
  };
  // With no EMS driver installed, every board function fails with 80h before its number is looked
  // at.
  if (!m_ems.installed()) return status(0x80);
  switch (in.ah) {
    case 0x43: {  // allocate pages
      if (m_faults.fault == DeviceFault::BoardAllocate) return status(0x88);
      std::uint16_t handle = 0;
      const std::uint8_t s = m_ems.allocate(in.bx, handle);
      // The new handle is returned in DX only on success; on failure DX keeps the caller's value.
      if (s == 0) out.dx = handle;
      return status(s);
    }
    case 0x44:  // map a page
      if (m_faults.fault == DeviceFault::BoardMap) return status(0x8A);
      return status(m_ems.map(in.dx, in.bx, in.al));
    case 0x45: {  // deallocate
      const std::uint8_t s = m_ems.release(in.dx);
      // Releasing the board's own handle clears the index, the mode and the window page, so its
      // freed memory can no longer be reached through board_line or memory.
      if (s == 0 && in.dx == m_handle) {
        m_handle = 0;
        m_lines = 0;
        m_mode_set = false;
        m_window_page = -1;
      }
      return status(s);
    }
    case 0x47:
      return status(m_ems.save_map(in.dx));
    case 0x48:
      return status(m_ems.restore_map(in.dx));
    case 0x3D: {  // build the line index
      if (m_faults.fault == DeviceFault::BoardIndex) return status(0x80);
      std::uint16_t lines = 0;
      const std::uint8_t s = build_index(in.dx, in.bx, lines);
      if (s == 0) out.bx = lines;
      return status(s);
    }
    case 0x3B:  // density and mode, and where the scan starts
      if (m_faults.fault == DeviceFault::BoardMode) return status(0x80);
      // The mode needs a built index (m_handle), and the width is in dots, from 1 up to one
      // 320-byte line, 2560 dots.
      if (m_handle == 0 || in.cx == 0 || in.cx > kLineBytes * 8) return status(0x80);
      m_codes = in.al;
      m_start_column = in.bx;
      m_width_dots = in.cx;
      m_start_line = in.dx;
      m_mode_set = true;
      return status(0);
    case 0x3E:  // ready the scanner
      if (m_faults.fault == DeviceFault::BoardStart || !m_paper) return status(0x80);
      m_armed = true;
      return status(0);
    case 0x3C:  // scan
      // Each ready call permits one scan; a second 3Ch needs another 3Eh first.
      if (!m_armed) return status(0x80);
      m_armed = false;
      scan_into_board();
      return status(0);
    case 0x3F:  // print
      // A printer fault is reported before any page is composed, so no file is written in that
      // case.
      if (const std::uint8_t s = printer_status(m_faults.fault); s != 0) return status(s);
      return status(print_page());
    default:
      return status(0x84);  // no such function
  }
}

std::uint8_t JlaserBoard::build_index(std::uint16_t handle, std::uint16_t pages, std::uint16_t& lines) {
  // The index lies in the frame's physical page 1, which must show the
  // first page of the board memory; the line pages follow the first four.
  std::uint8_t* first = m_ems.logical_page(handle, 0);
  // first is what frame physical page 1 shows, so the A words start at its offset 0 and the V
  // words at 2000h.
  if (!first || m_ems.physical_page(1) != first) return 0x80;
  // The handle needs the four leading pages plus the requested line pages.
  if (pages == 0 || m_ems.pages_of(handle) < kFirstLinePage + pages) return 0x80;
  // At most 4096 lines: 81 pages would give 4131 lines, so 4096 are indexed.
  const int count = std::min(static_cast<int>(pages) * kLinesPerPage, kIndexLines);
  for (int n = 0; n < count; ++n) {
    const auto page = static_cast<std::uint8_t>(kFirstLinePage + n / kLinesPerPage);
    const auto paragraphs64 = static_cast<std::uint8_t>(n % kLinesPerPage * kLineBytes / 64);
    const std::uint16_t a = kWindowSegment;
    const auto v = static_cast<std::uint16_t>(paragraphs64 << 8 | page);
    first[2 * n] = static_cast<std::uint8_t>(a);
    first[2 * n + 1] = static_cast<std::uint8_t>(a >> 8);
    first[0x2000 + 2 * n] = static_cast<std::uint8_t>(v);
    first[0x2000 + 2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  // A blank sheet: every line white.
  for (std::uint16_t p = 0; p < pages; ++p)
    std::memset(m_ems.logical_page(handle, static_cast<std::uint16_t>(kFirstLinePage + p)), 0xFF,
                EmsDriver::kPageBytes);
  m_handle = handle;
  m_lines = count;
  // A new index clears the mode, so 3Bh must be called again before a scan fills these lines.
  m_mode_set = false;
  lines = static_cast<std::uint16_t>(count);
  return 0;
}

void JlaserBoard::out_port(std::uint16_t port, std::uint8_t value) {
  m_ports.push_back({port, value});
  // A write to port E000h selects which logical page of the board memory the window segment shows.
  if (port == kWindowSegment) m_window_page = value;
}

std::uint8_t* JlaserBoard::memory(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
  if (segment == EmsDriver::kFrameSegment) {
    const int physical = offset / EmsDriver::kPageBytes;
    const std::size_t within = offset % EmsDriver::kPageBytes;
    // The request must stay within one physical page and that page must be mapped; otherwise
    // nullptr.
    if (within + length > EmsDriver::kPageBytes || !m_ems.physical_page(physical)) return nullptr;
    return m_ems.physical_page(physical) + within;
  }
  // Only line pages (4 and on) can be shown through the window, and only once an index exists.
  if (segment == kWindowSegment && m_handle != 0 && m_window_page >= kFirstLinePage) {
    std::uint8_t* page = m_ems.logical_page(m_handle, static_cast<std::uint16_t>(m_window_page));
    if (!page || offset + length > EmsDriver::kPageBytes) return nullptr;
    return page + offset;
  }
  return nullptr;
}

std::uint8_t* JlaserBoard::board_line(int n) {
  if (m_handle == 0 || n < 0 || n >= m_lines) return nullptr;
  // Line n lies on page 4 + n/51, at offset (n % 51) x 320; nullptr for n outside the index.
  std::uint8_t* page = m_ems.logical_page(m_handle, static_cast<std::uint16_t>(kFirstLinePage + n / kLinesPerPage));
  return page ? page + static_cast<std::size_t>(n % kLinesPerPage) * kLineBytes : nullptr;
}

void JlaserBoard::scan_into_board() {
  m_scanned = true;
  if (m_handle != 0 && m_mode_set) {
    const Paper::Sheet sheet = m_paper->scan(m_codes);
    const std::size_t bytes = m_width_dots / 8u;
    for (int n = 0; n < m_lines; ++n)
      sheet.line(m_start_line + n, m_start_column * 8, board_line(n), bytes);
    // Emptying the copier sheet makes the next print use the board lines instead.
    m_copier_sheet.clear();
    return;
  }
  // No board memory: the board copies on its own, at 300 DPI.
  const Paper::Sheet sheet = m_paper->scan(kResolution300);
  constexpr std::size_t kBytes = kCopierWidth / 8;
  m_copier_sheet.assign(kBytes * kCopierHeight, 0xFF);
  for (int n = 0; n < kCopierHeight; ++n) sheet.line(kCopierTop + n, kCopierLeft, &m_copier_sheet[n * kBytes], kBytes);
}

std::uint8_t JlaserBoard::print_page() {
  // 2550 dots round up to 319 bytes per line; the page starts white.
  constexpr std::size_t kStride = (kPageWidthDots + 7) / 8;
  std::vector<std::uint8_t> page(kStride * kPageHeightDots, 0xFF);
  // Only black dots are copied onto the page, and dots past 2550 or lines outside 0..3299 are
  // dropped.
  auto place = [&](const std::uint8_t* row, int bytes, int left_dot, int line) {
    if (line < 0 || line >= kPageHeightDots) return;
    std::uint8_t* out = &page[static_cast<std::size_t>(line) * kStride];
    for (int x = 0; x < bytes * 8; ++x) {
      const int dot = left_dot + x;
      if (dot >= kPageWidthDots) break;
      if (!bit_at(row, x)) put_bit(out, dot, false);
    }
  };
  if (m_handle != 0 && m_mode_set) {
    for (int n = 0; n < m_lines; ++n) place(board_line(n), m_width_dots / 8, m_start_column * 8, m_start_line + n);
  } else if (!m_copier_sheet.empty()) {
    constexpr int kBytes = kCopierWidth / 8;
    for (int n = 0; n < kCopierHeight; ++n) place(&m_copier_sheet[static_cast<std::size_t>(n) * kBytes], kBytes, kCopierLeft, kCopierTop + n);
    // The copier sheet is printed once. A second print with no new scan gives a blank page, while
    // board lines print again as often as asked.
    m_copier_sheet.clear();
  }
  const std::vector<std::uint8_t> png =
      encode_bits_png(page.data(), static_cast<int>(kStride), kPageWidthDots, kPageHeightDots, 300);
  const std::optional<std::filesystem::path> file = write_next_free(m_folder, "JLASER", ".PNG", png);
  // When no numbered file can be written, the print reports 90h as its status.
  if (!file) return 0x90;  // the printer's "out of paper"
  m_printed.push_back(*file);
  return 0;
}

}  // namespace veldra::platform
