/*
 * Implements the shared machinery that readers and writers use: byte sources with a read buffer,
 * batched output to line sinks, an in-memory byte sink, the raw-row body, and the driver that runs
 * a reader. A read goes through run_reader. read_and_check_header pulls exactly the header bytes,
 * and the reader's check fills HeaderInfo. The sink is then begun with that size, and the reader's
 * body feeds it, often through StreamOut, whose batches stop once the sink reports full.
 * body_result turns what the sink took into Complete or EndedEarly.
 */
#include "formats/frame/frame.h"

#include <algorithm>
#include <cstring>

namespace veldra::formats {

bool ByteSource::skip(std::uint64_t n) {
  if (auto total = size()) {
    // Past the end, the skip still moves to the end, so later reads find nothing, and it reports
    // false.
    if (position() + n > *total) {
      seek(*total);
      return false;
    }
    return seek(position() + n);
  }
  // A source without a known size is read through and discarded in 4 KB pieces; a short read means
  // the data ended.
  std::uint8_t scratch[4096];
  while (n > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof scratch));
    std::size_t got = read(scratch, want);
    n -= got;
    if (got < want) return false;
  }
  return true;
}

std::size_t MemorySource::read(std::uint8_t* out, std::size_t n) {
  // seek never lets m_position pass the end, so the subtraction cannot wrap; at the end take is 0.
  std::size_t take = std::min(n, m_bytes.size() - m_position);
  if (take) std::memcpy(out, m_bytes.data() + m_position, take);
  m_position += take;
  return take;
}

bool MemorySource::seek(std::uint64_t offset) {
  if (offset > m_bytes.size()) return false;
  m_position = static_cast<std::size_t>(offset);
  return true;
}

bool InputStream::refill() {
  // Both ends are reset first, so a failed refill leaves an empty buffer and get() returns -1.
  m_next = 0;
  m_end = m_source.read(m_buffer.data(), m_buffer.size());
  return m_end > 0;
}

std::size_t InputStream::read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (m_next == m_end) {
      // Large requests go straight to the source once the buffer is empty.
      if (n - done >= m_buffer.size()) {
        // A short direct read is returned as it is; the total still counts the bytes already
        // copied from the buffer.
        std::size_t got = m_source.read(out + done, n - done);
        return done + got;
      }
      if (!refill()) break;
    }
    std::size_t take = std::min(n - done, m_end - m_next);
    std::memcpy(out + done, m_buffer.data() + m_next, take);
    m_next += take;
    done += take;
  }
  return done;
}

bool InputStream::skip(std::uint64_t n) {
  // position() stays right after a skip: inside the buffer only m_next moves, and beyond it the
  // buffer is emptied, so position() becomes the source's own.
  std::uint64_t buffered = m_end - m_next;
  if (n <= buffered) {
    m_next += static_cast<std::size_t>(n);
    return true;
  }
  n -= buffered;
  m_next = m_end = 0;
  return m_source.skip(n);
}

bool InputStream::seek(std::uint64_t offset) {
  // When the source refuses, the buffer is kept, since the source's position and so the buffered
  // bytes are unchanged.
  if (!m_source.seek(offset)) return false;
  m_next = m_end = 0;
  return true;
}

std::uint8_t ega_palette_value(Rgb colour) {
  static constexpr std::uint8_t kMap[4] = {0, 2, 1, 3};
  auto bits = [](std::uint8_t component, int primary, int secondary) {
    // component >> 6 is the top two bits, and kMap swaps 1 and 2 so that v's low bit goes to the
    // primary bit and its high bit to the secondary. Example: red 0x80 gives 2, mapped to 1, so
    // bit 2 (4); red 0x40 gives 1, mapped to 2, so bit 5 (32); 0xC0 and up set both.
    std::uint8_t v = kMap[component >> 6];
    return static_cast<std::uint8_t>(((v & 1) << primary) | (((v >> 1) & 1) << secondary));
  };
  return static_cast<std::uint8_t>(bits(colour.r, 2, 5) | bits(colour.g, 1, 4) | bits(colour.b, 0, 3));
}

void StreamOut::fill(std::uint8_t byte, std::size_t n) {
  while (n > 0 && !m_done) {
    // A full batch is handed over before more is added; once the sink is full, the rest of the run
    // is dropped.
    if (m_buffer.size() >= kBatch && flush()) return;
    std::size_t take = std::min(n, kBatch - m_buffer.size());
    m_buffer.insert(m_buffer.end(), take, byte);
    n -= take;
  }
  // A batch filled by the last piece is handed over at once rather than waiting for the next call.
  if (m_buffer.size() >= kBatch) flush();
}

void StreamOut::write(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && !m_done) {
    if (m_buffer.size() >= kBatch && flush()) return;
    std::size_t take = std::min(n, kBatch - m_buffer.size());
    m_buffer.insert(m_buffer.end(), bytes, bytes + take);
    bytes += take;
    n -= take;
  }
  if (m_buffer.size() >= kBatch) flush();
}

bool StreamOut::flush() {
  if (!m_buffer.empty()) {
    // Bytes collected after the sink is full still count toward m_flushed but never reach the
    // sink.
    if (!m_done) m_done = m_sink.place(m_buffer.data(), m_buffer.size());
    m_flushed += m_buffer.size();
    m_buffer.clear();
  }
  // done() is asked even when nothing was collected, so a final flush reports a sink that is
  // already full.
  if (!m_done) m_done = m_sink.done();
  return m_done;
}

bool MemorySink::write(const std::uint8_t* bytes, std::size_t n) {
  // Writing past the end grows the vector, and after a seek back bytes are overwritten in place;
  // this write never fails.
  if (m_position + n > m_bytes.size()) m_bytes.resize(m_position + n);
  if (n) std::memcpy(m_bytes.data() + m_position, bytes, n);
  m_position += n;
  return true;
}

bool MemorySink::seek(std::uint64_t offset) {
  // Seeking past what was written is refused, so no unwritten gap can appear.
  if (offset > m_bytes.size()) return false;
  m_position = static_cast<std::size_t>(offset);
  return true;
}

ReadResult body_result(const LineSink& sink, const PictureSize& size, const char* why_short) {
  // A full sink counts as complete even when fewer bytes than the picture's size reached it.
  if (sink.done() || sink.placed() >= size.total_bytes()) return ReadResult::complete();
  return ReadResult::ended_early(why_short);
}

ReadResult read_raw_body(ReadContext& context, const PictureSize& size) {
  // An empty picture needs no bytes and completes at once.
  if (size.width_bytes == 0 || size.height == 0) return ReadResult::complete();
  // Whole rows at a time, up to 16 KB.
  std::size_t rows_per_chunk = std::max<std::size_t>(1, 16384 / size.width_bytes);
  // Example: width_bytes 80 gives 204 rows, a chunk of 16320 bytes; a line wider than 16384 bytes
  // still gets one row.
  std::vector<std::uint8_t> chunk(rows_per_chunk * size.width_bytes);
  std::uint64_t left = size.total_bytes();
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    std::size_t got = context.source.read(chunk.data(), want);
    if (got == 0) break;
    context.step();
    // A full sink ends the read; the rest of the file is left unread.
    if (context.sink.place(chunk.data(), got)) break;
    left -= got;
    // A short read means the data ended; body_result then judges how much arrived.
    if (got < want) break;
  }
  return body_result(context.sink, size, "the rows end early");
}

WriteResult write_raw_body(ByteSink& out, RowSource& rows) {
  PictureSize size = rows.size();
  std::vector<std::uint8_t> row(size.width_bytes);
  while (rows.next_row(row.data())) {
    // The first failed row write stops the body; no later rows are taken from the source.
    if (!out.write(row.data(), row.size())) return WriteResult::output_failed();
  }
  return WriteResult::written();
}

ReadResult read_and_check_header(Reader& reader, std::size_t header_length, ReadContext& context,
                                 HeaderInfo& info, const std::function<void()>& before_check) {
  std::vector<std::uint8_t> header(header_length);
  // With a header length of 0 nothing is read, and the check gets an empty span.
  if (header_length > 0 && !context.source.read_exact(header.data(), header_length))
    return ReadResult::refused("the file is shorter than its header");
  // before_check runs only once the header bytes are in, so a short file is refused without it.
  if (before_check) before_check();
  return reader.check_header(header, context, info);
}

ReadResult run_reader(Reader& reader, std::size_t header_length, ReadContext& context, HeaderInfo& info,
                      const ReadHooks& hooks) {
  ReadResult checked = read_and_check_header(reader, header_length, context, info, hooks.before_check);
  // A refused header returns before sink.begin(), so the sink never sees a picture.
  if (checked.refused_header()) return checked;
  // A false after_check also skips begin() and the body, returning the check's own result.
  if (hooks.after_check && !hooks.after_check(info)) return checked;
  context.sink.begin(info.size);
  // From here, the check's result is replaced by the body's.
  return reader.decode_body(context);
}

}  // namespace veldra::formats
