#include "formats/frame/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/picture_limits.h"

namespace veldra::formats {

void BitmapSink::begin(const PictureSize& size) {
  m_declared = size;
  m_bytes.clear();
  m_lines = 0;
  m_placed = 0;
}

void BitmapSink::grow_to(std::uint32_t lines) {
  lines = std::min(lines, m_declared.height);
  if (lines <= m_lines) return;
  const std::size_t held = std::size_t{m_lines} * m_declared.width_bytes;
  const std::size_t needed = std::size_t{lines} * m_declared.width_bytes;
  // Room given out and not taken lies between the lines and the end.
  if (m_bytes.size() > held) std::memset(m_bytes.data() + held, 0, std::min(m_bytes.size(), needed) - held);
  reserve_bytes(needed);
  m_lines = lines;
}

void BitmapSink::reserve_bytes(std::size_t needed) {
  if (needed <= m_bytes.size()) return;
  if (needed > m_bytes.capacity()) {
    // Doubling keeps the copies cheap; the cap keeps a lying header from
    // reserving more than the picture could ever hold.
    std::size_t cap = static_cast<std::size_t>(m_declared.total_bytes());
    m_bytes.reserve(std::min(cap, std::max(needed, m_bytes.capacity() * 2)));
  }
  m_bytes.resize(needed, 0);
}

std::span<std::uint8_t> BitmapSink::room(std::size_t n) {
  const std::uint64_t total = m_declared.total_bytes();
  // Only at the end of the lines, so that what is written there and never
  // taken lies past every line of the picture.
  if (m_placed >= total || m_placed != std::uint64_t{m_lines} * m_declared.width_bytes) return {};
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, total - m_placed));
  const std::uint32_t width = m_declared.width_bytes;
  // Whole lines of bytes, for the clearing in take_room().
  reserve_bytes(static_cast<std::size_t>(std::min(total, (m_placed + take + width - 1) / width * width)));
  return {m_bytes.data() + m_placed, take};
}

bool BitmapSink::take_room(std::size_t n) {
  const std::uint64_t end = m_placed + n;
  const std::uint32_t width = m_declared.width_bytes;
  const auto lines = static_cast<std::uint32_t>(std::min<std::uint64_t>((end + width - 1) / width, m_declared.height));
  // The rest of a line begun is the picture's now: cleared.
  const std::size_t line_end = std::size_t{lines} * width;
  if (line_end > end) std::memset(m_bytes.data() + end, 0, line_end - static_cast<std::size_t>(end));
  m_lines = std::max(m_lines, lines);
  m_placed = end;
  return done();
}

bool BitmapSink::place(const std::uint8_t* bytes, std::size_t n) {
  const std::uint64_t total = m_declared.total_bytes();
  if (m_placed >= total) return true;
  std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, total - m_placed));
  if (take == 0) return done();
  std::uint64_t end = m_placed + take;
  grow_to(static_cast<std::uint32_t>((end + m_declared.width_bytes - 1) / m_declared.width_bytes));
  std::memcpy(m_bytes.data() + m_placed, bytes, take);
  m_placed = end;
  return done();
}

void BitmapSink::place_line(std::uint32_t line, const std::uint8_t* bytes) {
  if (line >= m_declared.height || m_declared.width_bytes == 0) return;
  grow_to(line + 1);
  std::memcpy(m_bytes.data() + std::size_t{line} * m_declared.width_bytes, bytes, m_declared.width_bytes);
  // Lines placed out of order count towards completeness as whole lines.
  m_placed = std::min(m_declared.total_bytes(), m_placed + m_declared.width_bytes);
}

Bitmap BitmapSink::take(bool fill_height) {
  if (fill_height) grow_to(m_declared.height);
  Bitmap bitmap;
  bitmap.width_bytes = m_declared.width_bytes;
  bitmap.width_pels = m_declared.width_pels;
  bitmap.height = m_lines;
  m_bytes.resize(std::size_t{m_lines} * m_declared.width_bytes);  // no room past the lines
  bitmap.bytes = std::move(m_bytes);
  m_bytes.clear();
  m_lines = 0;
  return bitmap;
}

bool BitmapRows::next_row(std::uint8_t* out) {
  if (m_next >= m_bitmap.height) return false;
  std::memcpy(out, m_bitmap.line(m_next), m_bitmap.width_bytes);
  ++m_next;
  return true;
}

const std::uint8_t* BitmapRows::next_row_in_place() {
  if (m_next >= m_bitmap.height) return nullptr;
  return m_bitmap.line(m_next++);
}

DecodedPicture decode_to_bitmap(Reader& reader, std::size_t header_length, ByteSource& source,
                                Questions& questions, const ReadSettings& settings, core::DrawingSurface* drawing,
                                SizeCheck size_check) {
  DecodedPicture out;
  BitmapSink sink;
  ReadContext context{source, sink, questions, settings, {}, drawing};
  // A picture larger than the largest is refused by its size before the
  // body, whatever the body would hold.
  bool too_large = false;
  ReadHooks hooks;
  hooks.after_check = [&](const HeaderInfo& info) {
    too_large = size_check == SizeCheck::Largest && platform::picture_too_large(info.size.pels(), info.size.height);
    return !too_large;
  };
  out.result = run_reader(reader, header_length, context, out.info, hooks);
  if (too_large) out.result = ReadResult::refused(platform::too_large_message(out.info.size.pels(), out.info.size.height));
  if (out.result.refused_header()) return out;
  out.bitmap = sink.take(false);
  return out;
}

std::optional<std::vector<std::uint8_t>> encode_bitmap(Writer& writer, const Bitmap& bitmap,
                                                       const WriteContext& context, WriteResult& outcome) {
  MemorySink sink;
  BitmapRows rows(bitmap);
  outcome = writer.write_header(sink, bitmap.size(), context);
  if (!outcome.ok()) return std::nullopt;
  outcome = writer.write_body(sink, rows, context);
  if (!outcome.ok()) return std::nullopt;
  return sink.bytes();
}

std::optional<std::vector<std::uint8_t>> encode_bitmap(Writer& writer, const Bitmap& bitmap,
                                                       const WriteContext& context) {
  WriteResult outcome;
  return encode_bitmap(writer, bitmap, context, outcome);
}

}  // namespace veldra::formats
