/*
 * Implements the scan menu's leaves. install() binds menu paths to range and locate, setting
 * stores, scans, board print and copy, and instruction panels. Scanner scans talk to the scanner
 * interrupt one line at a time. Board operations save the program's expanded-memory mapping,
 * allocate and map board pages, and must put things back through release_board_memory(), which
 * install() also hooks into every device notice. Lines from either source pass through
 * line_loop(), which batches them in m_buffer before the page placer takes them. The settings,
 * instruction, scan and print leaves end by throwing core::LeaveMenuLevel, directly or through a
 * notice.
 */
#include "scan/leaves/scan_leaves.h"

#include <cstring>

#include "core/page_window.h"
#include "core/resume.h"

namespace veldra::scan {

ScanLeaves::ScanLeaves(core::PageStore& page, core::ExpandedMemory& expanded, core::ConfigRecord& config,
                       print::DeviceAreaLeaves& area, display::View& view, ui::ScreenText& text, ui::KeyRoutine& keys,
                       ui::Sound& sound, ui::MenuEngine& menu, core::Progress& busy, Devices devices)
    : m_page(page),
      m_expanded(expanded),
      m_config(config),
      m_area(area),
      m_view(view),
      m_text(text),
      m_keys(keys),
      m_sound(sound),
      m_menu(menu),
      m_busy(busy),
      m_devices(devices) {}

void ScanLeaves::install() {
  // Every way out through a device notice gives the board memory back.
  m_area.on_device_notice = [this] { release_board_memory(); };

  for (const char* menu : {"SCAN/IX-12", "SCAN/JLASER", "SCAN/PRINCTN", "SCAN/NEWJL"}) {
    const std::string m = menu;
    // For all four scanner menus, RANGE and LOCATE work on the area shared with printing.
    m_menu.set_handler(m + "/RANGE", [this] { m_area.range(); });
    m_menu.set_handler(m + "/LOCATE", [this] { m_area.locate(); });
  }
  for (const SettingLeaf& leaf : setting_leaves())
    m_menu.set_handler(leaf.path, [this, &leaf] { store_setting(leaf); });

  m_menu.set_handler("SCAN/IX-12/SCAN", [this] { scanner_scan(VersionCheck::Check); });
  m_menu.set_handler("SCAN/PRINCTN/SCAN", [this] { scanner_scan(VersionCheck::Check); });
  // The Princeton menu's fifth entry scans without asking the driver's
  // version.
  m_menu.set_handler("SCAN/PRINCTN/INSTRUCT", [this] { scanner_scan(VersionCheck::Skip); });
  for (const char* panel : {"SCAN/IX-12/INSTRUCT", "SCAN/JLASER/INSTRUC", "SCAN/NEWJL/INSTRUC"})
    m_menu.set_handler(panel, [this] { instructions(); });
  for (const char* menu : {"SCAN/JLASER", "SCAN/NEWJL"}) {
    const std::string m = menu;
    m_menu.set_handler(m + "/SCAN", [this] { jlaser_scan(); });
    m_menu.set_handler(m + "/PRINT", [this] { jlaser_print(); });
    m_menu.set_handler(m + "/COPY", [this] { jlaser_copy(); });
  }
}

void ScanLeaves::show_box(std::string_view box, int x, int y) {
  m_text.left_margin = x;
  m_text.x = x;
  m_text.y = y;
  m_text.draw_run(box);
}

void ScanLeaves::notice(Notice which) { device_notice(notice_box(which)); }

void ScanLeaves::device_notice(std::string_view box) {
  m_area.device_notice(box);
  throw core::LeaveMenuLevel{};  // the device notice leaves the level itself
}

core::Range ScanLeaves::prepare() { return m_area.prepare(); }

// ------------------------------------------------------------ settings leaves

void ScanLeaves::store_setting(const SettingLeaf& leaf) {
  switch (leaf.setting) {
    case ScanSetting::Reduction: m_codes.reduction = leaf.code; break;
    // The resolution goes to the area rather than m_codes, because printing reads the same code.
    case ScanSetting::Resolution: m_area.set_resolution_code(leaf.code); break;
    case ScanSetting::Mode: m_codes.mode = leaf.code; break;
    case ScanSetting::Density: m_codes.density = leaf.code; break;
  }
  show_box(settings_changed_box(leaf.value, setting_title(leaf.setting)), 64, 48);
  m_keys.read();
  m_sound.blip();
  m_view.refresh();
  m_text.left_margin = 0;
  throw core::LeaveMenuLevel{};
}

void ScanLeaves::instructions() {
  m_view.refresh();
  show_box(instructions_panel(), 40, 8);
  m_keys.read();
  m_sound.blip();
  m_view.refresh();
  m_text.left_margin = 0;
  throw core::LeaveMenuLevel{};
}

// ------------------------------------------------------------ the line loop

template <typename Read, typename Place>
void ScanLeaves::line_loop(const core::Range& window, Read read, Place place) {
  // Reads lines of w bytes into m_buffer, inverting each one under negative polarity, and calls
  // place once at least kBatchBytes have gathered. read returning false ends the loop; place
  // returning false means the page is full. d can reach kBatchBytes - 1 before another line lands,
  // so m_buffer must hold kBatchBytes - 1 + w bytes.
  const std::uint32_t w = window.width_bytes;
  const bool negative = m_config.scan_polarity() == core::Polarity::Negative;
  std::size_t d = 0;
  for (std::uint32_t n = 0; n < window.height_lines; ++n) {
    if (!read(n, m_buffer + d)) break;
    if (negative)
      for (std::uint32_t i = 0; i < w; ++i) m_buffer[d + i] ^= 0xFF;
    d += w;
    if (d >= kBatchBytes) {
      m_busy.step();
      const bool room = place(m_buffer, d);
      d = 0;
      if (!room) return;  // the window is full: nothing is left to place
    }
    bool esc = false;
    // All pending keys are drained every line; an Esc anywhere among them stops the loop after the
    // current line.
    while (const auto key = m_keys.poll_keyboard())
      if (key->key_class == ui::kEsc) esc = true;
    if (esc) {
      m_sound.blip();
      m_sound.blop();
      m_sound.blip();
      break;
    }
  }
  // Whatever is left over is placed at the end; a full page at this point changes nothing.
  if (d > 0) place(m_buffer, d);
}

// ------------------------------------------------------------ scanner scan

void ScanLeaves::scanner_scan(VersionCheck check) {
  const core::Range window = prepare();
  platform::ScannerInterrupt& scanner = m_devices.scanner;
  // A zero vector segment is taken to mean that no scanner driver is present.
  if (scanner.vector_segment() == 0) notice(Notice::NoDriver);
  core::PagePlacer placer(m_page, window);
  if (!scanner_accepted(scanner.call(scanner_reset()))) notice(Notice::NotResponding);
  if (check == VersionCheck::Check && !scanner_accepted(scanner.call(scanner_version())))
    notice(Notice::WrongDriver);
  if (!scanner_accepted(scanner.call(scanner_parameters(parameter(), window.width_bytes, m_area.area().start_column))))
    notice(Notice::NotResponding);

  show_box(notice_box(Notice::Prepare), 64, 48);
  const ui::KeyValue key = m_keys.read();
  m_text.left_margin = 0;
  // Esc at the prompt leaves before any line is read or placed.
  if (key.key_class == ui::kEsc) throw core::LeaveMenuLevel{};

  m_busy.reset();
  placer.begin(window.width_bytes, window.height_lines);
  // The scanner is advanced past the lines above the start line; the results of these calls are
  // not checked.
  for (std::uint32_t i = 0; i < m_area.area().start_line; ++i) scanner.call(scanner_skip_line());
  line_loop(
      window,
      [&](std::uint32_t, std::uint8_t* destination) {
        const std::uint16_t ax = scanner.call(scanner_read_line(destination));
        switch (read_result(ax)) {
          case ReadResult::Stored: return true;
          case ReadResult::EndOfPage: return false;
          case ReadResult::Failed: break;
        }
        // A failed read leaves through the device notice, so the lambda never falls off its end.
        device_notice(status_box(read_status_text(static_cast<std::int16_t>(ax))));
      },
      [&](const std::uint8_t* rows, std::size_t bytes) { return !placer.place(rows, bytes); });

  m_sound.blip();
  m_sound.blip();
  m_view.refresh();
  throw core::LeaveMenuLevel{};
}

// ------------------------------------------------------------ the board

void ScanLeaves::board_check() {
  if (m_expanded.frame_segment() == 0) notice(Notice::NoDriver);
  board_call(ems_save_map(program_handle()));
  // Once the map is saved, the flag makes every later release restore it, even if allocation never
  // happens.
  m_program_map_saved = true;
}

void ScanLeaves::board_memory_setup(const core::Range& window) {
  // One page more than board_pages() gives is needed, so 20 board pages require 21 free pages.
  const std::uint16_t pages = board_pages(window.height_lines);
  if (pages + 1u > m_expanded.free_pages()) notice(Notice::NoBoardMemory);
  const platform::Registers allocated = board_call(ems_allocate(static_cast<std::uint16_t>(pages + 1)));
  if (!board_accepted(allocated)) notice(Notice::AllocationFailed);
  m_board_handle = allocated.dx;
  // m_held is set before the mappings, so a notice for a failed map still deallocates through the
  // release hook.
  m_held = true;
  for (const PageMapping& m : kBoardMappings)
    if (!board_accepted(board_call(ems_map(m.physical, m.logical, m_board_handle)))) notice(Notice::AllocationFailed);
  if (!board_accepted(board_call(board_build_index(m_board_handle, pages)))) notice(Notice::IndexFailed);
  const core::DeviceArea& area = m_area.area();
  if (!board_accepted(board_call(board_set_mode(parameter(), area.start_column, window.width_bytes, area.start_line))))
    notice(Notice::ModeFailed);
}

void ScanLeaves::board_start() {
  show_box(notice_box(Notice::Prepare), 64, 48);
  const ui::KeyValue key = m_keys.read();
  if (key.key_class == ui::kEsc) {
    m_sound.blip();
    m_text.left_margin = 0;
    // Esc here releases the memory itself, because it leaves without going through a device
    // notice.
    release_board_memory();
    throw core::LeaveMenuLevel{};
  }
  m_sound.blip();
  m_view.refresh();
  m_busy.reset();
  m_text.left_margin = 0;
  if (!board_accepted(board_call(board_ready_scanner()))) notice(Notice::ScanError);
  if (!board_accepted(board_call(board_scan()))) notice(Notice::ScanError);
}

void ScanLeaves::release_board_memory() {
  // The program's mapping comes back whenever the board check saved it,
  // also when the board memory was never allocated: a saved mapping left
  // behind would be restored by a later operation over a page that has
  // moved on since.
  if (m_held) board_call(ems_deallocate(m_board_handle));
  if (m_program_map_saved) board_call(ems_restore_map(program_handle()));
  m_held = false;
  m_program_map_saved = false;
  m_board_handle = 0;
}

void ScanLeaves::swap_to_program() {
  // Keeps the board's mapping before bringing back the program's, so swap_to_board() can restore
  // it after page work.
  board_call(ems_save_map(m_board_handle));
  board_call(ems_restore_map(program_handle()));
}

void ScanLeaves::swap_to_board() {
  board_call(ems_save_map(program_handle()));
  board_call(ems_restore_map(m_board_handle));
}

std::uint8_t* ScanLeaves::board_line(std::uint32_t n, std::uint32_t bytes) {
  platform::BoardInterrupt& board = m_devices.board;
  const std::uint16_t frame = m_expanded.frame_segment();
  // Per-line entries in two index tables, two bytes each and low byte first, give the values that
  // scan::board_line() turns into a port, page, segment and offset.
  const std::uint8_t* a = board.memory(frame, static_cast<std::uint16_t>(kIndexOffset + 2 * n), 2);
  const std::uint8_t* v = board.memory(frame, static_cast<std::uint16_t>(kIndexValueOffset + 2 * n), 2);
  if (!a || !v) return nullptr;
  const BoardLine line = scan::board_line(static_cast<std::uint16_t>(a[0] | a[1] << 8),
                                          static_cast<std::uint16_t>(v[0] | v[1] << 8));
  // The board page is selected through its port before the line's memory is handed out.
  board.out_port(line.port, line.page);
  return board.memory(line.segment, line.offset, bytes);
}

void ScanLeaves::jlaser_scan() {
  // The map is saved before prepare(), so an empty-area notice still restores it through the
  // release hook.
  board_check();
  const core::Range window = prepare();
  core::PagePlacer placer(m_page, window);
  board_memory_setup(window);
  board_start();

  m_busy.reset();
  placer.begin(window.width_bytes, window.height_lines);
  line_loop(
      window,
      [&](std::uint32_t n, std::uint8_t* destination) {
        const std::uint8_t* line = board_line(n, window.width_bytes);
        if (!line) notice(Notice::IndexFailed);
        std::memcpy(destination, line, window.width_bytes);
        return true;
      },
      [&](const std::uint8_t* rows, std::size_t bytes) {
        // The page store is only reachable under the program's mapping, so placing swaps out of
        // the board's pages and back again.
        swap_to_program();
        const bool room = !placer.place(rows, bytes);
        swap_to_board();
        return room;
      });

  release_board_memory();
  m_sound.blip();
  m_sound.blip();
  m_view.refresh();
  throw core::LeaveMenuLevel{};
}

void ScanLeaves::jlaser_print() {
  // The board's printer takes its lines through the line index, so print
  // sets up board memory as a scan does (without the board's scan).
  board_check();
  const core::Range window = prepare();
  board_memory_setup(window);
  m_busy.reset();

  core::PageExtractor extractor(m_page, window);
  auto fetch = [&] {
    swap_to_program();
    const std::uint32_t rows = extractor.next_chunk(m_buffer, m_buffer_bytes);
    swap_to_board();
    if (rows > 0) m_busy.step();
    return rows;
  };
  // fetch() refills m_buffer with the next chunk of rows. The loop stops when the extractor gives
  // 0 rows or the window height is reached.
  std::uint32_t rows = fetch();
  std::uint32_t row = 0;
  for (std::uint32_t n = 0; rows > 0 && n < window.height_lines; ++n) {
    std::uint8_t* line = board_line(n, window.width_bytes);
    if (!line) notice(Notice::IndexFailed);
    std::memcpy(line, m_buffer + static_cast<std::size_t>(row) * window.width_bytes, window.width_bytes);
    if (++row == rows) {
      rows = fetch();
      row = 0;
    }
  }

  const platform::Registers printed = board_call(board_print());
  // A nonzero AH becomes a printer status notice, and the release hook gives the board memory
  // back.
  if (printed.ah != 0) device_notice(status_box(printer_status_text(printed.ah)));
  release_board_memory();
  m_sound.blip();
  m_sound.blip();
  m_view.refresh();
  throw core::LeaveMenuLevel{};
}

void ScanLeaves::jlaser_copy() {
  board_check();
  core::DeviceArea& area = m_area.area();
  // Copying overwrites the stored range and start location with fixed copier values, and it starts
  // the board without setting up board memory.
  area.start_column = kCopierLeftByte;
  area.start_line = kCopierTopLine;
  area.left_byte = kCopierLeftByte;
  area.right_byte = kCopierRightByte;
  area.top_line = kCopierTopLine;
  area.bottom_line = kCopierBottomLine;
  board_start();
  const platform::Registers printed = board_call(board_print());
  if (printed.ah != 0) device_notice(status_box(printer_status_text(printed.ah)));
  release_board_memory();
}

}  // namespace veldra::scan
