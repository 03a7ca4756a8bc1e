#include "print/leaves/print_leaves.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/page_window.h"
#include "core/resume.h"
#include "platform/scan_codes.h"
#include "print/capcard.h"
#include "print/leaves/printer_settings.h"
#include "print/page_rows.h"
#include "ui/menu_tree.h"

namespace veldra::print {

bool EscWatch::operator()() {
  if (--m_left > 0) return true;
  m_left = kBytesPerLook;
  m_ports.flush_if_due();
  while (const auto key = m_keys.poll_keyboard())
    if (key->key_class == ui::kEsc) return false;
  return true;
}

std::size_t EscWatch::pass(std::size_t n) {
  std::size_t done = 0;
  while (n - done >= static_cast<std::size_t>(m_left)) {
    // The checks up to the next look pass without looking.
    done += static_cast<std::size_t>(m_left - 1);
    m_left = 1;
    if (!(*this)()) return done;
    ++done;
  }
  m_left -= static_cast<int>(n - done);
  return n;
}

// The print file as a byte output: bytes gather in the file's buffer and
// are written a piece at a time; a write that fails ends the job.
class PrintLeaves::FileOutput final : public PrintOutput {
 public:
  FileOutput(PrintLeaves& leaves, PrintFile& file, EscWatch& watch)
      : m_leaves(leaves), m_file(file), m_watch(watch) {}
  bool put(const std::uint8_t* data, std::size_t n) override {
    if (m_file.failed) return false;
    m_file.pending.insert(m_file.pending.end(), data, data + n);
    return m_file.pending.size() < kFileBufferBytes || m_leaves.write_pending(m_file);
  }
  bool poll() override { return m_watch(); }
  std::size_t poll_bytes(std::size_t n) override { return m_watch.pass(n); }
  void step() override { m_leaves.m_busy.step(); }

 private:
  PrintLeaves& m_leaves;
  PrintFile& m_file;
  EscWatch& m_watch;
};

namespace {

struct PrintMenu {
  ui::MenuNode node;
  std::vector<std::unique_ptr<ui::MenuNode>> leaves;

  PrintMenu() {
    struct Item {
      const char* label;
      const char* description;
    };
    static constexpr Item kItems[] = {
        {"RANGE", "Specify a range"},           {"PAGE", "Issue a Page eject to printer"},
        {"LINEF", "Issue a Line feed to printer"}, {"GO", "Print the picture"},
        {"CONFIG", nullptr},                    {"SPACE", "Space over the right"},
    };
    node.id = "PRINT/MENU";
    for (const Item& item : kItems) {
      std::string label = item.label;
      if (&item != &kItems[std::size(kItems) - 1]) label.resize(8, ' ');
      node.labels += label;
      if (!item.description) {
        node.children.push_back(ui::find_menu("ENVIRN/CONFIG/PRINTER"));
        continue;
      }
      auto leaf = std::make_unique<ui::MenuNode>();
      leaf->id = node.id + "/" + item.label;
      leaf->description = item.description;
      node.children.push_back(leaf.get());
      leaves.push_back(std::move(leaf));
    }
  }
};

}  // namespace

const ui::MenuNode& PrintLeaves::print_menu() {
  static const PrintMenu menu;
  return menu.node;
}

void PrintLeaves::install() {
  m_menu.set_handler("PRINT/PRINTER", [this] { print_to_printer(); });
  m_menu.set_handler("PRINT/FILE", [this] { print_to_file(); });
  m_menu.set_handler("PRINT/MENU/RANGE", [this] { m_area.range(); });
  m_menu.set_handler("PRINT/MENU/PAGE", [this] { action(PrintAction::PageEject); });
  m_menu.set_handler("PRINT/MENU/LINEF", [this] { action(PrintAction::LineFeed); });
  m_menu.set_handler("PRINT/MENU/GO", [this] { go(); });
  m_menu.set_handler("PRINT/MENU/SPACE", [this] { action(PrintAction::Space); });
  m_menu.set_handler("PRINT/CAPCard/RANGE", [this] { m_area.range(); });
  m_menu.set_handler("PRINT/CAPCard/LOCATE", [this] { m_area.locate(); });
  m_menu.set_handler("PRINT/CAPCard/GO", [this] { capcard_go(); });
  m_menu.set_handler("PRINT/CAPCard/PAGE", [this] { capcard_page(); });
  m_menu.set_handler("ENVIRN/CONFIG/PRINTER/PORT/COM/INIT", [this] { serial_init(); });
}

PrintSettings PrintLeaves::settings() const { return printer_settings(m_config); }

void PrintLeaves::end_port_sessions() {
  for (int port = 0; port < platform::HostPorts::kPorts; ++port) m_ports.end_session(port);
}

void PrintLeaves::print_to_printer() {
  m_view.refresh();
  try {
    m_menu.run_level(print_menu(), 0);
  } catch (...) {
    end_port_sessions();
    throw;
  }
  // Each visit to the print menu is one job for a printer command.
  end_port_sessions();
}

void PrintLeaves::error_opening_file() {
  m_sound.blip();
  m_notices.show(kErrorOpening, 64, 64, ui::NoticeSound::Silent, ui::AfterNotice::Return);
}

void PrintLeaves::print_to_file() {
  for (;;) {
    m_view.refresh();
    // The browser with the pattern the last file command left; a new name
    // is typed in its filespec editor.
    if (!m_prompt.run()) return;
    const std::string name = m_layer.name();
    const std::size_t cut = name.find_last_of("\\:");
    if (name.empty() || (cut != std::string::npos && cut + 1 == name.size())) continue;
    // Asks before writing over a file of that name; "n" is a failure.
    if (m_layer.create()) break;
    error_opening_file();
  }
  m_view.refresh();
  m_file = PrintFile{{}, false};
  m_file->pending.reserve(kFileBufferBytes + Sender::kPiece);
  try {
    m_menu.run_level(print_menu(), 0);
  } catch (const core::CtrlBreak&) {
    // Broken off: the file is not finished, and the old one (if any) stays.
    m_layer.abandon();
    m_file.reset();
    throw;
  } catch (...) {
    close_print_file();
    throw;
  }
  close_print_file();
}

bool PrintLeaves::write_pending(PrintFile& file) {
  if (file.failed) return false;
  if (file.pending.empty()) return true;
  file.failed = !m_layer.write(file.pending.data(), file.pending.size());
  file.pending.clear();
  return !file.failed;
}

void PrintLeaves::close_print_file() {
  if (!m_file) return;
  // The bytes written so far are the file, also after a print abort.
  write_pending(*m_file);
  m_layer.close();
  m_file.reset();
}

PrintStatus PrintLeaves::send(const std::function<PrintStatus(PrintOutput&)>& job) {
  EscWatch watch(m_keys, m_ports);
  if (m_file) {
    FileOutput out(*this, *m_file, watch);
    PrintStatus status = job(out);
    // The job's bytes are on the disk before the job counts as done; after
    // an abort, the bytes that went out stay in the file.
    if (!write_pending(*m_file) && status == PrintStatus::Done) status = PrintStatus::Aborted;
    return status;
  }
  const int port = static_cast<int>(settings().port);
  PortOutput out(m_bios, port, [&watch] { return watch(); }, [this] { m_busy.step(); });
  PrintStatus status = job(out);
  if (status == PrintStatus::Done && port >= 0 && port < platform::HostPorts::kPorts && !m_ports.flush(port))
    status = PrintStatus::Aborted;
  return status;
}

void PrintLeaves::print_abort() {
  for (int i = 0; i < kAbortBlops; ++i) m_sound.blop();
  throw core::LeaveMenuLevel{};
}

void PrintLeaves::go() {
  m_breakpoints.point(8);
  const core::Range range = m_pointer.range();
  if (range.width_bytes == 0 || range.height_lines == 0) {
    m_sound.blip();
    m_notices.show(kInvalidRange, 64, 64, ui::NoticeSound::Silent, ui::AfterNotice::Return);
    return;
  }
  m_busy.reset();
  const PrintSettings s = settings();
  PageRows rows(m_page, range.left_byte, range.top_line, range.width_bytes);
  const PrintStatus status = send([&](PrintOutput& out) {
    return print_range(s, rows, static_cast<std::int32_t>(range.width_bytes),
                       static_cast<std::int32_t>(range.height_lines), out);
  });
  if (status == PrintStatus::Aborted) print_abort();
  m_view.refresh();
}

void PrintLeaves::action(PrintAction what) {
  if (send([what](PrintOutput& out) { return send_action(what, out); }) != PrintStatus::Done) print_abort();
  m_sound.blip();
}

void PrintLeaves::capcard_page() {
  // The page eject goes to the printer: no print file is open here.
  try {
    action(PrintAction::PageEject);
  } catch (...) {
    end_port_sessions();
    throw;
  }
  end_port_sessions();
}

void PrintLeaves::capcard_go() {
  m_area.set_resolution_code(platform::kResolution300);
  const core::Range window = m_area.prepare();
  m_busy.reset();
  if (!m_io) {
    m_own_io.resize(32 * 1024);
    set_io_buffer(m_own_io.data(), m_own_io.size());
  }
  const std::uint32_t w = window.width_bytes;
  const std::uint32_t h = window.height_lines;
  if (w > 0 && h > 0) {
    // Whole rows of the range (bytes off the page clear), a chunk at a time
    // through the I/O buffer; each record points at its row's place in the
    // chunk. The card is handed the buffer itself, so the records' segment
    // stays 0.
    core::PageExtractor rows(m_page, window);
    const std::span<const std::uint8_t> memory(m_io, m_io_bytes);
    std::uint32_t chunk_rows = 0;
    std::uint32_t in_chunk = 0;
    for (std::uint32_t row = 0; row < h; ++row) {
      if (in_chunk == chunk_rows) {
        chunk_rows = rows.next_chunk(m_io, m_io_bytes);
        in_chunk = 0;
        if (chunk_rows == 0) break;  // a buffer narrower than one row
        m_busy.step();
      }
      m_capcard.print_line(capcard_line_record(m_area.area(), row, w, in_chunk * w).bytes(), memory);
      ++in_chunk;
    }
  }
  m_capcard.eject(kCapcardDpi);
  m_sound.blip();
  m_view.refresh();
  throw core::LeaveMenuLevel{};
}

void PrintLeaves::serial_init() {
  m_sound.blip();
  if (!initialise_serial_port(settings(), m_bios)) m_sound.blop();
}

}  // namespace veldra::print
