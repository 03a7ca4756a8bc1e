#pragma once
// The program: owns every subsystem, brings them up in order, runs the main
// cycle between the menu and VIEW mode, and takes the program down.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/options.h"
#include "core/breakpoints.h"
#include "core/config_record.h"
#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/busy_indicator.h"
#include "display/screen_descriptor.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "draw/drawing.h"
#include "draw/page_drawing.h"
#include "draw/pointer.h"
#include "draw/typing.h"
#include "files/browser.h"
#include "files/file_driver.h"
#include "files/file_layer.h"
#include "imageops/leaves/image_operations.h"
#include "platform/capcard.h"
#include "scan/leaves/scan_leaves.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/printer_ports.h"
#include "platform/scan_devices.h"
#include "platform/video.h"
#include "print/leaves/device_area.h"
#include "print/leaves/print_leaves.h"
#include "ui/fonts.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/memory_settings.h"
#include "ui/menu.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/settings.h"
#include "ui/sound.h"
#include "ui/view_mode.h"

namespace veldra::app {

// The emulated PC the program runs on.
struct Machine {
  explicit Machine(const Options& options)
      : memory(static_cast<std::size_t>(options.conventional_kb) * 1024),
        ems(static_cast<std::uint16_t>(options.ems_kb / 16)),
        video(options.adapter),
        files(drive_folders(options)),
        ports(start_folder(options), options.ports),
        capcard(start_folder(options)),
        paper(load_paper(options)),
        scanner(paper, options.device_fault),
        board(ems, paper, start_folder(options), options.device_fault) {}
  // Drive C:'s folder: where the port files, the CAPCard and JLASER pages go.
  static std::filesystem::path start_folder(const Options& options) {
    const auto c = options.drives.find('C');
    return c != options.drives.end() ? std::filesystem::path(c->second) : std::filesystem::current_path();
  }
  // The paper in the scanner; none (and no scanner driver) without --scanner.
  static std::shared_ptr<const platform::Paper> load_paper(const Options& options) {
    std::string ignored;  // the options were checked at start
    return options.scanner.empty() ? nullptr : platform::Paper::load(options.scanner, ignored);
  }
  static std::map<char, platform::Drive> drive_folders(const Options& options) {
    std::map<char, platform::Drive> drives;
    for (const auto& [letter, folder] : options.drives) {
      const auto faults = options.drive_faults.find(letter);
      drives[letter] = {folder, faults == options.drive_faults.end() ? platform::DriveFaults{} : faults->second};
    }
    return drives;
  }
  platform::DosMemory memory;
  platform::EmsDriver ems;
  platform::VideoHardware video;
  platform::Keyboard keyboard;
  platform::Mouse mouse;
  platform::DosFiles files;
  platform::HostPorts ports;
  platform::CapCard capcard;
  std::shared_ptr<const platform::Paper> paper;
  platform::ScannerDriver scanner;
  platform::JlaserBoard board;
};

class Application {
 public:
  // What the program occupies besides its buffers: code, data and DOS's
  // share of the program's block.
  static constexpr std::size_t kProgramImageBytes = 96 * 1024;
  static constexpr std::size_t kStackBytes = 8 * 1024;
  static constexpr std::size_t kLzwBytes = 20 * 1024;
  static constexpr std::size_t kIoBufferBytes = 32 * 1024;
  static constexpr const char* kFarewell = "\nThank you for using VELDRA\nThanks!\n";
  static constexpr const char* kMemoryError = "\nMemory allocation error - Job cancelled\n";

  Application(const Options& options, Machine& machine, platform::Host& host,
              platform::Speaker& speaker, platform::Console& console);

  // Runs the program to its end; returns the exit status: 0 when it ends
  // normally or with its memory message, 1 when a requested screenshot or
  // page dump could not be written.
  int run();
  // Writes the screenshot and page dump the options ask for; false (after
  // saying why on standard error) when one could not be written.
  bool write_dumps();

  // The pieces, for tests that drive the program from inside.
  core::PageStore& page() { return m_page; }
  display::View& view() { return m_view; }
  const display::ScreenDescriptor& screen() const { return m_screen; }
  core::ConfigRecord& config() { return m_config; }
  ui::Settings& settings() { return m_settings; }
  ui::MemorySettings& memory_settings() { return m_memory_settings; }
  files::FileLayer& file_layer() { return m_file_layer; }
  files::FileDriver& file_driver() { return m_file_driver; }
  draw::Pointer& pointer() { return m_pointer; }
  draw::Drawing& drawing() { return m_drawing; }
  ui::SessionSettings& session() { return m_session; }
  ui::KeyRoutine& keys() { return m_keys; }
  ui::ScreenText& text() { return m_text; }
  core::ExpandedMemory& expanded() { return m_expanded; }
  print::DeviceAreaLeaves& device_area() { return m_device_area; }
  print::PrintLeaves& print_leaves() { return m_print; }
  scan::ScanLeaves& scan_leaves() { return m_scan; }
  // The device area as the scan leaves reach it.
  print::DeviceAreaLeaves& scan_area() { return m_scan.device_area(); }

 private:
  bool start_up();
  void main_cycle();
  void take_down(const char* message);
  // --open: the picture placed as READ places it.
  void open_start_picture();

  const Options& m_options;
  Machine& m_machine;
  platform::Host& m_host;
  platform::Console& m_console;

  core::ConfigRecord m_config;
  display::ScreenDescriptor m_screen;
  core::PageStore m_page;
  core::ExpandedMemory m_expanded;
  ui::Fonts m_fonts;
  ui::Sound m_sound;
  ui::ScreenText m_text;
  display::VideoModes m_modes;
  display::View m_view;
  ui::KeyRoutine m_keys;
  ui::Notices m_notices;
  core::Breakpoints m_breakpoints;
  ui::MenuEngine m_menu;
  ui::ViewMode m_view_mode;
  display::BusyIndicator m_busy;
  ui::Help m_help;
  ui::Banner m_banner;
  ui::SessionSettings m_session;
  draw::Pointer m_pointer;
  draw::Drawing m_drawing;
  draw::Typing m_typing;
  // What the readers that draw (text, slides, fonts) draw through.
  draw::PageDrawing m_page_drawing;
  draw::FatBitsEditor m_fat_bits;
  imageops::ImageOperations m_image_operations;
  ui::Settings m_settings;
  ui::MemorySettings m_memory_settings;
  files::FileLayer m_file_layer;
  files::FilePrompt m_file_prompt;
  files::FileDriver m_file_driver;
  print::DeviceAreaLeaves m_device_area;
  print::PrintLeaves m_print;
  scan::ScanLeaves m_scan;

  std::string m_start_directory;
  std::uint8_t* m_lzw = nullptr;
  std::uint8_t* m_io_buffer = nullptr;
  bool m_graphics = false;
};

}  // namespace veldra::app
