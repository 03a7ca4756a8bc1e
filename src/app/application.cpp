/*
 * Sets the emulated program up, runs it and takes it down. The constructor wires every subsystem
 * to the ones it needs and installs the menu handlers and callbacks. `start_up` then claims
 * memory, loads and repairs the configuration, builds the page, and enters the screen mode, in
 * that order. `main_cycle` moves between the menu and VIEW mode, steered only by the exceptions
 * the subsystems throw. `run` ties these together. `m_graphics` tells `take_down` whether a screen
 * mode must be left, and `write_dumps` runs after the cycle however it ended.
 */
#include "app/application.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "app/page_dump.h"
#include "convert/converter.h"
#include "platform/host_images.h"
#include "core/resume.h"
#include "ui/menu_tree.h"

namespace veldra::app {

// Members are built in their declaration order in the header, not in this list's order, so each
// may only be handed members declared above it; moving a declaration can hand a subsystem an
// object not yet built.
Application::Application(const Options& options, Machine& machine, platform::Host& host,
                         platform::Speaker& speaker, platform::Console& console)
    : m_options(options),
      m_machine(machine),
      m_host(host),
      m_console(console),
      m_page(machine.ems),
      m_expanded(machine.ems, m_page),
      m_sound(speaker, m_config),
      m_text(machine.video, m_screen, m_fonts, m_config),
      m_modes(machine.video, m_screen, m_config),
      m_view(m_page, machine.video, m_screen, m_sound),
      m_keys(machine.keyboard, machine.mouse, host, m_config, m_view),
      m_notices(m_text, m_keys, m_sound, m_view),
      m_breakpoints(m_config),
      m_menu(m_text, m_keys, m_sound, m_notices, m_view, machine.video, m_screen, host, m_breakpoints),
      m_view_mode(m_view, m_keys, m_text, m_sound, m_modes, m_page),
      m_busy(machine.video, m_screen, host),
      m_help(m_text, m_keys, m_view),
      m_banner(m_page, m_view, m_screen, m_text),
      m_pointer(m_view, machine.video, m_screen, m_page, m_keys, m_text, m_sound, m_help),
      m_drawing(m_page, m_session, m_view, machine.video, m_screen, m_pointer, m_busy, m_breakpoints),
      m_typing(m_page, m_view, m_pointer, m_text, m_fonts, m_config),
      m_page_drawing(m_page, m_view, m_drawing, m_pointer, m_text, m_fonts, m_config),
      m_fat_bits(m_page, m_view, m_pointer),
      m_image_operations(m_page, m_pointer, m_view, m_sound, m_busy, m_breakpoints, m_session),
      m_settings(m_config, m_session, m_menu, m_notices, m_text, m_sound, m_keys, m_modes, m_view, m_page,
                 machine.files, m_screen),
      m_memory_settings(m_page, m_expanded, m_config, m_view, m_notices, m_menu),
      m_file_layer(machine.files, m_notices, m_text, m_keys, m_view),
      m_file_prompt(m_file_layer, m_notices, m_text, m_keys, m_view),
      m_file_driver({m_file_layer, m_file_prompt, m_page, m_view, m_screen, machine.video, m_pointer, m_notices, m_text,
                     m_keys, m_sound, m_help, m_busy, m_breakpoints, m_config}),
      m_device_area(m_pointer, m_view, m_text, m_keys, m_sound),
      m_print(m_page, m_config, m_pointer, m_view, m_text, m_keys, m_notices, m_sound, m_menu, m_busy, m_breakpoints,
              m_file_layer, m_file_prompt, machine.ports, machine.capcard, m_device_area),
      m_scan(m_page, m_expanded, m_config, m_device_area, m_view, m_text, m_keys, m_sound, m_menu, m_busy,
             {machine.scanner, machine.board}) {
  // Handlers are installed only after every member exists, because the lambdas capture this and
  // call into the other subsystems.
  m_menu.set_help([this] { m_help.show(ui::kHelpMenu); });
  m_view_mode.on_help = [this] { m_help.show(ui::kHelpCursor); };
  m_view_mode.on_type = [this] { m_typing.run(); };
  m_view_mode.on_fat_bits_editor = [this] { m_fat_bits.run(); };
  m_view_mode.on_line = [this] { m_drawing.line_dialogue(); };
  m_menu.set_handler("DRAW/LINE", [this] { m_drawing.line_dialogue(); });
  m_menu.set_handler("DRAW/BOX", [this] { m_drawing.box_dialogue(); });
  m_menu.set_handler("DRAW/ELLIPSE", [this] { m_drawing.ellipse_dialogue(); });
  m_menu.set_handler("DRAW/TEXT/TYPE", [this] { m_typing.run(); });
  m_menu.set_handler("IMAGE/ZOOM", [this] { m_fat_bits.run(); });
  m_image_operations.install(m_menu);
  m_settings.install();
  m_memory_settings.install();
  m_file_driver.set_drawing_surface(&m_page_drawing);
  m_file_driver.install(m_menu);
  m_print.install();
  m_scan.install();
  m_text.set_suppressed_when([this] { return m_keys.macro_playing(); });
  m_modes.on_mode_set([this] { m_view.recompute_limits(); });
  // AbortToView is caught in main_cycle and leads back to VIEW mode; ProgramExit passes through
  // main_cycle and is caught in run.
  m_menu.set_handler("QUIT/NO", [] { throw core::AbortToView{}; });
  m_menu.set_handler("QUIT/YES", [] { throw core::ProgramExit{}; });
  m_view_mode.on_quit_menu = [this] { m_menu.run_level(ui::quit_menu(), 0); };
  // Closing the window asks with the QUIT menu first, so one stray click
  // does not lose the picture; closing again while it asks means it.
  m_keys.on_close_request([this] {
    // Only when the quit menu is the level already waiting does a close end the program; otherwise
    // this handler returns without throwing.
    if (m_menu.waiting_level() == &ui::quit_menu()) throw core::ProgramExit{};
  });
}

// Any failing step returns false, and run then prints the memory message and returns 0.
bool Application::start_up() {
  auto& memory = m_machine.memory;
  // The program keeps its image and its stack; everything else is claimed
  // here, once.
  if (!memory.reserve(kProgramImageBytes + kStackBytes)) return false;
  m_modes.read_startup_mode();
  // Set only after the start-up mode is read, so take_down never leaves graphics for a mode it
  // does not know.
  m_graphics = true;  // from here on the exit returns to the start-up mode
  m_lzw = memory.allocate(kLzwBytes);
  if (!m_lzw) return false;
  m_io_buffer = memory.allocate(kIoBufferBytes);
  if (!m_io_buffer) return false;
  // The print and scan leaves share the one I/O buffer.
  m_print.set_io_buffer(m_io_buffer, kIoBufferBytes);
  m_scan.set_io_buffer(m_io_buffer, kIoBufferBytes);
  m_start_directory = "C:\\";

  // The configuration file replaces the built-in settings; without one the
  // page is 1024 pels wide. Values a damaged file could hold that the
  // program cannot use go back to their defaults.
  if (!ui::Settings::load(m_machine.files, m_config)) m_config.set_page_width_bytes(128);
  ui::Settings::sanitize(m_config);

  // Blocks are claimed until memory runs out or the maximum is reached; fewer than the minimum
  // fails start-up.
  for (int b = 0; b < core::PageStore::kMaxConventionalBlocks; ++b) {
    std::uint8_t* block = memory.allocate(core::PageStore::kBlockBytes);
    if (!block) break;
    m_page.add_conventional_block(block);
  }
  if (m_page.conventional_blocks() < core::PageStore::kMinConventionalBlocks) return false;

  // Set after load and sanitize, so the width always comes from a repaired configuration.
  m_page.set_width(m_config.page_width_bytes());

  if (m_expanded.detect()) {
    std::int32_t size_kb = m_config.expanded_kb();
    // A configured size of 0 means all free expanded memory, and the size taken is written back
    // into the configuration.
    if (size_kb == 0) {
      size_kb = m_expanded.all_free_kb();
      m_config.set_expanded_kb(static_cast<std::uint16_t>(size_kb));
    }
    m_expanded.allocate(size_kb);
  }

  m_keys.set_command_line(m_options.command_tail);
  m_text.select_font(0);
  m_breakpoints.point(1);
  m_modes.enter_configured(m_config.screen_mode());
  m_page.clear_at_startup();
  m_banner.show();
  // A mouse counts as present only if it is installed and has 2 or 3 buttons.
  m_keys.set_mouse_present(m_machine.mouse.installed() &&
                           (m_machine.mouse.button_count() == 2 || m_machine.mouse.button_count() == 3));
  // From here on a failing disk asks the user; before, the configuration
  // file is simply not read.
  m_file_layer.install_critical_handler();
  return true;
}

// This never returns on its own. It leaves only through exceptions it does not catch, such as
// ProgramExit or EndRequested, which run catches.
void Application::main_cycle() {
  bool offer_quit = false;
  for (;;) {  // Ctrl-Break and a close request resume here
    try {
      bool show_menu = true;
      for (;;) {
        try {
          // After a close request, the quit menu is offered once instead of the root menu.
          if (offer_quit) {
            offer_quit = false;
            m_menu.run_level(ui::quit_menu(), 0);
          } else if (show_menu) {
            m_breakpoints.point(2);
            m_menu.run_level(ui::root_menu(), 0);
          }
          // Esc on the root menu, or an abort: VIEW mode.
          show_menu = false;
          m_view_mode.run(ui::ViewEntry::FromMenu);
        } catch (const core::EnterRootMenu&) {
          show_menu = true;
        } catch (const core::AbortToView&) {
          show_menu = false;
        } catch (const core::AbandonLeaf&) {
          show_menu = false;  // no leaf was running
        } catch (const core::LeaveMenuLevel&) {
          show_menu = false;  // left the root level
        }
      }
    } catch (const core::CloseRequest&) {
      // CloseRequest and CtrlBreak leave the inner loop, so show_menu starts as true again on the
      // next pass.
      offer_quit = true;
    } catch (const core::CtrlBreak&) {
      m_sound.blop();
    }
  }
}

void Application::take_down(const char* message) {
  if (m_graphics) m_modes.leave_graphics();
  m_console.write(message);
}

// Returns 0 when start-up fails; otherwise 1 if a requested dump could not be written.
int Application::run() {
  if (!start_up()) {
    take_down(kMemoryError);
    return 0;
  }
  try {
    if (!m_options.open_file.empty()) open_start_picture();
    main_cycle();
  } catch (const core::ProgramExit&) {
  } catch (const platform::EndRequested&) {
  }
  // Dumps are written before expanded memory is released and graphics are left, so the screenshot
  // still sees the final screen.
  const bool written = write_dumps();
  m_expanded.release();
  take_down(kFarewell);
  return written ? 0 : 1;
}

void Application::open_start_picture() {
  const std::string& file = m_options.open_file;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "veldra: cannot read " << file << '\n';
    return;
  }
  // Reads the whole file into memory before any format is chosen.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  const auto choice = convert::choose_input(bytes, std::filesystem::path(file).filename().string(), "", error);
  // Host images are thresholded to one bit per pel. Each row is rounded up to whole bytes, so a
  // width of 10 gives 2 bytes.
  if (choice && choice->kind == convert::InputKind::HostImage) {
    const auto image = platform::decode_host_image(bytes, error);
    if (image) {
      formats::Bitmap bitmap;
      bitmap.width_bytes = static_cast<std::uint32_t>(image->width + 7) / 8;
      bitmap.width_pels = static_cast<std::uint32_t>(image->width);
      bitmap.height = static_cast<std::uint32_t>(image->height);
      bitmap.bytes = platform::to_bits(*image, platform::Dither::Threshold);
      m_file_driver.open_bitmap(bitmap);
      return;
    }
  } else if (choice && m_file_driver.open_picture(choice->id, bytes, error)) {
    return;
  }
  // Reached when no input kind was chosen, the host image failed to decode, or open_picture
  // failed; error holds the reason.
  std::cerr << "veldra: " << file << ": " << error << '\n';
}

bool Application::write_dumps() {
  bool written = true;
  std::string error;
  if (!m_options.screenshot.empty() &&
      !platform::write_screen_image(m_machine.video.render(), m_options.screenshot, error)) {
    std::cerr << "veldra: " << error << '\n';
    written = false;
  }
  // The page dump is skipped when the page has no blocks to dump.
  if (!m_options.dump_page.empty() && m_page.conventional_blocks() > 0 &&
      !write_page_pbm(m_page, m_options.dump_page, error)) {
    std::cerr << "veldra: " << error << '\n';
    written = false;
  }
  return written;
}

}  // namespace veldra::app
