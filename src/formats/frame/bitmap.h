#pragma once
// A whole picture in memory, and the sinks and sources over it that the
// converter, the fuzzers and the tests use in place of the page.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/frame/frame.h"

namespace veldra::formats {

struct Bitmap {
  std::uint32_t width_bytes = 0;
  std::uint32_t width_pels = 0;  // 0: 8 x width_bytes
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;  // height x width_bytes, most significant bit leftmost

  std::uint8_t* line(std::uint32_t y) { return bytes.data() + std::size_t{y} * width_bytes; }
  const std::uint8_t* line(std::uint32_t y) const { return bytes.data() + std::size_t{y} * width_bytes; }
  bool pel(std::uint32_t x, std::uint32_t y) const { return (line(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  PictureSize size() const { return {width_bytes, width_pels, height}; }
};

// Takes the picture as it comes. Memory grows with the lines that actually
// arrive, never beyond the declared size, so a header that claims a huge
// picture over a few bytes of body costs only what the body holds. It lends
// the end of its lines to readers that make whole lines themselves.
class BitmapSink final : public LineSink, public LineRoom {
 public:
  void begin(const PictureSize& size) override;
  bool place(const std::uint8_t* bytes, std::size_t n) override;
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override;
  std::uint64_t placed() const override { return m_placed; }
  bool done() const override { return m_declared.height == 0 || m_placed >= m_declared.total_bytes(); }
  LineRoom* line_room() override { return this; }
  std::span<std::uint8_t> room(std::size_t n) override;
  bool take_room(std::size_t n) override;

  // The picture so far: every line up to the last one written, full height
  // once the stream is complete. `fill_height` pads to the declared height.
  Bitmap take(bool fill_height = false);
  const PictureSize& declared() const { return m_declared; }
  std::uint32_t lines_touched() const { return m_lines; }

 private:
  void grow_to(std::uint32_t lines);
  // m_bytes at least `needed` long, new bytes cleared.
  void reserve_bytes(std::size_t needed);

  PictureSize m_declared;
  // The lines so far, and past them any room given out: bytes there may
  // hold what a reader wrote and never handed over, and are cleared when
  // the lines grow over them.
  std::vector<std::uint8_t> m_bytes;
  std::uint32_t m_lines = 0;   // lines of the picture in m_bytes
  std::uint64_t m_placed = 0;  // stream bytes taken
};

// Rows of a bitmap, top to bottom, for writers.
class BitmapRows final : public RowSource {
 public:
  explicit BitmapRows(const Bitmap& bitmap) : m_bitmap(bitmap) {}
  PictureSize size() const override { return m_bitmap.size(); }
  bool next_row(std::uint8_t* out) override;
  bool rows_in_place() const override { return true; }
  const std::uint8_t* next_row_in_place() override;

 private:
  const Bitmap& m_bitmap;
  std::uint32_t m_next = 0;
};

// Runs a reader over a whole file held in memory (run_reader into a
// BitmapSink). For the converter, the tools and tests. With
// SizeCheck::Largest, a header that states a picture larger than the
// largest the converter takes (platform/picture_limits.h) is refused "too
// large (W x H): ..." before the body.
enum class SizeCheck { None, Largest };
struct DecodedPicture {
  ReadResult result;
  HeaderInfo info;
  Bitmap bitmap;
};
// `drawing` is the surface the readers that draw use (none by default).
DecodedPicture decode_to_bitmap(Reader& reader, std::size_t header_length, ByteSource& source,
                                Questions& questions, const ReadSettings& settings = {},
                                core::DrawingSurface* drawing = nullptr, SizeCheck size_check = SizeCheck::None);

// Runs a writer over a bitmap into memory; empty when the writer fails,
// and then `outcome` says why.
std::optional<std::vector<std::uint8_t>> encode_bitmap(Writer& writer, const Bitmap& bitmap,
                                                       const WriteContext& context, WriteResult& outcome);
std::optional<std::vector<std::uint8_t>> encode_bitmap(Writer& writer, const Bitmap& bitmap,
                                                       const WriteContext& context = {});

}  // namespace veldra::formats
