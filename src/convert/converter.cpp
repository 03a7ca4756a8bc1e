/*
 * Turns picture files into one-bit packed bitmaps and writes them back out, for the converter's
 * command line. choose_input picks how a file is read, and read_picture then decodes it in one of
 * three ways: the host PNG/PNM decoder, libtiff, or the format table's own reader. A table reader
 * that draws is given a blank page and the built-in font to draw on. The result is a Picture
 * holding packed bits, format info and, optionally, colour as RGB or as bit planes with a palette,
 * which colour_indexes unpacks. write_picture resolves the output name through output_formats and
 * sends PNG, PBM and TIFF to the host encoders and every other format to a table writer, cutting
 * the bitmap to the writer's fixed size limit when cropping is asked for.
 */
#include "convert/converter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/families/bsave.h"
#include "formats/families/pcx.h"
#include "formats/frame/bitmap_drawing.h"
#include "formats/table/signatures.h"
#include "platform/host_tiff.h"

// The built-in typing font (font 0), embedded in the program.
extern const unsigned char veldra_data_font0[];
extern const std::size_t veldra_data_font0_size;

namespace veldra::convert {

namespace {

std::string lower(std::string s) {
  // Each char is cast to unsigned char before std::tolower, because passing a negative char value
  // to it is undefined; only ASCII letters change.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The readers that draw (text, Lotus PIC, slides) draw onto a page of the
// program's usual width, 1024 pels, and 1025 lines, the window being all
// but its last line as on a READ (a Lotus picture's Y = 0 lands on that
// line); the row may ask for a bigger page from the file (a slide's high
// dots).
formats::Bitmap drawing_page(const formats::FormatRow& row, std::span<const std::uint8_t> bytes) {
  formats::PictureSize size{128, 0, 1025};
  if (row.traits.drawing_page) size = row.traits.drawing_page(bytes, size);
  formats::Bitmap page;
  page.width_bytes = size.width_bytes;
  page.height = size.height;
  page.width_pels = page.width_bytes * 8;
  // Every byte starts at zero, so pels a reader never draws stay clear; the multiply is done in
  // size_t, so the default page of 128 bytes by 1025 lines gives 131200 bytes with no 32-bit
  // overflow.
  page.bytes.assign(std::size_t{page.width_bytes} * page.height, 0);
  return page;
}

const formats::FormatRow* readable_row(formats::FormatId id) {
  // Yields null both for an unknown id and for a row that has no reader, so callers test a single
  // condition.
  const formats::FormatRow* row = formats::find_format(id);
  return row && row->reads() ? row : nullptr;
}

// The page asked for: its digits, at most nine of them.
std::uint32_t page_asked(const std::string& page) {
  std::uint32_t n = 0;
  // Reading stops at the first non-digit: "12a" gives 12, while "" or "x3" gives 0; nine digits
  // keep the largest value, 999999999, below the 32-bit limit.
  for (std::size_t i = 0; i < page.size() && i < 9 && std::isdigit(static_cast<unsigned char>(page[i])); ++i)
    n = n * 10 + static_cast<std::uint32_t>(page[i] - '0');
  return n;
}

// A TIFF the own reader leaves to libtiff, or a page past the first: made
// one bit as PNG input is, the colours kept for --colour.
std::optional<Picture> read_tiff_with_library(std::span<const std::uint8_t> bytes, const formats::FormatRow& row,
                                              const ReadOptions& options, std::string& error) {
  auto tiff = platform::decode_tiff(bytes, page_asked(options.page),
                                   options.colour ? platform::TiffColours::Kept : platform::TiffColours::Dropped, error);
  if (!tiff) {
    error = std::string(row.name) + ": " + error;
    return std::nullopt;
  }
  Picture picture;
  picture.format = std::string(row.name);
  picture.row = &row;
  const auto& image = tiff->grey;
  // Rounds up to whole bytes: a width of 10 pels needs 2 bytes, and the last 6 bits of each line
  // are padding.
  picture.bitmap.width_bytes = static_cast<std::uint32_t>(image.width + 7) / 8;
  picture.bitmap.width_pels = static_cast<std::uint32_t>(image.width);
  picture.bitmap.height = static_cast<std::uint32_t>(image.height);
  picture.bitmap.bytes = platform::to_bits(image, options.dither);
  picture.info.size = picture.bitmap.size();
  picture.info.pages = tiff->pages;
  picture.info.compression = tiff->compression;
  picture.rgb = std::move(tiff->rgb);
  picture.complete = tiff->complete;
  picture.problem = tiff->problem;
  return picture;
}

}  // namespace

// The index in kNames is the layout number, and a name counts only when bsave_layout accepts that
// number; matching ignores case, so "EGA" gives 1.
std::optional<int> layout_named(const std::string& name) {
  static const char* const kNames[] = {"cga", "ega", "att", "herc", "vga", "480", "720"};
  const std::string n = lower(name);
  for (int v = 0; v < 7; ++v)
    if (n == kNames[v] && formats::bsave_layout(v)) return v;
  return std::nullopt;
}

namespace {

bool is_host_image_name(const std::string& lowered) {
  return lowered == "png" || lowered == "pbm" || lowered == "pgm" || lowered == "ppm" || lowered == "pnm";
}

}  // namespace

std::vector<std::string> input_format_names() {
  // Host decoder names come first, then every table row that reads, in table order.
  std::vector<std::string> names = {"png", "pbm", "pgm", "ppm", "pnm"};
  for (const auto& row : formats::format_table())
    if (row.reads()) names.emplace_back(row.name);
  return names;
}

bool known_input_format(const std::string& name) {
  if (is_host_image_name(lower(name))) return true;
  const formats::FormatRow* row = formats::find_format(lower(name));
  return row && row->reads();
}

std::optional<InputChoice> choose_input(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                        const std::string& from, std::string& error) {
  // A name given with --from overrides the file's contents entirely; it fails only when no reader
  // exists under that name.
  if (!from.empty()) {
    const std::string f = lower(from);
    if (is_host_image_name(f)) return InputChoice{InputKind::HostImage};
    const formats::FormatRow* row = formats::find_format(f);
    if (!row || !row->reads()) {
      error = "no reader for the format '" + from + "'";
      return std::nullopt;
    }
    return InputChoice{InputKind::Format, row->id, ChosenBy::Name};
  }
  // Only the first kSignatureBytes bytes, or fewer for a short file, are used for recognition.
  const auto head = bytes.first(std::min(bytes.size(), formats::kSignatureBytes));
  if (platform::looks_like_host_image(head)) return InputChoice{InputKind::HostImage};
  const auto found = formats::recognise(head);
  // The fallback order is host image, then a sure signature, then the file extension, then a weak
  // signature. A file whose weak signature says one format but whose extension names another
  // readable format is read as the extension's format.
  if (found && found->certainty == formats::Certainty::Sure && readable_row(found->id))
    return InputChoice{InputKind::Format, found->id, ChosenBy::Signature};
  if (auto by_name = formats::format_of_extension(file_name); by_name && readable_row(*by_name))
    return InputChoice{InputKind::Format, *by_name, ChosenBy::Extension};
  if (found && readable_row(found->id)) return InputChoice{InputKind::Format, found->id, ChosenBy::WeakSignature};
  error = "not a picture format VELDRA recognises (name one with --from)";
  return std::nullopt;
}

std::optional<Picture> read_picture(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                    const ReadOptions& options, std::string& error) {
  auto choice = choose_input(bytes, file_name, options.from, error);
  if (!choice) return std::nullopt;
  Picture picture;
  if (choice->kind == InputKind::HostImage) {
    // A file that ends early is written as far as it goes, as every
    // format's is.
    auto image = platform::decode_host_image(bytes, error, platform::ShortData::KeepRows);
    if (!image) return std::nullopt;
    picture.format = "png";
    picture.info.compression = "Deflate";
    // Every PBM/PGM/PPM/PNM file begins with 'P', and a PNG does not, so this single byte tells
    // the two decoder families apart when the format name and compression are reported.
    if (bytes.size() > 1 && bytes[0] == 'P') {
      picture.format = "pbm";
      picture.info.compression = "none";
    }
    picture.complete = image->complete;
    picture.problem = image->problem;
    picture.bitmap.width_bytes = static_cast<std::uint32_t>(image->width + 7) / 8;
    picture.bitmap.width_pels = static_cast<std::uint32_t>(image->width);
    picture.bitmap.height = static_cast<std::uint32_t>(image->height);
    picture.bitmap.bytes = platform::to_bits(*image, options.dither);
    picture.info.size = picture.bitmap.size();
    return picture;
  }
  const formats::FormatRow* row = formats::find_format(choice->id);
  const bool tiff = row->id == formats::FormatId::Tiff;
  // The own TIFF reader handles only page 1; any other asked page, including 0 from an empty page
  // string, or a file that tiff_wants_library flags, goes to libtiff.
  if (tiff && (page_asked(options.page) != 1 || platform::tiff_wants_library(bytes)))
    return read_tiff_with_library(bytes, *row, options, error);
  // A row can be readable in the table yet refused here with its own reason, before any reader is
  // made.
  if (!row->traits.converter_refusal.empty()) {
    error = std::string(row->name) + ": " + std::string(row->traits.converter_refusal);
    return std::nullopt;
  }
  auto reader = row->make_reader();
  formats::MemorySource source(bytes);
  // A file whose header the reader does not know is read anyway only when
  // the user named the format or a signature did (a MacBinary header that
  // says PNTG but counts a resource fork).
  formats::FixedAnswers answers(choice->by == ChosenBy::Name || choice->by == ChosenBy::Signature, options.page);
  formats::ReadSettings settings;
  settings.planes = options.planes;
  settings.size = formats::ReadSize::AsDrawn;
  // The --layout value wins; without it, the row guesses the variant from the file's bytes.
  if (row->traits.reader_variant_of) settings.variant = options.layout.value_or(row->traits.reader_variant_of(bytes));
  std::optional<formats::Bitmap> page;
  std::optional<formats::BitmapDrawing> surface;
  // A drawing reader draws onto this page rather than filling the decoder's bitmap; the window is
  // the page less its last line.
  if (row->traits.draws) {
    page = drawing_page(*row, bytes);
    surface.emplace(*page, std::span<const std::uint8_t>(veldra_data_font0, veldra_data_font0_size));
    settings.page_width_bytes = page->width_bytes;
    settings.page_lines = page->height;
    settings.window.width_bytes = page->width_bytes;
    settings.window.height_lines = page->height - 1;
  }
  auto decoded = formats::decode_to_bitmap(*reader, row->header_length, source, answers, settings,
                                           surface ? &*surface : nullptr, formats::SizeCheck::Largest);
  // For a drawing reader the drawn page, not the decoder's bitmap, becomes the picture.
  if (page) decoded.bitmap = std::move(*page);
  // Only a refused header fails the read. Other problems still return the partial picture, with
  // complete false and the detail kept in problem.
  if (decoded.result.refused_header()) {
    error = std::string(row->name) + ": " +
            (decoded.result.detail.empty() ? "unsupported file header" : decoded.result.detail);
    return std::nullopt;
  }
  picture.format = std::string(row->name);
  picture.row = row;
  picture.info = decoded.info;
  picture.bitmap = std::move(decoded.bitmap);
  // Readers that leave width_pels at 0 get it from the size in the info.
  if (picture.bitmap.width_pels == 0) picture.bitmap.width_pels = picture.info.size.pels();
  picture.complete = decoded.result.is_complete();
  picture.problem = decoded.result.detail;
  if (tiff) {
    // The own reader sees the first directory only; libtiff counts them all.
    if (const auto summary = platform::tiff_summary(bytes)) {
      picture.info.pages = summary->pages;
      picture.info.compression = summary->compression;
    }
  }
  // Deep-colour PCX/DCX keeps its RGB for --colour, and the bitmap is replaced by its one-bit grey
  // form; a zero width or height leaves the new bitmap with no bytes.
  if ((row->id == formats::FormatId::Pcx || row->id == formats::FormatId::Dcx) &&
      formats::pcx_deep_colour(picture.info)) {
    // Made one bit the way PNG input is: the same grey, threshold and
    // dither.
    std::uint32_t w = 0, h = 0;
    picture.rgb = formats::pcx_deep_rgb(picture.bitmap, picture.info, w, h);
    formats::Bitmap bits;
    bits.width_bytes = (w + 7) / 8;
    bits.width_pels = w;
    bits.height = h;
    if (w > 0 && h > 0)
      bits.bytes = platform::to_bits(platform::grey_of_rgb(picture.rgb, static_cast<int>(w), static_cast<int>(h)),
                                     options.dither);
    picture.bitmap = std::move(bits);
    picture.info.size = picture.bitmap.size();
  }
  return picture;
}

std::vector<OutputFormat> output_formats() {
  std::vector<OutputFormat> list = {{"png", "png"}, {"pbm", "pbm"}, {"tiff", "tif"}};
  auto extension_of = [](const formats::FormatRow& row) {
    // Table extensions are lowercased with trailing spaces trimmed, so a padded "PCX " becomes
    // "pcx".
    std::string ext = lower(std::string(row.extension));
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext;
  };
  for (const auto& row : formats::format_table()) {
    if (row.writes()) list.push_back({std::string(row.name), extension_of(row), &row});
  }
  // The variants after every row's own name, so that an extension picks the
  // row's plain writer.
  for (const auto& row : formats::format_table()) {
    if (!row.writes()) continue;
    for (const auto& variant : row.traits.writer_variants)
      list.push_back({std::string(variant.name), extension_of(row), &row, variant.variant});
  }
  return list;
}

// The first match in list order wins: names are checked before extensions, and "tif" is also
// accepted as a name for TIFF.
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

// The colour index of every pel, from the planes the reader made: b page
// lines per picture row, bit k of the index in line k.
std::vector<std::uint8_t> colour_indexes(const Picture& picture, int& width, int& height) {
  // With 4 bits per pel, an 800-line bitmap is 200 picture rows; row y's bit k comes from page
  // line y*4+k. Planes past the eighth are ignored, since an index holds one byte.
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

namespace {

// Keeps the top-left corner: the width is cut to max_bytes whole bytes and width_pels to at most
// that many pels, and each kept line copies only out.width_bytes bytes.
formats::Bitmap cropped(const formats::Bitmap& bm, std::uint32_t max_bytes, std::uint32_t max_lines) {
  formats::Bitmap out;
  out.width_bytes = std::min(bm.width_bytes, max_bytes);
  out.width_pels = std::min(bm.width_pels ? bm.width_pels : bm.width_bytes * 8, out.width_bytes * 8);
  out.height = std::min(bm.height, max_lines);
  out.bytes.resize(std::size_t{out.width_bytes} * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) std::memcpy(out.line(y), bm.line(y), out.width_bytes);
  return out;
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
  // A bitmap with width_pels 0 is treated as filling every bit of its width_bytes.
  const int pels = static_cast<int>(bm.width_pels ? bm.width_pels : bm.width_bytes * 8);
  // PNG output prefers the RGB colour, then the palette with bit planes, and only without --colour
  // or colour data writes one bit; only that last path rejects an empty picture.
  if (format->name == "png") {
    if (options.colour && !picture.rgb.empty()) {
      auto png = platform::encode_rgb_png(picture.rgb, pels, static_cast<int>(bm.height));
      if (png.empty()) error = "the PNG writer failed";
      return png.empty() ? std::nullopt : std::optional(std::move(png));
    }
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
  // PBM and TIFF go straight to the host encoders; the TIFF encoder reports its failures through
  // error.
  if (format->name == "pbm")
    return platform::encode_bits_pbm(bm.bytes.data(), static_cast<int>(bm.width_bytes), pels,
                                     static_cast<int>(bm.height));
  if (format->name == "tiff")
    return platform::encode_bits_tiff(bm.bytes.data(), static_cast<int>(bm.width_bytes), pels,
                                      static_cast<int>(bm.height), options.compression, error);

  const formats::FormatRow* row = format->row;
  if (!row || !row->writes()) {
    error = "no writer for the format '" + options.to + "'";
    return std::nullopt;
  }
  const formats::SizeLimit limit = row->traits.largest;
  formats::Bitmap source = bm;
  // Cropping happens only with --crop and a fixed limit; otherwise an oversized bitmap goes to the
  // writer, which may answer TooLarge.
  if (limit.fixed() && options.crop) source = cropped(bm, limit.width_bytes, limit.lines);
  formats::WriteContext context;
  context.file_name = options.file_name;
  // A variant chosen by the output name overrides the variant in the options.
  context.variant = format->variant.value_or(options.variant);
  auto writer = row->make_writer();
  formats::WriteResult outcome;
  auto bytes = formats::encode_bitmap(*writer, source, context, outcome);
  if (!bytes) {
    // The size hint, for example "640 x 480" for a limit of 80 bytes by 480 lines, is given only
    // when the limit is fixed and the writer said TooLarge; every other failure gets the general
    // message.
    error = limit.fixed() && outcome.status == formats::WriteStatus::TooLarge
                ? "the picture is larger than " + format->name + " holds (" + std::to_string(limit.width_bytes * 8) +
                      " x " + std::to_string(limit.lines) + "); --crop cuts it to that"
                : "the " + format->name + " writer cannot write this picture";
  }
  return bytes;
}

}  // namespace veldra::convert
