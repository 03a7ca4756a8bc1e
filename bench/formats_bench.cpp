// Speed of the codecs on a text page of 1728 x 2200 pels (a fax page): every
// writer the formats have and the readers of what they write, the TIFF
// codings and the GIF reader on files libtiff and giflib wrote, the two fax
// decoders alone, and the page's own sink and source (the placer and the
// extractor), including a whole reader run into the page. Bytes processed
// are bytes of the picture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/page_store.h"
#include "formats/codecs/modified_huffman.h"
#include "formats/families/gem.h"
#include "formats/families/gif.h"
#include "formats/families/macpaint.h"
#include "formats/families/msp.h"
#include "formats/families/pcx.h"
#include "formats/families/tiff.h"
#include "formats/families/vlz.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/page_placer.h"
#include "formats/table/format_table.h"
#include "platform/memory.h"
#include "support/text_page.h"

#include <tiffio.h>
#if defined(VELDRA_BENCH_GIFLIB)
#include <gif_lib.h>
#endif

namespace {

using namespace veldra;
using namespace veldra::formats;

constexpr std::uint32_t kWidth = 1728;
constexpr std::uint32_t kHeight = 2200;
// 216 bytes × 2200 lines = 475,200 bytes, the size every page benchmark reports per run.
constexpr std::int64_t kPictureBytes = std::int64_t{kWidth / 8} * kHeight;

// The page with white lit (the page's sense): ink is a clear bit.
const Bitmap& page_bitmap() {
  static const Bitmap bitmap = [] {
    Bitmap b;
    b.width_bytes = kWidth / 8;
    b.width_pels = kWidth;
    b.height = kHeight;
    // bench::text_page draws ink as set bits; inverting every byte turns it into the page's sense,
    // where white is set.
    b.bytes = bench::text_page(kWidth, kHeight);
    for (auto& byte : b.bytes) byte = static_cast<std::uint8_t>(~byte);
    return b;
  }();
  return bitmap;
}

// The same page cut to what a fixed-size format holds.
Bitmap cut(std::uint32_t width_bytes, std::uint32_t lines) {
  const Bitmap& page = page_bitmap();
  Bitmap b;
  b.width_bytes = width_bytes;
  b.height = lines;
  b.bytes.resize(std::size_t{width_bytes} * lines);
  for (std::uint32_t y = 0; y < lines; ++y)
    std::memcpy(b.line(y), page.line(y + 300) + 10, width_bytes);
  return b;
}

// Scales a per-run byte count by the number of timed runs.
void report(benchmark::State& state, std::int64_t bytes) { state.SetBytesProcessed(state.iterations() * bytes); }

// ---------------------------------------------------------------- our own writers and readers

struct Codec {
  FormatId id;
  const char* name;
};

// Each id passed here needs a row in the table, because the pointer find_format returns is
// dereferenced directly.
const FormatRow& row_of(FormatId id) { return *find_format(id); }

const Bitmap& picture_for(FormatId id) {
  // MacPaint gets the 72-byte, 720-line cut (51,840 bytes); every other format gets the whole
  // page.
  static const Bitmap macpaint = cut(72, 720);
  return id == FormatId::MacPaint ? macpaint : page_bitmap();
}

void encode(benchmark::State& state, FormatId id) {
  const Bitmap& picture = picture_for(id);
  WriteContext context{"BENCH"};
  for (auto _ : state) {
    // The writer is made anew in each run, so its construction is timed along with the encoding.
    auto writer = row_of(id).make_writer();
    auto bytes = encode_bitmap(*writer, picture, context);
    if (!bytes) state.SkipWithError("the writer failed");
    benchmark::DoNotOptimize(bytes);
  }
  // Reported in bytes of the picture, not of the file written.
  report(state, static_cast<std::int64_t>(picture.bytes.size()));
}

void decode(benchmark::State& state, FormatId id) {
  const Bitmap& picture = picture_for(id);
  auto writer = row_of(id).make_writer();
  // The file is written once, outside the timed loop; if the writer fails, the benchmark returns
  // before the loop runs.
  const auto file = encode_bitmap(*writer, picture, WriteContext{"BENCH"});
  if (!file) {
    state.SkipWithError("the writer failed");
    return;
  }
  FixedAnswers answers;
  for (auto _ : state) {
    // A fresh source and reader each run make every decode start at the file's first byte.
    MemorySource source(*file);
    auto reader = row_of(id).make_reader();
    auto decoded = decode_to_bitmap(*reader, row_of(id).header_length, source, answers);
    if (!decoded.result.is_complete()) state.SkipWithError("incomplete picture");
    benchmark::DoNotOptimize(decoded.bitmap.bytes.data());
  }
  report(state, static_cast<std::int64_t>(picture.bytes.size()));
}

// Registers an encode and a decode benchmark for one format under the same short name.
#define VELDRA_CODEC_BENCH(name, id)                                                 \
  BENCHMARK_CAPTURE(encode, name, FormatId::id)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(decode, name, FormatId::id)->Unit(benchmark::kMillisecond)

VELDRA_CODEC_BENCH(vlz, Vlz);
VELDRA_CODEC_BENCH(macpaint, MacPaint);
VELDRA_CODEC_BENCH(pcx, Pcx);
VELDRA_CODEC_BENCH(gem, GemImg);
VELDRA_CODEC_BENCH(msp, Msp);

// ---------------------------------------------------------------- the page

struct Page {
  // Declared before ems and store, so the member order builds the driver before the store that
  // takes it.
  std::unique_ptr<platform::DosMemory> memory;
  platform::EmsDriver ems{0};
  core::PageStore store{ems};
  explicit Page(std::uint16_t width = 256, std::uint32_t lines = kHeight) {
    // width × lines bytes divided by the block size, plus one: 256 × 2200 = 563,200 bytes rounded
    // up with one block to spare, as NoisePage also does.
    const int blocks = static_cast<int>(std::uint64_t{width} * lines / core::PageStore::kBlockBytes) + 1;
    memory = std::make_unique<platform::DosMemory>(static_cast<std::size_t>(blocks) * core::PageStore::kBlockBytes);
    // Every block is added before set_width and clear, which then work over the whole store.
    for (int b = 0; b < blocks; ++b) store.add_conventional_block(memory->allocate(core::PageStore::kBlockBytes));
    store.set_width(width);
    store.clear();
  }
};

// The picture's stream handed to the placer in pieces of 8 KB, as
// StreamOut hands them on.
void BM_PagePlacer(benchmark::State& state) {
  Page page;
  const Bitmap& picture = page_bitmap();
  for (auto _ : state) {
    PageLineSink placer(page.store, {8, 0, 256, kHeight});
    placer.begin(picture.size());
    // The page's 475,200 bytes go as 58 pieces of 8192 (475,136 bytes) and a last piece of 64.
    for (std::size_t at = 0; at < picture.bytes.size(); at += 8192)
      placer.place(picture.bytes.data() + at, std::min<std::size_t>(8192, picture.bytes.size() - at));
    benchmark::DoNotOptimize(placer.placed());
  }
  report(state, kPictureBytes);
}
BENCHMARK(BM_PagePlacer)->Unit(benchmark::kMillisecond);

void BM_PageExtractor(benchmark::State& state) {
  Page page;
  std::vector<std::uint8_t> row(kWidth / 8);
  for (auto _ : state) {
    // Reads 216-byte rows until next_row returns false; the Page constructor has cleared the
    // store, so the rows read are blank.
    PageRowSource rows(page.store, {8, 0, kWidth / 8, kHeight});
    while (rows.next_row(row.data())) benchmark::DoNotOptimize(row.data());
  }
  report(state, kPictureBytes);
}
BENCHMARK(BM_PageExtractor)->Unit(benchmark::kMillisecond);

// A PCX file read through its reader into the page, as the file driver
// loads a picture.
void BM_ReadPcxIntoThePage(benchmark::State& state) {
  Page page;
  auto writer = make_pcx_writer();
  // The file is encoded once outside the loop; each run places it into the same store through a
  // fresh placer.
  const auto file = encode_bitmap(*writer, page_bitmap(), WriteContext{"BENCH.PCX"});
  const FormatRow& row = row_of(FormatId::Pcx);
  FixedAnswers answers;
  for (auto _ : state) {
    MemorySource source(*file);
    PageLineSink placer(page.store, {0, 0, 256, kHeight});
    ReadContext context{source, placer, answers};
    HeaderInfo info;
    auto reader = row.make_reader();
    if (!run_reader(*reader, row.header_length, context, info).is_complete()) state.SkipWithError("incomplete picture");
  }
  report(state, kPictureBytes);
}
BENCHMARK(BM_ReadPcxIntoThePage)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- files of other programs

std::string temp_path(const char* name) {
  // Uses TMPDIR when it is set and /tmp otherwise.
  return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
}

std::vector<std::uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that fails to open yields an empty vector, since the stream's buffer reports end of
  // file at once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes a whole file with a reader into a bitmap.
void read_file_bench(benchmark::State& state, const std::vector<std::uint8_t>& file, FormatId id) {
  const FormatRow& row = row_of(id);
  FixedAnswers answers;
  for (auto _ : state) {
    MemorySource source(file);
    auto reader = row.make_reader();
    auto decoded = decode_to_bitmap(*reader, row.header_length, source, answers);
    if (!decoded.result.is_complete()) state.SkipWithError("incomplete picture");
    benchmark::DoNotOptimize(decoded.bitmap.bytes.data());
  }
  report(state, kPictureBytes);
}

// A TIFF file of the page (ink = 1, min-is-white) in one strip.
std::vector<std::uint8_t> tiff_file(int compression, bool eols = false) {
  const std::string path = temp_path("veldra_formats_bench.tif");
  // Taken without inversion, so ink is a set bit, which matches min-is-white.
  const std::vector<std::uint8_t> ink = bench::text_page(kWidth, kHeight);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  // Set only when asked; for Group 3 coding, 0 selects plain one-dimensional lines with no fill
  // bits.
  if (eols) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(ink.data()) + y * (kWidth / 8), y, 0);
  TIFFClose(t);
  auto bytes = slurp(path);
  // The path is shared by every call, so the file is removed before the next one is written.
  std::remove(path.c_str());
  return bytes;
}

// The coded strip alone.
std::vector<std::uint8_t> strip_of(const std::vector<std::uint8_t>& tiff) {
  // Reads the first directory's offset at byte 4 and its 12-byte entries as little-endian; the
  // entries tagged 273 and 279 supply the strip's offset and its byte count.
  const std::uint32_t ifd = le32(tiff.data() + 4);
  const std::uint16_t entries = le16(tiff.data() + ifd);
  std::uint32_t offset = 0, count = 0;
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = tiff.data() + ifd + 2 + 12 * i;
    if (le16(e) == 273) offset = le32(e + 8);
    if (le16(e) == 279) count = le32(e + 8);
  }
  return {tiff.begin() + offset, tiff.begin() + offset + count};
}

void BM_TiffPackBitsDecode(benchmark::State& state) {
  // Built on the first call, before read_file_bench's timed loop starts.
  static const auto file = tiff_file(COMPRESSION_PACKBITS);
  read_file_bench(state, file, FormatId::Tiff);
}
BENCHMARK(BM_TiffPackBitsDecode)->Unit(benchmark::kMillisecond);

void BM_TiffModifiedHuffmanDecode(benchmark::State& state) {
  static const auto file = tiff_file(COMPRESSION_CCITTRLE);
  read_file_bench(state, file, FormatId::Tiff);
}
BENCHMARK(BM_TiffModifiedHuffmanDecode)->Unit(benchmark::kMillisecond);

// The aligned-line decoder alone on the byte-aligned lines of the Modified Huffman strip.
void BM_FaxAlignedLines(benchmark::State& state) {
  static const auto strip = strip_of(tiff_file(COMPRESSION_CCITTRLE));
  std::vector<std::uint8_t> row(kWidth / 8);
  for (auto _ : state) {
    fax::BitInput in;
    in.clear();
    in.append(strip.data(), strip.size());
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      // The first line that does not decode fully stops the run with an error; the row buffer
      // keeps only the last line decoded.
      if (fax::decode_aligned_line(in, row.data(), kWidth).status != fax::LineStatus::Done) {
        state.SkipWithError("bad line");
        break;
      }
      // Each Modified Huffman line in a compression 2 strip starts on a byte boundary, so the rest
      // of the last byte is skipped before the next line.
      in.align();
    }
    benchmark::DoNotOptimize(row.data());
  }
  report(state, kPictureBytes);
}
BENCHMARK(BM_FaxAlignedLines)->Unit(benchmark::kMillisecond);

// The end-of-line-separated decoder alone on one-dimensional Group 3 lines (each behind an
// end-of-line code).
void BM_FaxEolSeparatedLines(benchmark::State& state) {
  static const auto strip = strip_of(tiff_file(COMPRESSION_CCITTFAX3, true));
  std::vector<std::uint8_t> row(kWidth / 8);
  for (auto _ : state) {
    fax::BitInput in;
    in.clear();
    in.append(strip.data(), strip.size());
    fax::EolSeparatedDecoder decoder;
    // Must precede decode so that each run starts a new picture.
    decoder.start_picture();
    std::uint64_t produced = 0;
    std::uint32_t lines = 0;
    // Counts lines until decode returns anything other than an end of line; fewer than 2200 lines
    // counts as a failure.
    while (decoder.decode(in, in.limit(), row.data(), kWidth / 8, kWidth, produced) ==
           fax::EolSeparatedDecoder::Status::EndOfLine)
      ++lines;
    if (lines < kHeight) state.SkipWithError("lines missing");
    benchmark::DoNotOptimize(row.data());
  }
  report(state, kPictureBytes);
}
BENCHMARK(BM_FaxEolSeparatedLines)->Unit(benchmark::kMillisecond);

#if defined(VELDRA_BENCH_GIFLIB)
void BM_GifDecode(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = [] {
    const std::string path = temp_path("veldra_formats_bench.gif");
    const std::vector<std::uint8_t> ink = bench::text_page(kWidth, kHeight);
    int error = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
    // Palette index 0 is black and index 1 is white.
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(g, kWidth, kHeight, 1, 1, map);
    EGifPutImageDesc(g, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> line(kWidth);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      // A set ink bit becomes index 0 (black) and a clear bit index 1, so the GIF shows the same
      // page as the TIFF files.
      for (std::uint32_t x = 0; x < kWidth; ++x) line[x] = ((ink[y * (kWidth / 8) + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
      EGifPutLine(g, line.data(), static_cast<int>(kWidth));
    }
    GifFreeMapObject(map);
    EGifCloseFile(g, &error);
    auto bytes = slurp(path);
    std::remove(path.c_str());
    return bytes;
  }();
  read_file_bench(state, file, FormatId::Gif);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
