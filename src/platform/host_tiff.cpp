/*
 * Reads and writes TIFF through libtiff entirely in memory. A MemoryFile holds either the caller's
 * input bytes or a growing output buffer, and the mem_ procedures hand it to TIFFClientOpen
 * through open_memory, which also installs the process-wide message handlers once and clears the
 * calling thread's last error. tiff_wants_library parses only the header and first directory
 * itself to decide whether libtiff must take the file. tiff_summary and decode_tiff open it
 * through libtiff; decode_tiff reads a page in 64-row RGBA bands, makes grey (and colour) over
 * white, then reorders pels for the stated orientation. encode_bits_tiff inverts one-bit rows into
 * a min-is-white TIFF whose bytes are whole only after closing.
 */
#include "platform/host_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace veldra::platform {

namespace {

// Pictures larger than this are refused rather than allocated, as for PNG.
constexpr std::uint64_t kMaxPels = std::uint64_t{1} << 31;

// ---------------------------------------------------------------- libtiff's messages

// libtiff reports through one handler for the whole process. It is set once,
// whatever thread asks first; each thread keeps the last error it caused,
// so that a refusal can say what libtiff found.
thread_local std::string t_last_error;

// The message is formatted into a 512-byte buffer, so a longer one is cut short, and it is kept
// for this thread only; the module name is dropped.
void remember_error(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  t_last_error = text;
  (void)module;
}

// Warnings are discarded, so a file libtiff merely complains about leaves no text behind.
void ignore_warning(const char*, const char*, va_list) {}

// call_once installs the handlers a single time even when several threads open files at once;
// every later call does nothing.
void quiet_libtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(remember_error);
    TIFFSetWarningHandler(ignore_warning);
  });
}

// The fallback text is used when libtiff reported nothing since open_memory cleared this thread's
// message.
std::string last_error(const char* otherwise) {
  return t_last_error.empty() ? std::string(otherwise) : t_last_error;
}

// ---------------------------------------------------------------- files in memory

// libtiff reads and writes through these procedures: the bytes given, or a
// growing buffer.
struct MemoryFile {
  // A view only: the caller's bytes must stay alive for as long as the handle reads or maps them.
  std::span<const std::uint8_t> input;  // reading
  std::vector<std::uint8_t> output;     // writing
  // Chooses which buffer size() and data() describe; it must be set before open_memory.
  bool writing = false;
  // The current offset; a seek may leave it past the end.
  std::size_t at = 0;

  std::size_t size() const { return writing ? output.size() : input.size(); }
  const std::uint8_t* data() const { return writing ? output.data() : input.data(); }
};

// Copies at most what lies after `at`; the min keeps `left` at 0 when `at` is past the end. With
// 100 bytes, at 90 and n 20, ten bytes come back.
tmsize_t mem_read(thandle_t h, void* out, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::size_t left = f->size() - std::min(f->at, f->size());
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), left);
  if (take) std::memcpy(out, f->data() + f->at, take);
  f->at += take;
  return static_cast<tmsize_t>(take);
}

// Refuses with 0 while reading. Writing grows the buffer to cover the range, so a write after a
// seek past the end leaves a zero-filled gap.
tmsize_t mem_write(thandle_t h, void* data, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->writing) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  if (f->at + size > f->output.size()) f->output.resize(f->at + size);
  std::memcpy(f->output.data() + f->at, data, size);
  f->at += size;
  return n;
}

// whence picks the base (current, end or start); an offset past the end is kept, reads there
// return nothing and writes grow the buffer.
toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->size() : 0;
  f->at = static_cast<std::size_t>(base + offset);
  return f->at;
}

// Nothing to release: the MemoryFile belongs to the caller.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->size(); }
// The bytes being read are lent to libtiff as a mapped file: it only reads
// them, and its unmapped path for tiles miscounts a tile's bytes (4.5.0
// refuses tiffcp's own tiled files that way).
int mem_map(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->writing || f->input.empty()) return 0;
  *base = const_cast<std::uint8_t*>(f->input.data());
  *size = f->input.size();
  return 1;
}
// Nothing to undo, since the bytes were lent rather than copied.
void mem_unmap(thandle_t, void*, toff_t) {}

// Lets unique_ptr close the handle on every return path.
struct CloseTiff {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// Clearing the thread's message first makes last_error report only what this file caused. The
// handle is empty when TIFFClientOpen fails.
TiffHandle open_memory(MemoryFile& file, const char* mode) {
  quiet_libtiff();
  t_last_error.clear();
  return TiffHandle(TIFFClientOpen("memory", mode, &file, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                   mem_map, mem_unmap));
}

// The Defaulted call gives libtiff's default when the tag is absent. Codes without a name here use
// the codec's own name, or "compression N" when no codec is registered for N.
std::string compression_name(TIFF* t) {
  std::uint16_t c = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &c);
  switch (c) {
    case COMPRESSION_NONE:
    case 32771: return "none";
    case COMPRESSION_CCITTRLE: return "Modified Huffman";
    case COMPRESSION_CCITTFAX3: {
      // Stays 0 when the tag is missing, which names plain "Group 3 fax".
      std::uint32_t options = 0;
      TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &options);
      return options & GROUP3OPT_2DENCODING ? "Group 3 fax, two-dimensional" : "Group 3 fax";
    }
    case COMPRESSION_CCITTFAX4: return "Group 4 fax";
    case COMPRESSION_LZW: return "LZW";
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return "Deflate";
    case COMPRESSION_PACKBITS: return "PackBits";
    default: break;
  }
  const TIFFCodec* codec = TIFFFindCODEC(c);
  return codec ? codec->name : "compression " + std::to_string(c);
}

// ---------------------------------------------------------------- the first directory

class HeaderFields {
 public:
  // The readers do not check lengths: callers must make sure that `at` plus 2 or 4 bytes lies
  // inside the span.
  HeaderFields(std::span<const std::uint8_t> bytes, bool big) : m_bytes(bytes), m_big(big) {}
  // `big` chooses the byte order; bytes 0x2A 0x00 give 42 little-endian and 10752 big-endian.
  std::uint16_t u16(std::size_t at) const {
    const std::uint8_t* p = m_bytes.data() + at;
    return static_cast<std::uint16_t>(m_big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint8_t* p = m_bytes.data() + at;
    return m_big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                 : std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                       (std::uint32_t{p[3]} << 24);
  }
  // An entry's number by its type (BYTE, SHORT, LONG), as the own reader
  // takes it; 0 for other types.
  std::uint32_t value(std::size_t entry) const {
    // An entry is tag at 0, type at 2, count at 4 and value at 8; only the first value stored
    // inside the entry is taken.
    switch (u16(entry + 2)) {
      case 1: return m_bytes[entry + 8];
      case 3: return u16(entry + 8);
      case 4: return u32(entry + 8);
      default: return 0;
    }
  }

 private:
  std::span<const std::uint8_t> m_bytes;
  bool m_big;
};

}  // namespace

bool tiff_wants_library(std::span<const std::uint8_t> bytes) {
  // Eight bytes hold the byte order, the version and the first directory's offset.
  if (bytes.size() < 8) return false;
  bool big = false;
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    big = false;
  } else if (bytes[0] == 'M' && bytes[1] == 'M') {
    big = true;
  } else {
    return false;
  }
  const HeaderFields fields(bytes, big);
  const std::uint16_t version = fields.u16(2);
  // BigTIFF goes to libtiff without looking at its directory.
  if (version == 43) return true;  // BigTIFF: 64-bit offsets
  if (version != 42) return false;
  const std::uint32_t directory = fields.u32(4);
  // The subtraction keeps room for the two-byte entry count without overflowing the sum.
  if (directory > bytes.size() || bytes.size() - directory < 2) return false;
  const std::uint16_t entries = fields.u16(directory);
  // A file without a compression tag counts as uncompressed.
  std::uint32_t compression = 1, group3 = 0;
  bool library = false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = directory + 2 + std::size_t{12} * i;
    // An entry that would run past the end stops the scan; what was read so far decides.
    if (at + 12 > bytes.size()) break;
    const std::uint16_t tag = fields.u16(at);
    const std::uint32_t count = fields.u32(at + 4);
    const std::uint32_t v = fields.value(at);
    switch (tag) {
      // A count above 1 means several samples, as in RGB with count 3, and more than one bit means
      // grey levels; either goes to libtiff.
      case TIFFTAG_BITSPERSAMPLE: library |= count > 1 || v > 1; break;
      case TIFFTAG_SAMPLESPERPIXEL: library |= v > 1; break;
      case TIFFTAG_PHOTOMETRIC: library |= v == PHOTOMETRIC_PALETTE; break;
      // Orientation 1 stays with the own reader; 2 to 8 need turning.
      case TIFFTAG_ORIENTATION: library |= v >= 2 && v <= 8; break;
      case TIFFTAG_COMPRESSION: compression = v; break;
      case TIFFTAG_GROUP3OPTIONS: group3 = v; break;
      case TIFFTAG_TILEWIDTH:
      case TIFFTAG_TILELENGTH:
      case TIFFTAG_TILEOFFSETS:
      case TIFFTAG_TILEBYTECOUNTS: library = true; break;
      default: break;
    }
  }
  // The codings the own reader decodes: plain rows, PackBits, Modified
  // Huffman and one-dimensional Group 3. Every other coding libtiff knows
  // goes to libtiff; one it does not know stays with the own reader, which
  // says what it makes of it.
  switch (compression) {
    case 0:
    case COMPRESSION_NONE:
    case 32771:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTRLE: break;
    case COMPRESSION_CCITTFAX3: library |= (group3 & GROUP3OPT_2DENCODING) != 0; break;
    // A code above 16 bits cannot name a libtiff codec. LZW (5), when configured, goes to libtiff;
    // an unregistered code stays.
    default: library |= compression <= 0xFFFF && TIFFIsCODECConfigured(static_cast<std::uint16_t>(compression)) != 0; break;
  }
  return library;
}

// The compression comes from the first directory, where a freshly opened handle stands.
std::optional<TiffSummary> tiff_summary(std::span<const std::uint8_t> bytes) {
  MemoryFile file;
  file.input = bytes;
  const TiffHandle t = open_memory(file, "r");
  if (!t) return std::nullopt;
  TiffSummary summary;
  summary.pages = TIFFNumberOfDirectories(t.get());
  summary.compression = compression_name(t.get());
  return summary;
}

std::optional<TiffPicture> decode_tiff(std::span<const std::uint8_t> bytes, std::uint32_t page, TiffColours colours,
                                       std::string& error) {
  MemoryFile file;
  file.input = bytes;
  const TiffHandle t = open_memory(file, "r");
  if (!t) {
    error = "libtiff cannot open the file: " + last_error("not a TIFF file");
    return std::nullopt;
  }
  TiffPicture picture;
  picture.pages = TIFFNumberOfDirectories(t.get());
  // Pages count from 1, so 0 and pages past the count are refused before TIFFSetDirectory gets
  // page - 1: page 3 of 2 reads "there is no page 3 (the file holds 2 pages)".
  if (page == 0 || page > picture.pages || !TIFFSetDirectory(t.get(), static_cast<tdir_t>(page - 1))) {
    error = "there is no page " + std::to_string(page) + " (the file holds " + std::to_string(picture.pages) +
            (picture.pages == 1 ? " page)" : " pages)");
    return std::nullopt;
  }
  picture.compression = compression_name(t.get());
  std::uint32_t width = 0, height = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height);
  // A missing size tag leaves 0 here and is refused as empty.
  if (width == 0 || height == 0) {
    error = "the picture is empty (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return std::nullopt;
  }
  // The 64-bit product cannot overflow: 50000 x 50000 is 2.5e9, above 2^31, and is refused.
  if (std::uint64_t{width} * height > kMaxPels) {
    error = "too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return std::nullopt;
  }
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);

  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(t.get(), message) || !TIFFRGBAImageBegin(&image, t.get(), 0, message)) {
    error = std::string("libtiff cannot read the picture: ") + message;
    return std::nullopt;
  }
  // The rows as stored, top row first, a band at a time so that only the
  // grey (and, asked for, the colour) of the whole picture is kept; the
  // orientation is applied afterwards, as libtiff's own turning only
  // mirrors and never swaps rows and columns.
  image.orientation = ORIENTATION_TOPLEFT;
  // Both are set so TIFFRGBAImageGet delivers rows in stored order; the orientation read above is
  // applied after decoding.
  image.req_orientation = ORIENTATION_TOPLEFT;
  const bool keep_rgb = colours == TiffColours::Kept;
  const std::size_t pels = std::size_t{width} * height;
  std::vector<std::uint8_t> grey(pels), rgb(keep_rgb ? pels * 3 : 0);
  constexpr std::uint32_t kBand = 64;
  // One band: width times at most 64 rows, so a picture 1728 wide and 30 high needs 1728 x 30
  // words.
  std::vector<std::uint32_t> raster(std::size_t{width} * std::min(kBand, height));
  bool whole = true;
  for (std::uint32_t top = 0; top < height; top += kBand) {
    const std::uint32_t rows = std::min(kBand, height - top);
    // Tells libtiff which stored row this band starts at.
    image.row_offset = static_cast<int>(top);
    // What libtiff cannot decode stays black, as an unread part of the
    // page does.
    std::fill(raster.begin(), raster.end(), 0xFF000000u);
    // The get runs for every band, so parts after damage still appear; only the first failure's
    // words are kept.
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows) && whole) {
      whole = false;
      picture.problem = "the picture data are damaged or end early: " + last_error("libtiff stopped");
    }
    // Band rows are contiguous in the raster, so k runs straight across them from row `top`.
    for (std::size_t k = 0; k < std::size_t{width} * rows; ++k) {
      const std::uint32_t p = raster[k];
      const unsigned a = TIFFGetA(p);
      const std::uint8_t c[3] = {static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                                 static_cast<std::uint8_t>(TIFFGetB(p))};
      // Rec. 601 luma, then transparency over white, as for PNG input.
      const std::size_t at = std::size_t{top} * width + k;
      // The fill 0xFF000000 is opaque black, giving grey 0. Opaque red (255, 0, 0) gives luma
      // (76245 + 500) / 1000 = 76, and over_white at alpha 255 keeps 76.
      grey[at] = over_white(luma(c[0], c[1], c[2]), a);
      if (keep_rgb)
        for (int n = 0; n < 3; ++n) rgb[at * 3 + static_cast<std::size_t>(n)] = over_white(c[n], a);
    }
  }
  TIFFRGBAImageEnd(&image);
  // False when any band failed.
  picture.complete = whole;

  // Orientations 5 to 8 store the picture's columns as rows.
  const bool swapped = orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;
  // A stored 100 x 50 page with orientation 6 shows 50 wide and 100 high.
  const std::uint32_t out_w = swapped ? height : width;
  const std::uint32_t out_h = swapped ? width : height;
  // The stored row and column that show at (x, y).
  auto stored = [&](std::uint32_t x, std::uint32_t y) -> std::size_t {
    std::uint32_t row = y, column = x;
    switch (orientation) {
      case ORIENTATION_TOPRIGHT: column = width - 1 - x; break;
      case ORIENTATION_BOTRIGHT: row = height - 1 - y; column = width - 1 - x; break;
      case ORIENTATION_BOTLEFT: row = height - 1 - y; break;
      case ORIENTATION_LEFTTOP: row = x; column = y; break;
      case ORIENTATION_RIGHTTOP: row = out_w - 1 - x; column = y; break;
      case ORIENTATION_RIGHTBOT: row = out_w - 1 - x; column = out_h - 1 - y; break;
      case ORIENTATION_LEFTBOT: row = x; column = out_h - 1 - y; break;
      default: break;
    }
    return std::size_t{row} * width + column;
  };
  picture.grey.width = static_cast<int>(out_w);
  picture.grey.height = static_cast<int>(out_h);
  // Orientation 1, 0 or above 8 keeps the stored order, moving the buffers without copying.
  if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) {
    picture.grey.grey = std::move(grey);
    picture.rgb = std::move(rgb);
  } else {
    // Swapping rows and columns keeps the pel count.
    picture.grey.grey.resize(pels);
    picture.rgb.resize(rgb.size());
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < out_h; ++y)
      for (std::uint32_t x = 0; x < out_w; ++x, ++i) {
        const std::size_t from = stored(x, y);
        picture.grey.grey[i] = grey[from];
        // Colour is copied only when kept; otherwise rgb stays empty.
        if (keep_rgb) std::copy_n(&rgb[from * 3], 3, &picture.rgb[i * 3]);
      }
  }
  // Only the X resolution is read. Inch is the default unit; 80 per centimetre becomes 203.2 dpi;
  // any other unit gives 0.
  float x_dpi = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &x_dpi) && x_dpi > 0)
    picture.grey.dpi = unit == RESUNIT_CENTIMETER ? x_dpi * 2.54 : unit == RESUNIT_INCH ? x_dpi : 0;
  return picture;
}

std::optional<std::vector<std::uint8_t>> encode_bits_tiff(const std::uint8_t* bits, int width_bytes, int width,
                                                          int height, const std::string& compression,
                                                          std::string& error) {
  std::uint16_t scheme = COMPRESSION_NONE;
  // Only these exact lower-case names are known; "G4" is refused.
  if (compression == "packbits") scheme = COMPRESSION_PACKBITS;
  else if (compression == "g3") scheme = COMPRESSION_CCITTFAX3;
  else if (compression == "g4") scheme = COMPRESSION_CCITTFAX4;
  else if (compression != "none") {
    error = "unknown TIFF compression '" + compression + "' (none, packbits, g3, g4)";
    return std::nullopt;
  }
  if (width <= 0 || height <= 0) {
    error = "an empty picture cannot be written as TIFF";
    return std::nullopt;
  }
  MemoryFile file;
  file.writing = true;
  // `file` is declared before the handle, so it outlives it and the release below still writes
  // into it.
  TiffHandle handle = open_memory(file, "w");
  TIFF* tiff = handle.get();
  if (!tiff) {
    error = "cannot start the TIFF writer";
    return std::nullopt;
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // White is zero, as fax pages are; a set page bit is a white dot.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, scheme);
  // Options 0 selects one-dimensional coding.
  if (scheme == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
  // Passing 0 lets libtiff choose the rows per strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Every file states 200 dpi whatever the picture's source.
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "veldra-convert");
  // Each line takes only (width + 7) / 8 bytes of its row; the stride matters only for finding the
  // row.
  const std::size_t row_bytes = static_cast<std::size_t>(width + 7) / 8;
  std::vector<std::uint8_t> row(row_bytes);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const std::uint8_t* line = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_bytes);
    // Inverting turns set-is-white into zero-is-white: 0xF0 becomes 0x0F, the first four pels
    // white.
    for (std::size_t k = 0; k < row_bytes; ++k) row[k] = static_cast<std::uint8_t>(~line[k]);
    // A result other than 1 stops the loop at that row.
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // Closing writes the directory; the bytes are whole only after it.
  TIFFClose(handle.release());
  if (!ok) {
    error = "the TIFF writer failed";
    return std::nullopt;
  }
  return std::move(file.output);
}

}  // namespace veldra::platform
