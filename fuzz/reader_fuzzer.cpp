// One picture reader under libFuzzer. The row is chosen when the target is
// built (-DFUZZ_FORMAT="pcx", the table's converter name), so every row with
// a reader gets its own target from this one file.
//
// The input goes through the reader as every caller runs one (run_reader):
// the header length the row names, the header check, then the body into a
// BitmapSink of the declared picture size. The sink stands for a page that
// holds at most kPageBytes: once that much has arrived it is full, as the
// program's page is, so a legitimately well-compressed huge picture stops
// there while an allocation made from a lying header still trips libFuzzer's
// -malloc_limit_mb. Readers that draw get the converter's drawing surface.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/drawing_surface.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/bitmap_drawing.h"
#include "formats/table/format_table.h"

#ifndef FUZZ_FORMAT
#error "FUZZ_FORMAT names the row of the format table this target reads"
#endif

namespace {

using namespace veldra;

constexpr std::uint64_t kPageBytes = 32u << 20;

// A BitmapSink that is full after kPageBytes; lines placed below that are
// dropped, as a page drops lines below its end.
class PageSink final : public formats::LineSink {
 public:
  void begin(const formats::PictureSize& size) override {
    m_size = size;
    m_inner.begin(size);
  }
  bool place(const std::uint8_t* bytes, std::size_t n) override {
    if (m_inner.placed() >= kPageBytes) return true;
    return m_inner.place(bytes, n) || m_inner.placed() >= kPageBytes;
  }
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override {
    if (std::uint64_t{line + 1ull} * m_size.width_bytes > kPageBytes) return;
    m_inner.place_line(line, bytes);
  }
  std::uint64_t placed() const override { return m_inner.placed(); }
  bool done() const override { return m_inner.done() || m_inner.placed() >= kPageBytes; }

  formats::Bitmap take() { return m_inner.take(false); }

 private:
  formats::PictureSize m_size;
  formats::BitmapSink m_inner;
};

// The converter's drawing surface over a page of 1024 x 2048 pels (kept
// from input to input and cleared), with font slots that take any font and
// a typist who types four characters.
class FuzzSurface final : public core::DrawingSurface {
 public:
  FuzzSurface() : m_drawing(page(), font()) {
    std::fill(page().bytes.begin(), page().bytes.end(), 0);
  }
  void line(core::PagePoint from, core::PagePoint to) override { m_drawing.line(from, to); }
  void glyph(std::int32_t x, std::int32_t y, std::uint8_t code) override { m_drawing.glyph(x, y, code); }
  int glyph_height() const override { return m_drawing.glyph_height(); }
  bool load_font(int slot, std::span<const std::uint8_t> data) override {
    if (slot < 1 || slot > 4) return false;
    for (std::uint8_t b : data) m_sum += b;  // every byte the reader hands over must be readable
    return true;
  }
  void reset_character_scale() override {}
  void xor_cell(std::int32_t left_byte, std::int32_t top, std::uint32_t width_bytes,
                std::span<const std::uint8_t> rows) override {
    m_drawing.xor_cell(left_byte, top, width_bytes, rows);
  }
  bool type_with_pointer(const std::function<int(std::uint8_t, core::PagePoint)>& type) override {
    core::PagePoint at{100, 100};
    for (std::uint8_t c : {std::uint8_t{'A'}, std::uint8_t{'g'}, std::uint8_t{0xDB}, std::uint8_t{'\r'}}) at.pel += type(c, at);
    return true;
  }

 private:
  static formats::Bitmap& page() {
    static formats::Bitmap bitmap = [] {
      formats::Bitmap b;
      b.width_bytes = 128;
      b.width_pels = 1024;
      b.height = 2048;
      b.bytes.assign(std::size_t{b.width_bytes} * b.height, 0);
      return b;
    }();
    return bitmap;
  }
  static std::span<const std::uint8_t> font() {
    static const std::vector<std::uint8_t> bytes = [] {
      std::vector<std::uint8_t> f(1 + 256 * 14);
      f[0] = 14;
      for (std::size_t i = 1; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 29);
      return f;
    }();
    return bytes;
  }

  formats::BitmapDrawing m_drawing;
  std::uint64_t m_sum = 0;
};

const formats::FormatRow& row() {
  static const formats::FormatRow* found = [] {
    for (const auto& r : formats::format_table())
      if (r.name == FUZZ_FORMAT && r.make_reader) return &r;
    std::fprintf(stderr, "no reader row named %s in the format table\n", FUZZ_FORMAT);
    std::abort();
  }();
  return *found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const formats::FormatRow& r = row();
  // The answers and settings that vary with the user, taken from bits of the
  // input length so that each input always takes the same path.
  formats::FixedAnswers answers((size & 2) == 0, std::to_string(1 + (size >> 2) % 3));
  formats::ReadSettings settings;
  settings.planes = (size & 1) ? 4 : 1;
  settings.page_width_bytes = 128;
  settings.page_lines = 2048;
  settings.window.width_bytes = 128;
  settings.window.height_lines = 2047;

  formats::MemorySource source({data, size});
  PageSink sink;
  FuzzSurface surface;
  std::uint64_t steps = 0;
  auto reader = r.make_reader();
  formats::ReadContext context{source, sink, answers, settings, [&steps] { ++steps; }, &surface};
  formats::HeaderInfo info;
  if (formats::run_reader(*reader, r.header_length, context, info).refused_header()) return 0;
  // What the sink holds never exceeds what was declared.
  const formats::Bitmap bitmap = sink.take();
  if (bitmap.bytes.size() > info.size.total_bytes()) std::abort();
  return 0;
}
