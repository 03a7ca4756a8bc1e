/*
 * Connects the FILE menu leaves to the format readers and writers. install binds each READ, MERGE,
 * INFO, SAVE, LIST and CHECK leaf to run or run_host, which pick the format row and call
 * read_command or save_command. Both of those get a file name through name_step and the shared
 * prompt, then move data between the open file and the page: reads through read_flow's hooks,
 * writes as a header then a body. PNG, NETPBM and TIFF use local rows and classes that decode or
 * encode the whole file in memory. FileDriver also answers the readers' questions and loads
 * pictures given at start.
 */
#include "files/file_driver.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/resume.h"
#include "files/boxes.h"
#include "formats/families/pcx.h"
#include "formats/families/tiff.h"
#include "formats/table/identify.h"
#include "platform/host_images.h"
#include "platform/host_tiff.h"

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
    {"PNG", FormatId::Guess, 0, HostFormat::Png},
    {"NETPBM", FormatId::Guess, 0, HostFormat::Pbm},
};

// A save leaf whose format row is missing or has no writer gets no handler in install.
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
    {"OTHERS/MORE/APPLE", FormatId::MacPaint, 0},
    {"OTHERS/MORE/BINARY", FormatId::MacPaint, 1},  // with a MacBinary header
    {"OTHERS/MORE/ZSOFT", FormatId::Pcx},
    {"OTHERS/MORE/GEM", FormatId::GemImg},
    {"OTHERS/MORE/MSP", FormatId::Msp},
    {"OTHERS/MORE/TIFF", FormatId::Tiff, 0, HostFormat::Tiff},
    {"OTHERS/MORE/PNG", FormatId::Guess, 0, HostFormat::Png},
    {"OTHERS/MORE/NETPBM", FormatId::Guess, 0, HostFormat::Pbm},
};

// Trailing blanks are trimmed, so a padded extension such as "TI " gives "TI" for both the pattern
// and the default extension.
std::string extension_of(const FormatRow& row) {
  std::string ext(row.extension);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext;
}

// Pads to at least four digits: 480 gives 0480. Larger values keep all their digits.
std::string four_digits(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%04llu", static_cast<unsigned long long>(value));
  return text;
}

// The part of a path after its drive, directory and last backslash.
std::string_view file_part(std::string_view path) {
  // For example, "C:\PICS\" gives an empty part, which name_step and check treat as no file named.
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The TIFF leaf's reader. A file of several pages first asks which one,
// as DCX does. The first page of a file the own reader takes goes to it,
// exactly as before; every other page, and the files it would get wrong or
// refuse (grey, colour, palette, other codings, tiles, a stated
// orientation, BigTIFF), go to libtiff and become one bit at the 50 %
// threshold, as PNG input does.
class TiffLeafReader final : public formats::Reader {
 public:
  // Reads the whole file, then either hands the file to the own TIFF reader or decodes it now
  // through libtiff and keeps the one-bit rows in m_bits for decode_body. For the page number,
  // only up to three leading digits count: "12x" gives page 12, "1234" gives 123, and "x" gives 0,
  // which is refused.
  formats::ReadResult check_header(std::span<const std::uint8_t> header, formats::ReadContext& context,
                                   formats::HeaderInfo& info) override {
    // Clearing here stops a reused reader from keeping the last file's reader or bits.
    m_own.reset();
    m_bits.clear();
    std::vector<std::uint8_t> bytes;
    // A file that cannot be read whole goes to the own reader, which carries on from the header
    // already read.
    if (!whole_file(context.source, header.size(), bytes)) return own_reader(header, context, info);
    const auto summary = platform::tiff_summary(bytes);
    std::uint32_t page = 1;
    if (summary && summary->pages > 1) {
      const std::optional<std::string> typed = context.questions.page_number();
      if (!typed) return formats::ReadResult::refused("no page chosen");
      page = 0;
      for (std::size_t i = 0; i < typed->size() && i < 3 && (*typed)[i] >= '0' && (*typed)[i] <= '9'; ++i)
        page = page * 10 + static_cast<std::uint32_t>((*typed)[i] - '0');
      if (page == 0) return formats::ReadResult::refused("no such page");
    }
    // Page 1 of a file the library is not needed for stays with the own reader.
    if (page == 1 && !platform::tiff_wants_library(bytes)) return own_reader(header, context, info);
    std::string error;
    auto picture = platform::decode_tiff(bytes, page, platform::TiffColours::Dropped, error);
    if (!picture) return formats::ReadResult::refused(error);
    const auto& grey = picture->grey;
    m_size.width_pels = static_cast<std::uint32_t>(grey.width);
    // The byte width rounds up: 1700 pels give 213 bytes.
    m_size.width_bytes = (m_size.width_pels + 7) / 8;
    m_size.height = static_cast<std::uint32_t>(grey.height);
    m_bits = platform::to_bits(grey, platform::Dither::Threshold);
    info.size = m_size;
    info.pages = picture->pages;
    info.compression = picture->compression;
    return formats::ReadResult::complete();
  }

  formats::ReadResult decode_body(formats::ReadContext& context) override {
    // m_own is set only when check_header handed the file on. Otherwise the rows decoded in
    // check_header are placed all at once.
    if (m_own) return m_own->decode_body(context);
    context.sink.place(m_bits.data(), m_bits.size());
    return formats::body_result(context.sink, m_size, "the picture ends early");
  }

 private:
  // The file's bytes, the source left where the header left it.
  static bool whole_file(formats::ByteSource& source, std::size_t after, std::vector<std::uint8_t>& bytes) {
    const auto size = source.size();
    // Refused when the size is unknown, the file is over 2^31 bytes, or the seek to the start
    // fails.
    if (!size || *size > (std::uint64_t{1} << 31) || !source.seek(0)) return false;
    bytes.resize(static_cast<std::size_t>(*size));
    const bool read = source.read_exact(bytes.data(), bytes.size());
    // The seek back to after is tried even after a short read, so the own reader finds the source
    // where the header left it.
    return source.seek(after) && read;
  }
  formats::ReadResult own_reader(std::span<const std::uint8_t> header, formats::ReadContext& context,
                                   formats::HeaderInfo& info) {
    m_own = formats::make_tiff_reader();
    return m_own->check_header(header, context, info);
  }

  std::unique_ptr<formats::Reader> m_own;
  std::vector<std::uint8_t> m_bits;
  formats::PictureSize m_size;
};

// The PNG and PBM leaves' reader: the whole file through the platform's
// decoder, made one bit at the 50 % threshold and placed as --open places
// it. A file of the other host format is refused as a wrong header is.
class HostImageLeafReader final : public formats::Reader {
 public:
  explicit HostImageLeafReader(HostFormat format) : m_format(format) {}

  // The header span is not used. The reader seeks to 0 and reads the whole file itself.
  formats::ReadResult check_header(std::span<const std::uint8_t>, formats::ReadContext& context,
                                   formats::HeaderInfo& info) override {
    m_bits.clear();
    std::vector<std::uint8_t> bytes;
    const auto size = context.source.size();
    if (!size || *size > (std::uint64_t{1} << 31) || !context.source.seek(0))
      return formats::ReadResult::refused("cannot read the file");
    bytes.resize(static_cast<std::size_t>(*size));
    if (!context.source.read_exact(bytes.data(), bytes.size())) return formats::ReadResult::refused("short file");
    // decode_host_image is not told which format to expect, so the signature is what ties this
    // reader to its leaf.
    if (!has_signature(bytes)) return formats::ReadResult::refused("not this format");
    std::string error;
    const auto image = platform::decode_host_image(bytes, error);
    if (!image) return formats::ReadResult::refused(error);
    m_size.width_pels = static_cast<std::uint32_t>(image->width);
    m_size.width_bytes = (m_size.width_pels + 7) / 8;
    m_size.height = static_cast<std::uint32_t>(image->height);
    m_bits = platform::to_bits(*image, platform::Dither::Threshold);
    info.size = m_size;
    return formats::ReadResult::complete();
  }

  formats::ReadResult decode_body(formats::ReadContext& context) override {
    context.sink.place(m_bits.data(), m_bits.size());
    return formats::body_result(context.sink, m_size, "the picture ends early");
  }

 private:
  bool has_signature(std::span<const std::uint8_t> bytes) const {
    if (m_format == HostFormat::Png)
      return bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    // P1 to P6: PBM, PGM or PPM, plain or raw.
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
  }

  HostFormat m_format;
  std::vector<std::uint8_t> m_bits;
  formats::PictureSize m_size;
};

// The host formats' writer: the rows gathered whole, then made into the
// file by the platform's encoder, as the converter writes them.
class HostWriter final : public formats::Writer {
 public:
  explicit HostWriter(HostFormat format) : m_format(format) {}

  formats::WriteResult write_header(formats::ByteSink&, const formats::PictureSize& size,
                                    const formats::WriteContext&) override {
    // Nothing goes to the sink here. The size is kept for write_body, and a range with no width or
    // no height is refused.
    m_size = size;
    if (size.width_bytes == 0 || size.height == 0) return formats::WriteResult::cannot_write();
    return formats::WriteResult::written();
  }

  formats::WriteResult write_body(formats::ByteSink& out, formats::RowSource& rows,
                                  const formats::WriteContext& context) override {
    const std::size_t stride = m_size.width_bytes;
    // All the rows are gathered in memory, width_bytes × height bytes. The vector starts at zero,
    // so a row source that stops early leaves the remaining rows zero.
    std::vector<std::uint8_t> bits(stride * m_size.height);
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      if (!rows.next_row(bits.data() + y * stride)) break;
      // Progress is reported once every 64 rows, after rows 63, 127 and so on.
      if (context.progress && y % 64 == 63) context.progress();
    }
    const int width_bytes = static_cast<int>(stride);
    const int pels = static_cast<int>(m_size.pels());
    const int height = static_cast<int>(m_size.height);
    std::vector<std::uint8_t> file;
    if (m_format == HostFormat::Png) {
      file = platform::encode_bits_png(bits.data(), width_bytes, pels, height);
    } else if (m_format == HostFormat::Pbm) {
      file = platform::encode_bits_pbm(bits.data(), width_bytes, pels, height);
    } else {
      std::string error;
      auto tiff = platform::encode_bits_tiff(bits.data(), width_bytes, pels, height, "g4", error);
      if (tiff) file = std::move(*tiff);
    }
    if (file.empty()) return formats::WriteResult::cannot_write();
    return formats::WriteResult::wrote(out.write(file.data(), file.size()));
  }

 private:
  HostFormat m_format;
  formats::PictureSize m_size;
};

// Each instantiation is a capture-free function with the format fixed, fit to go in a row's reader
// or writer field.
template <HostFormat Format>
std::unique_ptr<formats::Reader> make_host_reader() {
  return std::make_unique<HostImageLeafReader>(Format);
}
template <HostFormat Format>
std::unique_ptr<formats::Writer> make_host_writer() {
  return std::make_unique<HostWriter>(Format);
}

// The rows the host leaves run through the driver's read and save steps:
// the extension gives the browser's pattern and the default extension.
// They are not in the format table, so the converter, CHECK and GUESS do
// not see them.
const FormatRow kHostRows[] = {
    {FormatId::Guess, "PNG", "png", "Portable Network Graphics", 0, make_host_reader<HostFormat::Png>,
     make_host_writer<HostFormat::Png>},
    {FormatId::Guess, "PBM", "pbm", "Portable bitmap", 0, make_host_reader<HostFormat::Pbm>,
     make_host_writer<HostFormat::Pbm>},
    {FormatId::Tiff, "TIF", "tiff", "TIFF, Group 4 fax coding", 0, nullptr, make_host_writer<HostFormat::Tiff>},
};

// Any value other than Png or Pbm maps to the TIFF row. That row has no reader, so it serves only
// the save leaf.
const FormatRow& host_row(HostFormat host) {
  switch (host) {
    case HostFormat::Png: return kHostRows[0];
    case HostFormat::Pbm: return kHostRows[1];
    default: return kHostRows[2];
  }
}

// Every TIFF read, whether from a FILE leaf or a picture given at start, gets TiffLeafReader in
// place of the table's reader.
std::unique_ptr<formats::Reader> reader_of(const FormatRow& row) {
  if (row.id == FormatId::Tiff) return std::make_unique<TiffLeafReader>();
  return row.make_reader();
}

}  // namespace

std::span<const FileLeaf> read_leaves() { return kReadLeaves; }
std::span<const FileLeaf> save_leaves() { return kSaveLeaves; }

std::string too_large_text(std::string_view format, const formats::SizeLimit& limit,
                           const formats::PictureSize& range) {
  // For example, a limit of 72 bytes by 720 lines against an 800 × 600 range reads "holds 576 x
  // 720 pels; the range is 800 x 600."
  return std::string(format) + " holds " + std::to_string(limit.width_bytes * 8) + " x " +
         std::to_string(limit.lines) + " pels;\nthe range is " + std::to_string(range.pels()) + " x " +
         std::to_string(range.height) + ".\nPRESS ANY KEY TO CONTINUE";
}

std::string information_text(const formats::PictureSize& size) {
  // The width shown is width_bytes × 8, so a 1700-pel picture stored in 213 bytes shows as 1704
  // pixels.
  return "File information:\nHeight = " + four_digits(size.height) + " lines\nWidth = " +
         four_digits(std::uint64_t{size.width_bytes} * 8) + " pixels";
}

std::array<std::uint8_t, 17> standard_ega_palette() {
  // Seventeen entries. apply_header replaces at most the first sixteen, so the last keeps this
  // value.
  return {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
}

FileDriver::FileDriver(const FileDriverParts& parts) : m_parts(parts), m_palette(standard_ega_palette()) {}

core::Range FileDriver::whole_page_window() const {
  const std::uint32_t width = m_parts.page.width();
  const std::uint32_t length = m_parts.page.length();
  // The corners are inclusive, running from 0,0 to width−1,length−1. A zero dimension gives 0
  // rather than wrapping below zero.
  return {0, 0, width > 0 ? width - 1 : 0, length > 0 ? length - 1 : 0};
}

formats::ReadSettings FileDriver::settings_for(const core::Range& window, int variant) const {
  formats::ReadSettings settings;
  // Readers are always given at least one plane, even when the configuration reports none.
  settings.planes = std::max(1, m_parts.config.planes());
  settings.page_width_bytes = m_parts.page.width();
  settings.page_lines = m_parts.page.length();
  settings.variant = variant;
  settings.window = window;
  return settings;
}

// The handlers capture this, so the driver has to outlive any use of them. Host leaves are bound
// without looking up a table row. Other leaves are bound only when their row exists and can read,
// or has a writer for SAVE.
void FileDriver::install(ui::MenuEngine& menu) {
  for (const FileLeaf& leaf : read_leaves()) {
    const std::string path(leaf.path);
    if (leaf.host != HostFormat::None) {
      const HostFormat host = leaf.host;
      menu.set_handler("FILE/READ/" + path, [this, host] { run_host(FileCommand::Read, host); });
      menu.set_handler("FILE/MERGE/" + path, [this, host] { run_host(FileCommand::Merge, host); });
      menu.set_handler("FILE/INFO/" + path, [this, host] { run_host(FileCommand::Info, host); });
      continue;
    }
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
    if (leaf.host != HostFormat::None) {
      const HostFormat host = leaf.host;
      menu.set_handler("FILE/SAVE/" + std::string(leaf.path), [this, host] { run_host(FileCommand::Save, host); });
      continue;
    }
    const FormatRow* row = formats::find_format(leaf.id);
    if (!row || !row->make_writer) continue;
    const FormatId id = leaf.id;
    const int variant = leaf.variant;
    menu.set_handler("FILE/SAVE/" + std::string(leaf.path), [this, id, variant] { run(FileCommand::Save, id, variant); });
  }
  menu.set_handler("FILE/LIST", [this] { list(); });
  menu.set_handler("FILE/CHECK", [this] { check(); });
}

// A leaf whose row lacks the direction it needs does nothing.
void FileDriver::run(FileCommand command, FormatId id, int variant) {
  const FormatRow* row = formats::find_format(id);
  if (!row) return;
  if (command == FileCommand::Save) {
    if (row->writes()) save_command(*row, variant);
    return;
  }
  if (row->reads()) read_command(command, *row, variant);
}

void FileDriver::run_host(FileCommand command, HostFormat host) {
  const FormatRow& row = host_row(host);
  if (command == FileCommand::Save) {
    if (row.writes()) save_command(row, 0);
    return;
  }
  if (row.reads()) read_command(command, row, 0);
}

// ------------------------------------------------------------------ the file name

bool FileDriver::name_step(const FormatRow& row, Direction direction) {
  // Loops until a file opens, returning true, or the prompt is left with Esc, returning false.
  // Each pass refreshes the view and resets the browser pattern to the row's extension. A name
  // with no file part, or a file that will not open, shows an error notice and asks again.
  FileLayer& layer = m_parts.layer;
  const std::string ext = extension_of(row);
  for (;;) {
    m_parts.view.refresh();
    // NAME.PCX that cannot be opened is tried as NAME.PCC; the list shows both.
    bool x_retry = direction == Direction::Read && ext.size() == 3 && ext[2] == 'X';
    // For example, reading with extension PCX gives the pattern *.PC?, which lists both .PCX and
    // .PCC files.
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
      // For example, PICS\CAT typed for a PCX read becomes PICS\CAT.PCX. A name that already had a
      // dot is used as typed and is not retried as .PCC.
      name += "." + ext;
      layer.set_name(name);
    }
    bool opened = direction == Direction::Write ? layer.create() : layer.open_read();
    if (!opened && x_retry) {
      // Only the last letter changes: CAT.PCX becomes CAT.PCC.
      name.back() = 'C';
      layer.set_name(name);
      opened = layer.open_read();
    }
    if (opened) return true;
    // The notice shows at most the first 34 characters of the name.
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
    // Only the first sixteen palette entries come from the file. The whole palette, with the rest
    // unchanged, is then sent to the video.
    const std::size_t n = std::min<std::size_t>(info.ega_palette.size(), 16);
    std::copy_n(info.ega_palette.begin(), n, m_palette.begin());
    m_parts.video.set_all_palette(m_palette);
  }
  // A plane count outside 1 to 8 leaves the screen's planes as they were.
  if (info.planes && *info.planes >= 1 && *info.planes <= 8) {
    m_parts.screen.planes = static_cast<std::uint16_t>(*info.planes);
    // The view's limits depend on the plane count, so they are worked out again.
    m_parts.view.recompute_limits();
  }
}

void FileDriver::read_flow(formats::Reader& reader, std::size_t header_length, formats::ByteSource& source,
                           const core::Range& window, int variant, bool info_only) {
  // Picture lines go to the page through a sink clipped to window. The busy indicator steps as the
  // reader progresses, and breakpoint 4 runs just before the header check.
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
      // Returning false after the INFO notice stops the read before the body, so the page is not
      // filled.
      return false;
    }
    // The size stays on the screen while the body is read.
    draw_box(m_parts.text, text, texts::kInfoX, texts::kInfoY);
    // draw_box moved the margin to the box; later text starts from column 0 again.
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
  // INFO and FONTS INFO only report the size. Only MERGE asks for a range, and it does nothing
  // unless the range is confirmed with Enter.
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
  // READ and INFO clear the page before reading; MERGE and the font commands keep it.
  if (!merge) m_parts.page.clear();
  std::unique_ptr<formats::Reader> reader = reader_of(row);
  FileSource source(m_parts.layer);
  read_flow(*reader, row.header_length, source, window, variant, info_only);
  m_parts.layer.close();
  m_parts.view.refresh();
  // Every read that gets past the name step ends by throwing AbortToView, so control leaves
  // through that exception rather than a return.
  throw core::AbortToView{};
}

// ------------------------------------------------------------------ writing

void FileDriver::save_command(const FormatRow& row, int variant) {
  // The range comes first; if it is not confirmed with Enter, nothing is saved.
  if (m_parts.pointer.choose_range().key_class != ui::kEnter) return;
  const core::Range window = m_parts.pointer.range();
  // A format of a fixed size says so before the name is asked, and nothing
  // is written; a smaller range is padded by the writer.
  const formats::SizeLimit limit = row.traits.largest;
  if (limit.fixed()) {
    const formats::PictureSize range = formats::PageRowSource(m_parts.page, window).size();
    // For example, a limit of 72 bytes (576 pels) refuses a 600-pel-wide range but lets a 500-pel
    // range go on.
    if (range.pels() > limit.width_bytes * 8 || range.height > limit.lines) {
      const std::string_view name = row.id == FormatId::MacPaint ? std::string_view("MacPaint") : row.name;
      m_parts.notices.show(too_large_text(name, limit, range), texts::kErrorX, texts::kErrorY,
                           ui::NoticeSound::Blip, ui::AfterNotice::Return);
      return;
    }
  }
  if (!name_step(row, Direction::Write)) return;
  OpenFileGuard guard(m_parts.layer);
  m_parts.busy.reset();

  std::unique_ptr<formats::Writer> writer = row.make_writer();
  formats::PageRowSource rows(m_parts.page, window);
  FileSink sink(m_parts.layer);
  const formats::WriteContext context{m_parts.layer.open_name(), variant, [this] { m_parts.busy.step(); }};
  m_parts.breakpoints.point(6);
  // Breakpoints 6 and 7 come before the header and the body. The body is written only after the
  // header succeeds.
  bool saved = writer->write_header(sink, rows.size(), context).ok();
  if (saved) {
    m_parts.breakpoints.point(7);
    saved = writer->write_body(sink, rows, context).ok();
  }
  // A save that failed part-way leaves the old file as it was.
  if (saved) {
    // A close that fails still counts as a failed save.
    saved = m_parts.layer.close();
  } else {
    m_parts.layer.abandon();
  }
  m_parts.view.refresh();
  // A failed save shows no notice; it is signalled only by four blops.
  if (!saved)
    for (int i = 0; i < 4; ++i) m_parts.sound.blop();
}

// ------------------------------------------------------------------ LIST and CHECK

void FileDriver::list() {
  // The prompt's answer is not used: FILE/LIST only browses, though Del in the browser still
  // deletes.
  m_parts.layer.set_pattern("*.*");
  (void)m_parts.prompt.run();
}

void FileDriver::check() {
  FileLayer& layer = m_parts.layer;
  layer.set_pattern("*.*");
  // Leaving the prompt, or choosing a name with no file part, leaves the menu level without a
  // verdict.
  if (!m_parts.prompt.run() || file_part(layer.name()).empty()) throw core::LeaveMenuLevel{};
  std::string verdict;
  {
    OpenFileGuard guard(layer);
    if (!layer.open_read()) {
      verdict = " Error opening file";
    } else {
      // At most kCheckLength bytes are read. A shorter file passes check_verdict only the bytes it
      // has.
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
  // Both ways out throw LeaveMenuLevel, so check never returns normally.
  throw core::LeaveMenuLevel{};
}

// ------------------------------------------------------------------ questions

bool FileDriver::load_despite_bad_header() {
  // Waits for Enter (load anyway, true) or Esc (false), ignoring other keys. The refresh removes
  // the question box.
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
  // The prompt is given a callback that shows the file help.
  const ui::KeyValue key = m_parts.notices.page_number_prompt([this] { m_parts.help.show(ui::kHelpFile); });
  const std::string typed = m_parts.notices.input_text();
  m_parts.view.refresh();
  // Unless Esc ended the prompt, the typed text is returned as it is, even when empty.
  // TiffLeafReader uses its leading digits.
  if (key.key_class == ui::kEsc) return std::nullopt;
  return typed;
}

// ------------------------------------------------------------------ pictures given at start

bool FileDriver::open_picture(FormatId id, std::span<const std::uint8_t> bytes, std::string& error) {
  // Loads a picture from memory onto the whole page. Unlike read_flow, it has no busy indicator,
  // no breakpoints and no size box.
  const FormatRow* row = formats::find_format(id);
  if (!row || !row->make_reader) {
    error = "no reader for that format";
    return false;
  }
  auto reader = reader_of(*row);
  formats::MemorySource source(bytes);
  const core::Range window = whole_page_window();
  formats::PageLineSink placer(m_parts.page, window);
  formats::ReadSettings settings = settings_for(window, 0);
  // A picture opened from the command line comes as it was drawn, as the
  // converter reads it; the FILE leaves keep the page's own reading.
  settings.size = formats::ReadSize::AsDrawn;
  formats::ReadContext context{source, placer, *this, settings, {}, m_drawing};
  formats::ReadHooks hooks;
  // A file shorter than its header leaves the page as it was.
  hooks.before_check = [this] { m_parts.page.clear(); };
  // Only PCX and DCX may be deep. For them the after-check hook tests pcx_deep_colour and, when it
  // holds, stops the streamed read before the body.
  const bool may_be_deep = id == FormatId::Pcx || id == FormatId::Dcx;
  bool deep = false;
  hooks.after_check = [this, may_be_deep, &deep](const formats::HeaderInfo& info) {
    // A picture of 8 bits per pel does not go to the page as it comes: it
    // is read whole below and made one bit as PNG input is.
    deep = may_be_deep && formats::pcx_deep_colour(info);
    if (deep) return false;
    apply_header(info);
    return true;
  };
  formats::HeaderInfo info;
  const formats::ReadResult result = formats::run_reader(*reader, row->header_length, context, info, hooks);
  if (result.refused_header()) {
    // An empty detail falls back to a general message.
    error = result.detail.empty() ? "unsupported file header" : result.detail;
    return false;
  }
  if (deep) {
    // The deep picture is decoded again from the first byte with a new reader.
    open_deep_colour(*row, bytes, settings);
    return true;
  }
  m_parts.view.refresh();
  return true;
}

void FileDriver::open_deep_colour(const FormatRow& row, std::span<const std::uint8_t> bytes,
                                  const formats::ReadSettings& settings) {
  // Decodes the whole file to a bitmap, takes its RGB form, turns that to grey and then to one bit
  // at the threshold.
  auto reader = row.make_reader();
  formats::MemorySource source(bytes);
  auto decoded = formats::decode_to_bitmap(*reader, row.header_length, source, *this, settings);
  std::uint32_t width = 0, height = 0;
  const auto rgb = formats::pcx_deep_rgb(decoded.bitmap, decoded.info, width, height);
  formats::Bitmap bits;
  bits.width_bytes = (width + 7) / 8;
  bits.width_pels = width;
  bits.height = height;
  // When the width or height comes back zero, bits stays empty and open_bitmap places nothing on
  // the cleared page.
  if (width > 0 && height > 0)
    bits.bytes = platform::to_bits(platform::grey_of_rgb(rgb, static_cast<int>(width), static_cast<int>(height)),
                                   platform::Dither::Threshold);
  open_bitmap(bits);
}

void FileDriver::open_bitmap(const formats::Bitmap& bitmap) {
  // The page is cleared and the bitmap placed through a sink over the whole page, then the view is
  // redrawn.
  m_parts.page.clear();
  formats::PageLineSink placer(m_parts.page, whole_page_window());
  placer.begin(bitmap.size());
  placer.place(bitmap.bytes.data(), bitmap.bytes.size());
  m_parts.view.refresh();
}

}  // namespace veldra::files
