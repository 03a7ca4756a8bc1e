// Our TIFF reader against libtiff, on the same bytes.
//
// Our reader takes far less than libtiff does (no Group 4, LZW, tiles,
// depths beyond one bit...); where it refuses a file there is nothing to
// compare, and where libtiff refuses one ours reads, neither is a finding
// (our reader is allowed to be the more forgiving one). Where both read a
// picture, every pel of the rows both delivered must agree, once the
// documented rules below have set aside what our reader does differently
// on purpose. Anything else aborts: a finding.
//
// The rules where our reader differs on purpose, and why:
//
//  R1 Pictures of more than one bit per pel or sample per pel, palette
//     pictures and any Orientation but 1: the converter and the program
//     hand these to libtiff; what our reader would make of them is never
//     shown. Not compared.
//  R2 Compression numbers other than 1, 2, 3 and 32773: our reader reads
//     32771 as plain rows and every number it does not know as Modified
//     Huffman, as the fax programs of its day wrote them; libtiff reads
//     32771 as word-aligned Modified Huffman and knows codecs ours
//     refuses. Not compared.
//  R3 The directory: our reader takes a tag's last entry where the
//     directory repeats it (libtiff keeps the first) and takes only BYTE,
//     SHORT and LONG numbers (libtiff converts the other types too, and
//     drops values it finds out of range). Files whose directory repeats a
//     tag our reader uses, or gives one in another type or with more than
//     one value where one is meant, are not compared; nor are those where
//     libtiff makes another number of strips of RowsPerStrip (a value of 0
//     is one strip to ours).
//  R4 The strips: our reader reads a strip's rows from its offset as far
//     as they go and does not stop at the strip's byte count; the last
//     strip the offset table lists carries every row left. libtiff stops at
//     the byte count (plain and PackBits rows past it are refused; the fax
//     decoders read zero bits there and make up a line) and makes up the
//     strips the table lacks. Only the rows of strips the table lists, up
//     to the last one's own share, are compared, and of coded strips only
//     the rows that lie wholly within the byte count.
//  R5 PackBits: a literal cut short by the end of its row is passed over
//     whole by our reader; libtiff reads its remaining bytes as the next
//     packets. Rows after such a literal (in its strip) are not compared.
//  R6 A run that passes the end of its line (Modified Huffman, Group 3):
//     our reader keeps the run up to the line's end, libtiff drops the
//     whole run and makes the rest of the line white. A row where ours ends
//     in black (in the codes' colours: samples of 1) from the first pel
//     where the two differ and libtiff's is white from there on is this
//     case.
//  R7 After a damaged line (libtiff warns of a bad code, a wrong line
//     length or an early end-of-line code), the two coded decoders go on
//     from different places: ours from where the damaged line's codes
//     stopped (a Group 3 line needs no end-of-line code in front of it),
//     libtiff from the next end-of-line code or byte. The damaged line is
//     compared (under R6); the rest of its strip is not.
//  R8 A Group 3 line with no end-of-line code in front of it: our reader
//     decodes it where it stands, libtiff passes over every bit up to the
//     next end-of-line code without a word. The harness walks the strips
//     as our reader does (with its own line decoder) to find such a line;
//     it and the rest of its strip are not compared.
//  R9 Polarity: our reader takes Photometric 1 as black-is-zero and any
//     other value (missing included) as white-is-zero; a lit pel of ours is
//     white. libtiff hands over the samples as stored, so our pels are
//     turned back into samples by that rule before comparing.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <vector>

#include "differential.h"
#include "formats/codecs/modified_huffman.h"

namespace {

using namespace veldra;

// ---------------------------------------------------------------- the raw directory

constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kFillOrder = 266;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kGroup3Options = 292;

struct RawEntry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;  // the first number, for BYTE, SHORT and LONG
  int seen = 0;
};

// The first directory as the file holds it: each tag's last entry, and how
// often it came.
struct RawDirectory {
  bool big = false;
  std::map<std::uint16_t, RawEntry> entries;

  const RawEntry* find(std::uint16_t tag) const {
    auto it = entries.find(tag);
    return it == entries.end() ? nullptr : &it->second;
  }
  std::uint32_t value(std::uint16_t tag, std::uint32_t otherwise) const {
    const RawEntry* e = find(tag);
    return e ? e->value : otherwise;
  }
};

std::uint16_t u16(const std::uint8_t* p, bool big) { return big ? formats::be16(p) : formats::le16(p); }
std::uint32_t u32(const std::uint8_t* p, bool big) { return big ? formats::be32(p) : formats::le32(p); }

bool scan_directory(std::span<const std::uint8_t> data, RawDirectory& dir) {
  if (data.size() < 8) return false;
  dir.big = data[0] == 'M';
  const std::uint64_t at = u32(data.data() + 4, dir.big);
  if (at + 2 > data.size()) return false;
  const std::uint16_t n = u16(data.data() + at, dir.big);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t e = at + 2 + std::uint64_t{i} * 12;
    if (e + 12 > data.size()) break;
    const std::uint8_t* p = data.data() + e;
    RawEntry& entry = dir.entries[u16(p, dir.big)];
    entry.type = u16(p + 2, dir.big);
    entry.count = u32(p + 4, dir.big);
    switch (entry.type) {
      case 1: entry.value = p[8]; break;
      case 3: entry.value = u16(p + 8, dir.big); break;
      case 4: entry.value = u32(p + 8, dir.big); break;
      default: entry.value = 0; break;
    }
    ++entry.seen;
  }
  return true;
}

// R1, R2, R3: files whose pels are not compared, and the reason.
const char* set_aside(const RawDirectory& dir) {
  for (std::uint16_t tag : {kBitsPerSample, kSamplesPerPixel}) {
    const RawEntry* e = dir.find(tag);
    if (e && (e->seen > 1 || e->value != 1 || (e->type != 1 && e->type != 3 && e->type != 4))) return "R1";
  }
  if (dir.value(kPhotometric, 0) == 3 || dir.value(kOrientation, 1) != 1) return "R1";
  if (const RawEntry* e = dir.find(kOrientation); e && (e->seen > 1 || e->count != 1)) return "R1";
  switch (dir.value(kCompression, 0)) {
    case 1:
    case 2:
    case 3:
    case 32773: break;
    default: return "R2";
  }
  for (std::uint16_t tag : {kImageWidth, kImageLength, kCompression, kPhotometric, kFillOrder, kRowsPerStrip,
                            kGroup3Options, kStripOffsets, kStripByteCounts}) {
    const RawEntry* e = dir.find(tag);
    if (!e) continue;
    if (e->seen > 1) return "R3";
    const bool array = tag == kStripOffsets || tag == kStripByteCounts;
    if (e->type != 3 && e->type != 4 && !(e->type == 1 && !array)) return "R3";
    if (!array && e->count != 1) return "R3";
  }
  return nullptr;
}

// ---------------------------------------------------------------- libtiff over memory

struct Memory {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;
};

tsize_t memory_read(thandle_t h, tdata_t out, tsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (n < 0 || m->at >= m->bytes.size()) return 0;
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), m->bytes.size() - m->at));
  std::memcpy(out, m->bytes.data() + m->at, take);
  m->at += take;
  return static_cast<tsize_t>(take);
}
tsize_t memory_write(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t memory_seek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
  m->at = base + offset;
  return m->at;
}
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
int memory_map(thandle_t h, tdata_t* base, toff_t* size) {
  auto* m = static_cast<Memory*>(h);
  *base = const_cast<std::uint8_t*>(m->bytes.data());
  *size = m->bytes.size();
  return 1;
}
void memory_unmap(thandle_t, tdata_t, toff_t) {}

struct Closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// R5: the rows of each strip up to (not past) the first row whose PackBits
// data holds a literal the row cuts short, walking the packets as libtiff
// does. Returns the first row of the picture not to compare in this strip.
std::uint32_t packbits_rows_alike(std::span<const std::uint8_t> data, std::uint64_t offset, std::uint32_t first,
                                  std::uint32_t rows, std::uint32_t width_bytes) {
  std::uint64_t at = offset;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint32_t left = width_bytes;
    while (left > 0) {
      if (at >= data.size()) return first + rows;  // the data ends: neither goes on
      const auto n = static_cast<std::int8_t>(data[at++]);
      if (n >= 0) {
        const std::uint32_t literal = static_cast<std::uint32_t>(n) + 1;
        if (literal > left) return first + r + 1;
        at += literal;
        left -= literal;
      } else if (n != -128) {
        at += 1;
        left -= std::min<std::uint32_t>(left, static_cast<std::uint32_t>(1 - n));
      }
    }
  }
  return first + rows;
}

// R4 and R8 for the coded strips: the first row of a strip not to compare
// (first + rows when all are), found by walking the strip's bytes, as far as
// its byte count, as our reader walks them with its own line decoder: a row
// that needs bits past the byte count (libtiff reads zero bits there), and
// a Group 3 line with no end-of-line code in front of it.
std::uint32_t first_coded_row_apart(std::span<const std::uint8_t> strip, bool group3, bool reverse,
                                    std::uint32_t first, std::uint32_t rows, std::uint32_t width) {
  namespace fax = formats::fax;
  formats::MemorySource source(strip);
  fax::BitInput in;
  in.attach(source, reverse);
  std::vector<std::uint8_t> row((width + 7) / 8);
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (group3) {
      // The test skip_end_of_line() makes: eleven 0 bits begin the code.
      if (in.need(12) && (in.peek64() >> 53) != 0) return first + r;
      if (fax::skip_end_of_line(in) != fax::Framing::Line) return first + r;
    }
    const fax::LineResult line = fax::decode_aligned_line(in, row.data(), width);
    if (line.status != fax::LineStatus::Done && !(group3 && line.status == fax::LineStatus::EndOfLine)) return first + r;
    if (in.available() < 0) return first + r;
    if (!group3) in.align();
  }
  return first + rows;
}

}  // namespace

// Set by libtiff's warnings: the coded decoders warn of a damaged line and
// go on (R7).
static bool g_warned = false;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler([](const char*, const char*, va_list) { g_warned = true; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz::KeptLines ours_lines;
  const fuzz::OurRead ours = fuzz::read_ours("tiff", bytes, ours_lines);
  if (ours.result.refused_header()) return 0;
  const std::uint32_t width = ours.info.size.width_pels;
  const std::uint32_t height = ours.info.size.height;
  if (width == 0 || height == 0) return 0;

  RawDirectory dir;
  if (!scan_directory(bytes, dir)) fuzz::finding("our reader took a file whose directory cannot be found");
  if (set_aside(dir)) return 0;

  Memory memory{bytes};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
  std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("input", "r", &memory, memory_read, memory_write, memory_seek,
                                                       memory_close, memory_size, memory_map, memory_unmap, options));
  TIFFOpenOptionsFree(options);
  if (!tiff || TIFFIsTiled(tiff.get())) return 0;

  std::uint32_t their_width = 0, their_height = 0;
  std::uint16_t bits = 1, samples = 1;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &their_width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &their_height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (bits != 1 || samples != 1) return 0;  // R1, as libtiff reads the directory
  if (their_width != width || their_height != height) {
    fuzz::finding("size: ours %u x %u, libtiff %u x %u", width, height, their_width, their_height);
  }
  const tmsize_t line_bytes = TIFFScanlineSize(tiff.get());
  const std::uint32_t width_bytes = (width + 7) / 8;
  if (line_bytes != static_cast<tmsize_t>(width_bytes)) return 0;

  // R4: the rows the strip table lists. R5: where PackBits literals cross rows.
  const std::uint32_t compression = dir.value(kCompression, 0);
  std::uint32_t rows_per_strip = dir.value(kRowsPerStrip, 0);
  if (rows_per_strip == 0 || rows_per_strip >= height) rows_per_strip = height;
  std::uint32_t their_rows_per_strip = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &their_rows_per_strip);
  if (std::min(their_rows_per_strip, height) != rows_per_strip) return 0;  // R3
  const std::uint64_t strips_needed = (std::uint64_t{height} + rows_per_strip - 1) / rows_per_strip;
  if (TIFFNumberOfStrips(tiff.get()) != strips_needed) return 0;  // R3
  const RawEntry* offsets_entry = dir.find(kStripOffsets);
  const std::uint64_t listed = std::min<std::uint64_t>(offsets_entry ? offsets_entry->count : 0, strips_needed);
  std::uint32_t compared = static_cast<std::uint32_t>(std::min<std::uint64_t>(listed * rows_per_strip, height));
  compared = std::min(compared, ours_lines.kept());
  std::vector<bool> alike(compared, true);
  const bool coded = compression == 2 || compression == 3;
  if (compression == 32773 || coded) {
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) || !offsets) return 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return 0;
    const bool reverse = dir.value(kFillOrder, 1) == 2;
    for (std::uint32_t first = 0, k = 0; first < compared; first += rows_per_strip, ++k) {
      const std::uint32_t rows = std::min(rows_per_strip, compared - first);
      std::uint32_t stop = first + rows;
      if (coded) {
        const std::uint64_t from = std::min<std::uint64_t>(offsets[k], size);
        const std::uint64_t to = std::min<std::uint64_t>(from + counts[k], size);
        stop = first_coded_row_apart(bytes.subspan(from, to - from), compression == 3, reverse, first, rows, width);
      } else {
        stop = packbits_rows_alike(bytes, offsets[k], first, rows, width_bytes);
      }
      for (std::uint32_t y = stop; y < first + rows; ++y) alike[y] = false;
    }
  }

  const std::uint16_t photometric = static_cast<std::uint16_t>(dir.value(kPhotometric, 0));
  const bool white_is_zero = photometric != 1;  // R9
  std::vector<std::uint8_t> line(static_cast<std::size_t>(line_bytes));
  std::uint32_t y = 0, rows_compared = 0;
  for (; y < compared; ++y) {
    if (!ours_lines.arrived(y)) break;
    g_warned = false;
    if (TIFFReadScanline(tiff.get(), line.data(), y) != 1) break;
    if (coded && g_warned) {  // R7
      for (std::uint32_t later = y + 1; later < compared && later % rows_per_strip != 0; ++later) alike[later] = false;
    }
    if (!alike[y]) continue;
    ++rows_compared;
    auto theirs = [&](std::uint32_t x) { return ((line[x >> 3] >> (7 - (x & 7))) & 1) != 0; };
    auto sample = [&](std::uint32_t x) { return ours_lines.pel(x, y) != white_is_zero; };
    std::uint32_t x = 0;
    while (x < width && sample(x) == theirs(x)) ++x;
    if (x == width) continue;
    bool run_past_line = coded;  // R6
    for (std::uint32_t t = x; t < width && run_past_line; ++t) run_past_line = sample(t) && !theirs(t);
    if (!run_past_line && std::getenv("DIFF_DUMP")) {
      // The two rows as runs of equal samples, to look at a finding.
      for (int side = 0; side < 2; ++side) {
        std::fprintf(stderr, side ? "libtiff:" : "ours:   ");
        auto at = [&](std::uint32_t t) { return side ? theirs(t) : sample(t); };
        for (std::uint32_t start = 0, t = 1; t <= width; ++t) {
          if (t == width || at(t) != at(start)) {
            std::fprintf(stderr, " %c%u", at(start) ? 'b' : 'w', t - start);
            start = t;
          }
        }
        std::fputc('\n', stderr);
      }
    }
    if (!run_past_line) {
      fuzz::finding("pel (%u, %u) of %u x %u, compression %u, photometric %u: ours %d, libtiff %d", x, y, width,
                    height, compression, photometric, sample(x), theirs(x));
    }
  }
  if (std::getenv("DIFF_DUMP")) std::fprintf(stderr, "rows compared: %u of %u\n", rows_compared, height);
  return 0;
}
