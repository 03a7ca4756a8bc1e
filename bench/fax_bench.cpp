// Modified Huffman (TIFF compression 2) decoding of a text-like fax page,
// 1728 x 2200 pels: the TIFF reader against libtiff's own decoder on the
// same file. Built with libtiff when it is installed (it also writes the
// file); without it there is nothing to compare with and nothing runs.

#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/families/tiff.h"

namespace {

using namespace veldra::formats;

constexpr std::uint32_t kWidth = 1728;
constexpr std::uint32_t kHeight = 2200;

// Lines of glyph-like strokes on white, min-is-white (1 = black).
std::vector<std::uint8_t> text_page() {
  // Zero bits are white in this min-is-white page, so it starts blank: 216 bytes per line × 2200
  // lines = 475,200 bytes.
  std::vector<std::uint8_t> page(kWidth / 8 * kHeight, 0);
  std::uint32_t seed = 12345;
  // A fixed seed gives the same page on every run, so timings compare between runs; random(n)
  // yields 0 to n − 1.
  auto random = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Sets pel x of line y to black, bits taken most significant first: x = 10 sets 0x20 in byte 1
  // of the line.
  auto black = [&page](std::uint32_t x, std::uint32_t y) { page[y * (kWidth / 8) + x / 8] |= 0x80 >> (x % 8); };
  for (std::uint32_t y = 100; y + 40 < kHeight - 60; y += 36) {
    // Glyphs run left to right while x + 20 < 1578; each is 6 to 14 pels wide, and about 18 in 100
    // places become a gap of w + 6 pels instead.
    for (std::uint32_t x = 150; x + 20 < kWidth - 150;) {
      std::uint32_t w = 6 + random(9);
      if (random(100) < 18) {
        x += w + 6;
        continue;
      }
      // Each glyph gets 2 to 4 strokes, each upright or level by a coin toss.
      for (std::uint32_t s = 2 + random(3); s > 0; --s) {
        if (random(2)) {
          std::uint32_t gx = random(w - 1);
          for (std::uint32_t gy = 4; gy < 26; ++gy) {
            black(x + gx, y + gy);
            black(x + gx + 1, y + gy);
          }
        } else {
          std::uint32_t gy = 4 + 10 * random(3);
          for (std::uint32_t gx = 0; gx < w; ++gx) {
            black(x + gx, y + gy);
            black(x + gx, y + gy + 1);
          }
        }
      }
      x += w + 3;
    }
  }
  return page;
}

// Writes the page once as a one-strip TIFF through libtiff, then keeps both the path, for libtiff
// to open, and the file's bytes, for the TIFF reader.
struct PageFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
  PageFile() {
    path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/veldra_fax_bench.tif";
    std::vector<std::uint8_t> page = text_page();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Rows per strip equal to the height makes the whole page a single strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(t, page.data() + y * (kWidth / 8), y, 0);
    TIFFClose(t);
    // Read back only after TIFFClose has finished the file.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The file is removed only when the object is destroyed at exit, because the libtiff benchmark
  // opens it by path.
  ~PageFile() { std::remove(path.c_str()); }
};

const PageFile& page_file() {
  // Built on first use, so the writing stays outside both timed loops and both benchmarks read the
  // same file.
  static const PageFile file;
  return file;
}

// Collects the reader's output in one buffer sized to the picture; m_at counts bytes placed, and
// the picture is done once it reaches the buffer's size.
class CopySink final : public LineSink {
 public:
  void begin(const PictureSize& size) override {
    m_bytes.resize(size.total_bytes());
    m_width = size.width_bytes;
    // Resetting the count here lets one sink serve every timed run.
    m_at = 0;
  }
  bool place(const std::uint8_t* bytes, std::size_t n) override {
    // Bytes past the picture's end are dropped: with 10 bytes left, a piece of 216 places only 10.
    n = std::min(n, m_bytes.size() - m_at);
    std::copy(bytes, bytes + n, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at));
    m_at += n;
    return done();
  }
  // A line out of order goes to its place and counts as a whole line.
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override {
    const std::size_t at = std::size_t{line} * m_width;
    // A line at or past the height, or any line before begin has set a width, is ignored.
    if (m_width == 0 || at >= m_bytes.size()) return;
    std::copy(bytes, bytes + m_width, m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    m_at = std::min(m_bytes.size(), m_at + m_width);
  }
  std::uint64_t placed() const override { return m_at; }
  bool done() const override { return m_at >= m_bytes.size(); }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_width = 0;
  std::size_t m_at = 0;
};

void BM_FaxPageVeldra(benchmark::State& state) {
  const PageFile& file = page_file();
  CopySink sink;
  FixedAnswers answers;
  for (auto _ : state) {
    // A fresh source and reader each run make decoding start from the file's first byte; only the
    // sink is reused.
    MemorySource source(file.bytes);
    ReadContext context{source, sink, answers};
    TiffReader reader;
    HeaderInfo info;
    // A run that stops short of the whole page fails the benchmark instead of timing a partial
    // decode.
    if (!run_reader(reader, 10, context, info).is_complete()) state.SkipWithError("incomplete page");
    benchmark::DoNotOptimize(sink.placed());
  }
}
BENCHMARK(BM_FaxPageVeldra)->Unit(benchmark::kMillisecond);

void BM_FaxPageLibtiff(benchmark::State& state) {
  const PageFile& file = page_file();
  TIFF* t = TIFFOpen(file.path.c_str(), "r");
  // Opening the file and reading its directory stay outside the timed loop; each run decodes every
  // strip, here one, into this single buffer.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(TIFFStripSize(t)));
  for (auto _ : state) {
    // A size of -1 asks libtiff for the whole strip.
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) TIFFReadEncodedStrip(t, s, buffer.data(), -1);
    benchmark::DoNotOptimize(buffer.data());
  }
  TIFFClose(t);
}
BENCHMARK(BM_FaxPageLibtiff)->Unit(benchmark::kMillisecond);

}  // namespace
