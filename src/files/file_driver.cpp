#include "files/file_driver.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/resume.h"
#include "files/boxes.h"
#include "formats/table/identify.h"

namespace veldra::files {

using formats::FormatId;
using formats::FormatRow;

namespace {

// Leaf paths below FILE/READ, FILE/MERGE and FILE/INFO. The BLOAD layouts
// are formats::BsaveLayout in menu order; the font slots are 1 to 4.
constexpr FileLeaf kReadLeaves[] = {
    {"VLZ", FormatId::Vlz},
    {"TEXT", FormatId::Text},
    {"LANG/LOTUS", FormatId::LotusPic},
    {"LANG/POST", FormatId::PostScript},
    {"LANG/SLD", FormatId::Slide},
    {"BLOAD/CGA", FormatId::Bsave, 0},
    {"BLOAD/EGA", FormatId::Bsave, 1},
    {"BLOAD/AT&T", FormatId::Bsave, 2},
    {"BLOAD/HERC", FormatId::Bsave, 3},
    {"BLOAD/640*400", FormatId::Bsave, 4},
    {"BLOAD/480", FormatId::Bsave, 5},
    {"BLOAD/720", FormatId::Bsave, 6},
    {"FONTS/1", FormatId::VlzFont, 1},
    {"FONTS/2", FormatId::VlzFont, 2},
    {"FONTS/3", FormatId::VlzFont, 3},
    {"FONTS/4", FormatId::VlzFont, 4},
    {"GUESS", FormatId::Guess},
    {"MORE/APPLE", FormatId::MacPaint},
    {"MORE/PCB", FormatId::Pcx},
    {"MORE/IMG", FormatId::EfsImg},
    {"MORE/WIPS", FormatId::Wips},
    {"MORE/RLE", FormatId::Rle},
    {"MORE/CUT", FormatId::Cut},
    {"MORE/FONTASY", FormatId::Fontasy},
    {"MORE/SFP", FormatId::SoftFont},
    {"MORE/LJET", FormatId::LaserJet},
    {"MORE/MORE/MSP", FormatId::Msp},
    {"MORE/MORE/PIG", FormatId::Pig},
    {"MORE/MORE/RAS", FormatId::Ras},
    {"MORE/MORE/TIFF", FormatId::Tiff},
    {"MORE/MORE/GEM", FormatId::GemImg},
    {"MORE/MORE/ISF", FormatId::Isf},
    {"MORE/MORE/DEGAS", FormatId::Degas},
    {"MORE/MORE/ART", FormatId::FirstPublisher},
    {"MORE/MORE/OTHER/PDA", FormatId::Pda},
    {"MORE/MORE/OTHER/IFF", FormatId::Iff},
    {"MORE/MORE/OTHER/GIF", FormatId::Gif},
    {"MORE/MORE/OTHER/DCX", FormatId::Dcx},
    {"MORE/MORE/OTHER/SHOP", FormatId::PrintShop},
    {"MORE/MORE/OTHER/NEWS", FormatId::NewsMaster},
    {"MORE/MORE/OTHER/CA", FormatId::NewsroomCa},
};

constexpr FileLeaf kSaveLeaves[] = {
    {"VLZ", FormatId::Vlz},
    {"LOAD/CGA", FormatId::Bsave, 0},
    {"LOAD/EGA", FormatId::Bsave, 1},
    {"LOAD/AT&T", FormatId::Bsave, 2},
    {"LOAD/HERC", FormatId::Bsave, 3},
    {"LOAD/640*400", FormatId::Bsave, 4},
    {"LOAD/480", FormatId::Bsave, 5},
    {"LOAD/720", FormatId::Bsave, 6},
    {"OTHERS/FONTASY", FormatId::Fontasy},
};

std::string extension_of(const FormatRow& row) {
  std::string ext(row.extension);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext;
}

std::string four_digits(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%04llu", static_cast<unsigned long long>(value));
  return text;
}

// The part of a path after its drive, directory and last backslash.
std::string_view file_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::span<const FileLeaf> read_leaves() { return kReadLeaves; }
std::span<const FileLeaf> save_leaves() { return kSaveLeaves; }

std::string information_text(const formats::PictureSize& size) {
  return "File information:\nHeight = " + four_digits(size.height) + " lines\nWidth = " +
         four_digits(std::uint64_t{size.width_bytes} * 8) + " pixels";
}

std::array<std::uint8_t, 17> standard_ega_palette() {
  return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
}

FileDriver::FileDriver(const FileDriverParts& parts) : m_parts(parts), m_palette(standard_ega_palette()) {}

core::Range FileDriver::whole_page_window() const {
  const std::uint32_t width = m_parts.page.width();
  const std::uint32_t length = m_parts.page.length();
  return {0, 0, width > 0 ? width - 1 : 0, length > 0 ? length - 1 : 0};
}

formats::ReadSettings FileDriver::settings_for(const core::Range& window, int variant) const {
  formats::ReadSettings settings;
  settings.planes = std::max(1, m_parts.config.planes());
  settings.page_width_bytes = m_parts.page.width();
  settings.page_lines = m_parts.page.length();
  settings.variant = variant;
  settings.window = window;
  return settings;
}

void FileDriver::install(ui::MenuEngine& menu) {
  for (const FileLeaf& leaf : read_leaves()) {
    const std::string path(leaf.path);
    const FormatId id = leaf.id;
    const int variant = leaf.variant;
    const FormatRow* row = formats::find_format(id);
    if (!row || !row->reads()) continue;  // the not-installed notice stays
    if (id == FormatId::VlzFont) {
      // A font loads into its slot: READ and INFO only, the page untouched.
      menu.set_handler("FILE/READ/" + path, [this, id, variant] { run(FileCommand::LoadFont, id, variant); });
      menu.set_handler("FILE/INFO/" + path, [this, id, variant] { run(FileCommand::FontInfo, id, variant); });
      continue;
    }
    menu.set_handler("FILE/READ/" + path, [this, id, variant] { run(FileCommand::Read, id, variant); });
    menu.set_handler("FILE/MERGE/" + path, [this, id, variant] { run(FileCommand::Merge, id, variant); });
    menu.set_handler("FILE/INFO/" + path, [this, id, variant] { run(FileCommand::Info, id, variant); });
  }
  for (const FileLeaf& leaf : save_leaves()) {
    const FormatRow* row = formats::find_format(leaf.id);
    if (!row || !row->make_writer) continue;
    const FormatId id = leaf.id;
    const int variant = leaf.variant;
    menu.set_handler("FILE/SAVE/" + std::string(leaf.path), [this, id, variant] { run(FileCommand::Save, id, variant); });
  }
  menu.set_handler("FILE/LIST", [this] { list(); });
  menu.set_handler("FILE/CHECK", [this] { check(); });
}

void FileDriver::run(FileCommand command, FormatId id, int variant) {
  const FormatRow* row = formats::find_format(id);
  if (!row) return;
  if (command == FileCommand::Save) {
    if (row->writes()) save_command(*row, variant);
    return;
  }
  if (row->reads()) read_command(command, *row, variant);
}

// ------------------------------------------------------------------ the file name

bool FileDriver::name_step(const FormatRow& row, Direction direction) {
  FileLayer& layer = m_parts.layer;
  const std::string ext = extension_of(row);
  for (;;) {
    m_parts.view.refresh();
    // NAME.PCX that cannot be opened is tried as NAME.PCC; the list shows both.
    bool x_retry = direction == Direction::Read && ext.size() == 3 && ext[2] == 'X';
    layer.set_pattern("*." + (x_retry ? ext.substr(0, 2) + "?" : ext));
    if (!m_parts.prompt.run()) return false;

    std::string name = layer.name();
    if (file_part(name).empty()) {
      m_parts.notices.show(texts::kBadName, texts::kErrorX, texts::kErrorY, ui::NoticeSound::Blip,
                           ui::AfterNotice::Return);
      continue;
    }
    // A "." anywhere in the first 40 characters (a directory's too) counts
    // as an extension.
    if (name.substr(0, 40).find('.') != std::string::npos) {
      x_retry = false;
    } else {
      name += "." + ext;
      layer.set_name(name);
    }
    bool opened = direction == Direction::Write ? layer.create() : layer.open_read();
    if (!opened && x_retry) {
      name.back() = 'C';
      layer.set_name(name);
      opened = layer.open_read();
    }
    if (opened) return true;
    m_parts.notices.show(std::string(texts::kOpenError) + "\n" + texts::kErrorFile + name.substr(0, 34),
                         texts::kErrorX, texts::kErrorY, ui::NoticeSound::Blip, ui::AfterNotice::Return);
  }
}

// ------------------------------------------------------------------ reading

void FileDriver::header_error() {
  m_parts.notices.show(texts::kHeaderError, texts::kErrorX, texts::kErrorY, ui::NoticeSound::Blip,
                       ui::AfterNotice::Return);
}

void FileDriver::apply_header(const formats::HeaderInfo& info) {
  if (!info.ega_palette.empty()) {
    const std::size_t n = std::min<std::size_t>(info.ega_palette.size(), 16);
    std::copy_n(info.ega_palette.begin(), n, m_palette.begin());
    m_parts.video.set_all_palette(m_palette);
  }
  if (info.planes && *info.planes >= 1 && *info.planes <= 8) {
    m_parts.screen.planes = static_cast<std::uint16_t>(*info.planes);
    m_parts.view.recompute_limits();
  }
}

void FileDriver::read_flow(formats::Reader& reader, std::size_t header_length, formats::ByteSource& source,
                           const core::Range& window, int variant, bool info_only) {
  formats::PageLineSink placer(m_parts.page, window);
  formats::ReadContext context{source, placer, *this, settings_for(window, variant),
                               [this] { m_parts.busy.step(); }, m_drawing};
  formats::ReadHooks hooks;
  hooks.before_check = [this] { m_parts.breakpoints.point(4); };
  hooks.after_check = [this, info_only](const formats::HeaderInfo& info) {
    apply_header(info);
    const std::string text = information_text(info.size);
    if (info_only) {
      m_parts.notices.show(text + "\n" + texts::kPressAnyKey, texts::kInfoX, texts::kInfoY, ui::NoticeSound::Blip,
                           ui::AfterNotice::Return);
      return false;
    }
    // The size stays on the screen while the body is read.
    draw_box(m_parts.text, text, texts::kInfoX, texts::kInfoY);
    m_parts.text.left_margin = 0;
    m_parts.busy.step();
    m_parts.breakpoints.point(5);
    return true;
  };
  formats::HeaderInfo info;
  // A body that ends early keeps what it placed; there is no message.
  if (formats::run_reader(reader, header_length, context, info, hooks).refused_header()) header_error();
}

void FileDriver::read_command(FileCommand command, const FormatRow& row, int variant) {
  const bool info_only = command == FileCommand::Info || command == FileCommand::FontInfo;
  // MERGE and the font loads leave the page as it is.
  const bool merge = command == FileCommand::Merge || command == FileCommand::LoadFont ||
                     command == FileCommand::FontInfo;
  core::Range window = whole_page_window();
  if (command == FileCommand::Merge) {
    if (m_parts.pointer.choose_range().key_class != ui::kEnter) return;
    window = m_parts.pointer.range();
  }
  if (!name_step(row, Direction::Read)) return;
  OpenFileGuard guard(m_parts.layer);
  m_parts.busy.reset();
  if (!merge) m_parts.page.clear();
  std::unique_ptr<formats::Reader> reader = row.make_reader();
  FileSource source(m_parts.layer);
  read_flow(*reader, row.header_length, source, window, variant, info_only);
  m_parts.layer.close();
  m_parts.view.refresh();
  throw core::AbortToView{};
}

// ------------------------------------------------------------------ writing

void FileDriver::save_command(const FormatRow& row, int variant) {
  if (m_parts.pointer.choose_range().key_class != ui::kEnter) return;
  const core::Range window = m_parts.pointer.range();
  if (!name_step(row, Direction::Write)) return;
  OpenFileGuard guard(m_parts.layer);
  m_parts.busy.reset();

  std::unique_ptr<formats::Writer> writer = row.make_writer();
  formats::PageRowSource rows(m_parts.page, window);
  FileSink sink(m_parts.layer);
  const formats::WriteContext context{m_parts.layer.open_name(), variant, [this] { m_parts.busy.step(); }};
  m_parts.breakpoints.point(6);
  bool saved = writer->write_header(sink, rows.size(), context).ok();
  if (saved) {
    m_parts.breakpoints.point(7);
    saved = writer->write_body(sink, rows, context).ok();
  }
  // A save that failed part-way leaves the old file as it was.
  if (saved) {
    saved = m_parts.layer.close();
  } else {
    m_parts.layer.abandon();
  }
  m_parts.view.refresh();
  if (!saved)
    for (int i = 0; i < 4; ++i) m_parts.sound.blop();
}

// ------------------------------------------------------------------ LIST and CHECK

void FileDriver::list() {
  m_parts.layer.set_pattern("*.*");
  (void)m_parts.prompt.run();
}

void FileDriver::check() {
  FileLayer& layer = m_parts.layer;
  layer.set_pattern("*.*");
  if (!m_parts.prompt.run() || file_part(layer.name()).empty()) throw core::LeaveMenuLevel{};
  std::string verdict;
  {
    OpenFileGuard guard(layer);
    if (!layer.open_read()) {
      verdict = " Error opening file";
    } else {
      std::vector<std::uint8_t> first(formats::kCheckLength);
      const std::size_t got = layer.read(first.data(), first.size());
      first.resize(got);
      verdict = formats::check_verdict(first);
      layer.close();
    }
  }
  // The verdict stays until the screen is next refreshed.
  draw_box(m_parts.text, verdict, texts::kCheckX, texts::kCheckY);
  m_parts.text.left_margin = 0;
  throw core::LeaveMenuLevel{};
}

// ------------------------------------------------------------------ questions

bool FileDriver::load_despite_bad_header() {
  m_parts.sound.blop();
  draw_box(m_parts.text, texts::kBadHeaderQuestion, texts::kQuestionX, texts::kQuestionY);
  for (;;) {
    const ui::KeyValue key = m_parts.keys.read();
    if (key.key_class == ui::kEnter || key.key_class == ui::kEsc) {
      m_parts.view.refresh();
      m_parts.text.left_margin = 0;
      return key.key_class == ui::kEnter;
    }
  }
}

std::optional<std::string> FileDriver::page_number() {
  const ui::KeyValue key = m_parts.notices.page_number_prompt([this] { m_parts.help.show(ui::kHelpFile); });
  const std::string typed = m_parts.notices.input_text();
  m_parts.view.refresh();
  if (key.key_class == ui::kEsc) return std::nullopt;
  return typed;
}

// ------------------------------------------------------------------ pictures given at start

bool FileDriver::open_picture(FormatId id, std::span<const std::uint8_t> bytes, std::string& error) {
  const FormatRow* row = formats::find_format(id);
  if (!row || !row->make_reader) {
    error = "no reader for that format";
    return false;
  }
  auto reader = row->make_reader();
  formats::MemorySource source(bytes);
  const core::Range window = whole_page_window();
  formats::PageLineSink placer(m_parts.page, window);
  formats::ReadContext context{source, placer, *this, settings_for(window, 0), {}, m_drawing};
  formats::ReadHooks hooks;
  // A file shorter than its header leaves the page as it was.
  hooks.before_check = [this] { m_parts.page.clear(); };
  hooks.after_check = [this](const formats::HeaderInfo& info) {
    apply_header(info);
    return true;
  };
  formats::HeaderInfo info;
  const formats::ReadResult result = formats::run_reader(*reader, row->header_length, context, info, hooks);
  if (result.refused_header()) {
    error = result.detail.empty() ? "unsupported file header" : result.detail;
    return false;
  }
  m_parts.view.refresh();
  return true;
}

void FileDriver::open_bitmap(const formats::Bitmap& bitmap) {
  m_parts.page.clear();
  formats::PageLineSink placer(m_parts.page, whole_page_window());
  placer.begin(bitmap.size());
  placer.place(bitmap.bytes.data(), bitmap.bytes.size());
  m_parts.view.refresh();
}

}  // namespace veldra::files
