#pragma once
// The SCAN branch: the scan settings leaves, the instructions panel, the
// scanner scan through the IX-12 driver (with or without its version check)
// and the JLASER board's scan, print and copy. The leaves reach the devices
// only through their interrupts, the board's port and real-mode memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config_record.h"
#include "core/expanded_memory.h"
#include "core/page_geometry.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "display/view.h"
#include "platform/scan_devices.h"
#include "print/leaves/device_area.h"
#include "scan/scan_protocol.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::scan {

enum class VersionCheck { Check, Skip };

class ScanLeaves {
 public:
  struct Devices {
    platform::ScannerInterrupt& scanner;
    platform::BoardInterrupt& board;
  };

  ScanLeaves(core::PageStore& page, core::ExpandedMemory& expanded, core::ConfigRecord& config,
             print::DeviceAreaLeaves& area, display::View& view, ui::ScreenText& text, ui::KeyRoutine& keys,
             ui::Sound& sound, ui::MenuEngine& menu, core::Progress& busy, Devices devices);

  // The shared 32 KB I/O buffer, allocated at start-up.
  void set_io_buffer(std::uint8_t* buffer, std::size_t bytes) {
    m_buffer = buffer;
    m_buffer_bytes = bytes;
  }
  void install();

  // The leaves.
  void store_setting(const SettingLeaf& leaf);
  void instructions();
  void scanner_scan(VersionCheck check);
  void jlaser_scan();
  void jlaser_print();
  void jlaser_copy();

  ScanCodes& codes() { return m_codes; }
  // The device area the leaves scan with: the one CAPCard printing uses.
  print::DeviceAreaLeaves& device_area() { return m_area; }
  bool board_memory_held() const { return m_held; }

  // Batches of scanned rows reach the page once at least this many bytes
  // have been collected.
  static constexpr std::size_t kBatchBytes = 0x6000;

 private:
  [[noreturn]] void notice(Notice which);
  [[noreturn]] void device_notice(std::string_view box);
  void show_box(std::string_view box, int x, int y);
  core::Range prepare();
  std::uint8_t parameter() const { return parameter_byte(m_codes, m_area.resolution_code()); }

  // The line loop shared by the scanner and the board: `read` stores line n
  // at the destination and returns false at the end of the paper.
  template <typename Read, typename Place>
  void line_loop(const core::Range& window, Read read, Place place);

  // The board.
  platform::Registers board_call(const platform::Registers& in) { return m_devices.board.call(in); }
  void board_check();
  void board_memory_setup(const core::Range& window);
  void board_start();
  void release_board_memory();
  void swap_to_program();
  void swap_to_board();
  std::uint8_t* board_line(std::uint32_t n, std::uint32_t bytes);
  std::uint16_t program_handle() const { return m_page.ems_handle(); }

  core::PageStore& m_page;
  core::ExpandedMemory& m_expanded;
  core::ConfigRecord& m_config;
  print::DeviceAreaLeaves& m_area;
  display::View& m_view;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  ui::Sound& m_sound;
  ui::MenuEngine& m_menu;
  core::Progress& m_busy;
  Devices m_devices;
  std::uint8_t* m_buffer = nullptr;
  std::size_t m_buffer_bytes = 0;

  ScanCodes m_codes;
  // Board state.
  std::uint16_t m_board_handle = 0;
  bool m_held = false;
  bool m_program_map_saved = false;
};

}  // namespace veldra::scan
