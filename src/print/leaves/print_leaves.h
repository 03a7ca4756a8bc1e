#pragma once
// The PRINT branch of the menus: PRINT/PRINTER and PRINT/FILE open the
// print menu (RANGE, PAGE, LINEF, GO, CONFIG, SPACE) with the printer port
// or a print file (asked for with the file browser and created through the
// file layer) as the destination, PRINT/CAPCard prints through the
// CAPCard, and ENVIRN/CONFIG/PRINTER/PORT/COM/INIT sets up the serial
// line. The leaves gather the range and the file and hand the work to the
// print engine; every printer byte goes through one byte output that looks
// at the keyboard for Esc and ends the job in the print abort (five blops)
// when Esc is pressed, the port keeps failing or the print file cannot be
// written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/breakpoints.h"
#include "core/config_record.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "files/browser.h"
#include "files/file_layer.h"
#include "platform/capcard.h"
#include "platform/printer_ports.h"
#include "print/leaves/bios_ports.h"
#include "print/leaves/device_area.h"
#include "print/print_engine.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::print {

// The keyboard check of the byte output. Looking at the keyboard means
// taking the host's events, which is far slower than sending a byte, so
// the check looks once every kBytesPerLook bytes: an Esc is still seen
// within a fraction of a second of printing. Each look takes every waiting
// key (Esc asks for the print abort, the rest are dropped) and lets the
// ports send bytes that have waited.
class EscWatch {
 public:
  static constexpr int kBytesPerLook = 256;
  EscWatch(ui::KeyRoutine& keys, platform::HostPorts& ports) : m_keys(keys), m_ports(ports) {}
  // False when Esc was pressed.
  bool operator()();
  // The checks before n bytes, as n calls make them (the looks fall on the
  // same bytes): how many bytes may go before Esc stops them.
  std::size_t pass(std::size_t n);

 private:
  ui::KeyRoutine& m_keys;
  platform::HostPorts& m_ports;
  int m_left = 1;
};

class PrintLeaves {
 public:
  static constexpr const char* kInvalidRange = "YOU MUST SELECT A VALID RANGE BEFORE PRINTING\nPRESS ANY KEY TO CONTINUE";
  static constexpr const char* kErrorOpening = "ERROR OPENING FILE\nPRESS ANY KEY TO CONTINUE";
  static constexpr int kAbortBlops = 5;
  // The print file's bytes are written in pieces of this size.
  static constexpr std::size_t kFileBufferBytes = 64 * 1024;
  static constexpr int kCapcardDpi = 300;

  PrintLeaves(core::PageStore& page, const core::ConfigRecord& config, draw::Pointer& pointer, display::View& view,
              ui::ScreenText& text, ui::KeyRoutine& keys, ui::Notices& notices, ui::Sound& sound,
              ui::MenuEngine& menu, core::Progress& busy, const core::Breakpoints& breakpoints,
              files::FileLayer& file_layer, files::FilePrompt& file_prompt, platform::HostPorts& ports,
              platform::CapCard& capcard, DeviceAreaLeaves& area)
      : m_page(page), m_config(config), m_pointer(pointer), m_view(view), m_text(text), m_keys(keys),
        m_notices(notices), m_sound(sound), m_menu(menu), m_busy(busy), m_breakpoints(breakpoints), m_layer(file_layer),
        m_prompt(file_prompt),
        m_ports(ports), m_bios(ports), m_capcard(capcard), m_area(area) {}

  // Registers the handlers of the PRINT leaves, the print menu's and INIT.
  void install();
  // The shared I/O buffer (the CAPCard's rows pass through it).
  void set_io_buffer(std::uint8_t* buffer, std::size_t bytes) {
    m_io = buffer;
    m_io_bytes = bytes;
  }

  // The print menu; its leaves have the ids PRINT/MENU/RANGE ... and its
  // CONFIG item is the ENVIRN/CONFIG/PRINTER menu.
  static const ui::MenuNode& print_menu();

  void print_to_printer();
  void print_to_file();
  void go();
  void action(PrintAction action);
  void capcard_go();
  void capcard_page();
  void serial_init();

  // Whether a print file is open (PRINT/FILE's print menu is running).
  bool print_file_open() const { return m_file.has_value(); }

 private:
  // The print file is the file layer's open file; its bytes gather here.
  struct PrintFile {
    std::vector<std::uint8_t> pending;
    bool failed = false;
  };
  class FileOutput;

  PrintSettings settings() const;
  // Runs `job` on the byte output of the destination: the print file while
  // one is open, else the printer port. Done only when every byte reached
  // the file or the port.
  PrintStatus send(const std::function<PrintStatus(PrintOutput&)>& job);
  [[noreturn]] void print_abort();
  void error_opening_file();
  bool write_pending(PrintFile& file);
  void close_print_file();
  void end_port_sessions();

  core::PageStore& m_page;
  const core::ConfigRecord& m_config;
  draw::Pointer& m_pointer;
  display::View& m_view;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  ui::Notices& m_notices;
  ui::Sound& m_sound;
  ui::MenuEngine& m_menu;
  core::Progress& m_busy;
  const core::Breakpoints& m_breakpoints;
  files::FileLayer& m_layer;
  files::FilePrompt& m_prompt;
  platform::HostPorts& m_ports;
  BiosPorts m_bios;
  platform::CapCard& m_capcard;
  DeviceAreaLeaves& m_area;
  std::uint8_t* m_io = nullptr;
  std::size_t m_io_bytes = 0;
  std::vector<std::uint8_t> m_own_io;
  std::optional<PrintFile> m_file;
};

}  // namespace veldra::print
