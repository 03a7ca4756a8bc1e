#include "convert/converter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "convert/tiff_output.h"
#include "formats/bsave.h"
#include "formats/bitmap_drawing.h"
#include "formats/signatures.h"

// The built-in typing font (font 0), embedded in the program.
extern const unsigned char veldra_data_font0[];
extern const std::size_t veldra_data_font0_size;

namespace veldra::convert {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Names people use for the input formats besides the table's own.
struct Alias {
  const char* name;
  formats::FormatId id;
};
constexpr Alias kAliases[] = {
    {"apple", formats::FormatId::MacPaint}, {"macpaint", formats::FormatId::MacPaint},
    {"pcb", formats::FormatId::Pcx},        {"pcc", formats::FormatId::Pcx},
    {"tif", formats::FormatId::Tiff},       {"img", formats::FormatId::GemImg},
    {"dat", formats::FormatId::PrintShop},  {"news", formats::FormatId::NewsMaster},
    {"lotus", formats::FormatId::LotusPic}, {"post", formats::FormatId::PostScript},
    {"ljet", formats::FormatId::LaserJet},  {"text", formats::FormatId::Text},
    {"bload", formats::FormatId::Bsave},    {"guess", formats::FormatId::Guess},
};

// The readers that draw (text, Lotus PIC, slides) draw onto a page of the
// program's usual width, 1024 pels, and 1025 lines, the window being all
// but its last line as on a READ (a Lotus picture's Y = 0 lands on that
// line); a slide gets a page big enough for its high dots.
formats::Bitmap drawing_page(formats::FormatId id, std::span<const std::uint8_t> bytes) {
  formats::Bitmap page;
  page.width_bytes = 128;
  page.height = 1025;
  if (id == formats::FormatId::Slide && bytes.size() >= 23) {
    page.width_bytes = std::clamp<std::uint32_t>(formats::le16(&bytes[19]) / 8u + 1u, 128u, 1024u);
    page.height = std::clamp<std::uint32_t>(formats::le16(&bytes[21]) + 1u, 1025u, 8192u);
  }
  page.width_pels = page.width_bytes * 8;
  page.bytes.assign(std::size_t{page.width_bytes} * page.height, 0);
  return page;
}

bool draws(formats::FormatId id) {
  return id == formats::FormatId::Text || id == formats::FormatId::LotusPic || id == formats::FormatId::Slide;
}

const formats::FormatRow* readable_row(formats::FormatId id) {
  const formats::FormatRow* row = formats::find_format(id);
  return row && row->make_reader ? row : nullptr;
}

const formats::FormatRow* row_named(const std::string& name) {
  const std::string n = lower(name);
  for (const auto& a : kAliases)
    if (n == a.name) return formats::find_format(a.id);
  return formats::find_format(n);
}

// The layout a BSAVE header names: its segment, and the length that layout
// fills; the first layout of the segment when no length fits.
int bsave_layout_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 7) return 0;
  const std::uint16_t segment = formats::le16(&bytes[1]);
  const std::uint16_t length = formats::le16(&bytes[5]);
  std::optional<int> first;
  for (int v = 0; const formats::ScreenLayout* layout = formats::bsave_layout(v); ++v) {
    if (layout->segment != segment) continue;
    if (!first) first = v;
    const std::uint32_t fills =
        layout->banks == 1 ? layout->bytes_per_line * layout->lines : layout->banks * 8192u;
    if (length == layout->bytes_per_line * layout->lines || length == fills) return v;
  }
  return first.value_or(0);
}

}  // namespace

std::optional<int> layout_named(const std::string& name) {
  static const char* const kNames[] = {"cga", "ega", "att", "herc", "vga", "480", "720"};
  const std::string n = lower(name);
  for (int v = 0; v < 7; ++v)
    if (n == kNames[v] && formats::bsave_layout(v)) return v;
  return std::nullopt;
}

std::optional<InputChoice> choose_input(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                        const std::string& from, std::string& error) {
  if (!from.empty()) {
    const std::string f = lower(from);
    if (f == "png" || f == "pbm" || f == "pgm" || f == "ppm" || f == "pnm") return InputChoice{InputKind::HostImage};
    const formats::FormatRow* row = row_named(f);
    if (!row || !row->make_reader) {
      error = "no reader for the format '" + from + "'";
      return std::nullopt;
    }
    return InputChoice{InputKind::Format, row->id};
  }
  const auto head = bytes.first(std::min(bytes.size(), formats::kSignatureBytes));
  if (platform::looks_like_host_image(head)) return InputChoice{InputKind::HostImage};
  const auto found = formats::recognise(head);
  if (found && found->certainty == formats::Certainty::Signature && readable_row(found->id))
    return InputChoice{InputKind::Format, found->id};
  if (auto by_name = formats::format_of_extension(file_name); by_name && readable_row(*by_name))
    return InputChoice{InputKind::Format, *by_name};
  if (found && readable_row(found->id)) return InputChoice{InputKind::Format, found->id};
  error = "not a picture format VELDRA recognises (name one with --from)";
  return std::nullopt;
}

std::optional<Picture> read_picture(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                    const ReadOptions& options, std::string& error) {
  auto choice = choose_input(bytes, file_name, options.from, error);
  if (!choice) return std::nullopt;
  Picture picture;
  if (choice->kind == InputKind::HostImage) {
    auto image = platform::decode_host_image(bytes, error);
    if (!image) return std::nullopt;
    picture.format = "png";
    if (bytes.size() > 1 && bytes[0] == 'P') picture.format = "pbm";
    picture.bitmap.width_bytes = static_cast<std::uint32_t>(image->width + 7) / 8;
    picture.bitmap.width_pels = static_cast<std::uint32_t>(image->width);
    picture.bitmap.height = static_cast<std::uint32_t>(image->height);
    picture.bitmap.bytes = platform::to_bits(*image, options.dither);
    picture.info.size = picture.bitmap.size();
    return picture;
  }
  const formats::FormatRow* row = formats::find_format(choice->id);
  if (choice->id == formats::FormatId::SoftFont) {
    error = "sfp: a soft font is typed onto the page with the pointer; the converter cannot type with it";
    return std::nullopt;
  }
  if (choice->id == formats::FormatId::VlzFont) {
    error = "vlzfont: a font file loads into a font slot of the program; it holds no picture to convert";
    return std::nullopt;
  }
  auto reader = row->make_reader();
  formats::MemorySource source(bytes);
  // A file whose header the reader does not know is read anyway only when
  // the user named the format.
  formats::FixedAnswers answers(!options.from.empty(), options.page);
  formats::ReadSettings settings;
  settings.planes = options.planes;
  if (choice->id == formats::FormatId::Bsave) settings.variant = options.layout.value_or(bsave_layout_of(bytes));
  std::optional<formats::Bitmap> page;
  std::optional<formats::BitmapDrawing> surface;
  if (draws(choice->id)) {
    page = drawing_page(choice->id, bytes);
    surface.emplace(*page, std::span<const std::uint8_t>(veldra_data_font0, veldra_data_font0_size));
    settings.page_width_bytes = page->width_bytes;
    settings.page_lines = page->height;
    settings.window.width_bytes = page->width_bytes;
    settings.window.height_lines = page->height - 1;
  }
  auto decoded = formats::decode_to_bitmap(*reader, row->header_length, source, answers, settings,
                                           surface ? &*surface : nullptr);
  if (page) decoded.bitmap = std::move(*page);
  if (decoded.result.refused_header()) {
    error = std::string(row->name) + ": " +
            (decoded.result.detail.empty() ? "unsupported file header" : decoded.result.detail);
    return std::nullopt;
  }
  picture.format = std::string(row->name);
  picture.info = decoded.info;
  picture.bitmap = std::move(decoded.bitmap);
  if (picture.bitmap.width_pels == 0) picture.bitmap.width_pels = picture.info.size.pels();
  picture.complete = decoded.result.is_complete();
  picture.problem = decoded.result.detail;
  return picture;
}

std::vector<OutputFormat> output_formats() {
  std::vector<OutputFormat> list = {{"png", "png"}, {"pbm", "pbm"}, {"tiff", "tif"}};
  for (const auto& row : formats::format_table()) {
    if (!row.make_writer) continue;
    std::string ext = lower(std::string(row.extension));
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    list.push_back({std::string(row.name), ext});
  }
  if (formats::find_format(formats::FormatId::MacPaint) &&
      formats::find_format(formats::FormatId::MacPaint)->make_writer)
    list.push_back({"macbin", "mac"});
  return list;
}

std::optional<OutputFormat> output_format(const std::string& name_or_extension) {
  const std::string n = lower(name_or_extension);
  const auto list = output_formats();
  for (const auto& f : list)
    if (f.name == n) return f;
  if (n == "tif") return OutputFormat{"tiff", "tif"};
  for (const auto& f : list)
    if (f.extension == n) return f;
  return std::nullopt;
}

namespace {

// The colour index of every pel, from the planes the reader made: b page
// lines per picture row, bit k of the index in line k.
std::vector<std::uint8_t> colour_indexes(const Picture& picture, int& width, int& height) {
  const int b = std::max(1, picture.info.bits_per_pel);
  const auto& bm = picture.bitmap;
  width = static_cast<int>(bm.width_pels ? bm.width_pels : bm.width_bytes * 8);
  height = static_cast<int>(bm.height / static_cast<std::uint32_t>(b));
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int k = 0; k < b && k < 8; ++k) {
      const std::uint8_t* line = bm.line(static_cast<std::uint32_t>(y * b + k));
      for (int x = 0; x < width; ++x)
        if ((line[x >> 3] >> (7 - (x & 7))) & 1) indexes[static_cast<std::size_t>(y) * width + x] |= static_cast<std::uint8_t>(1 << k);
    }
  return indexes;
}

formats::Bitmap cropped(const formats::Bitmap& bm, std::uint32_t max_bytes, std::uint32_t max_lines) {
  formats::Bitmap out;
  out.width_bytes = std::min(bm.width_bytes, max_bytes);
  out.width_pels = std::min(bm.width_pels ? bm.width_pels : bm.width_bytes * 8, out.width_bytes * 8);
  out.height = std::min(bm.height, max_lines);
  out.bytes.resize(std::size_t{out.width_bytes} * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) std::memcpy(out.line(y), bm.line(y), out.width_bytes);
  return out;
}

// What the fixed-size formats hold, in bytes and lines.
struct Limit {
  std::uint32_t bytes, lines;
};
std::optional<Limit> limit_of(const std::string& name) {
  if (name == "mac" || name == "macbin") return Limit{72, 720};
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> write_picture(const Picture& picture, const WriteOptions& options,
                                                       std::string& error) {
  const auto format = output_format(options.to);
  if (!format) {
    error = "no writer for the format '" + options.to + "'";
    return std::nullopt;
  }
  const auto& bm = picture.bitmap;
  const int pels = static_cast<int>(bm.width_pels ? bm.width_pels : bm.width_bytes * 8);
  if (format->name == "png") {
    if (options.colour && !picture.info.colours.empty()) {
      int w = 0, h = 0;
      auto indexes = colour_indexes(picture, w, h);
      std::vector<platform::PaletteColour> palette;
      for (const auto& c : picture.info.colours) palette.push_back({c.r, c.g, c.b});
      auto png = platform::encode_palette_png(indexes, w, h, palette);
      if (png.empty()) error = "the PNG writer failed";
      return png.empty() ? std::nullopt : std::optional(std::move(png));
    }
    if (bm.height == 0 || pels == 0) {
      error = "an empty picture cannot be written as PNG";
      return std::nullopt;
    }
    auto png = platform::encode_bits_png(bm.bytes.data(), static_cast<int>(bm.width_bytes), pels,
                                         static_cast<int>(bm.height));
    if (png.empty()) error = "the PNG writer failed";
    return png.empty() ? std::nullopt : std::optional(std::move(png));
  }
  if (format->name == "pbm")
    return platform::encode_bits_pbm(bm.bytes.data(), static_cast<int>(bm.width_bytes), pels,
                                     static_cast<int>(bm.height));
  if (format->name == "tiff") return encode_tiff(bm, options.compression, error);

  const std::string name = format->name == "macbin" ? "mac" : format->name;
  const formats::FormatRow* row = formats::find_format(name);
  if (!row || !row->make_writer) {
    error = "no writer for the format '" + options.to + "'";
    return std::nullopt;
  }
  formats::Bitmap source = bm;
  if (auto limit = limit_of(format->name); limit && options.crop) source = cropped(bm, limit->bytes, limit->lines);
  formats::WriteContext context;
  context.file_name = options.file_name;
  context.variant = format->name == "macbin" ? 1 : options.variant;
  auto writer = row->make_writer();
  auto bytes = formats::encode_bitmap(*writer, source, context);
  if (!bytes) {
    error = limit_of(format->name)
                ? "the picture is larger than " + format->name + " holds (" +
                      std::to_string(limit_of(format->name)->bytes * 8) + " x " +
                      std::to_string(limit_of(format->name)->lines) + "); --crop cuts it to that"
                : "the " + format->name + " writer cannot write this picture";
  }
  return bytes;
}

}  // namespace veldra::convert
