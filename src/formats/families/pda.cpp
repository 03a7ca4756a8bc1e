/*
 * Reads PALANTIR PDA pictures. check_header parses the ASCII sizes and divisor and must run first,
 * because decode_body uses the size and coded flag it stores. Both body paths pull length-prefixed
 * records through read_record. Plain records are joined and handed to the sink as raw rows, while
 * coded records feed a bit buffer that the end-of-line decoder turns into rows.
 */
#include "formats/families/pda.h"

#include <algorithm>

#include "formats/codecs/modified_huffman.h"
#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// The rounding is done in 64 bits, so a width near the 32-bit limit cannot wrap.
std::uint32_t bytes_for(std::uint32_t pels) { return static_cast<std::uint32_t>((std::uint64_t{pels} + 7) / 8); }

std::uint32_t digits_value(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    // Any non-digit makes the whole value 0 rather than a partial number.
    if (p[i] < '0' || p[i] > '9') return 0;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

}  // namespace

ReadResult PdaReader::check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) {
  m_size = {};
  if (header.size() < 26) return ReadResult::refused("not a PDA file");
  if (header[0] != '0' && header[0] != '1') return ReadResult::refused("not a PDA file");
  m_coded = header[0] == '1';
  const std::uint32_t width = digits_value(header.data() + 11, 5);
  const std::uint32_t height = digits_value(header.data() + 16, 5);
  const std::uint32_t divisor = header[23] & 0x0F;
  if (divisor == 0) return ReadResult::refused("PDA divisor 0");
  // When byte 25 is not the line feed that ends the header, up to 20 more bytes are read from the
  // source to look for one.
  if (header[25] != 0x0A) {
    bool found = false;
    for (int i = 0; i < 20 && !found; ++i) {
      std::uint8_t b;
      if (!context.source.read_exact(&b, 1)) break;
      found = b == 0x0A;
    }
    if (!found) return ReadResult::refused("the PDA header does not end");
  }
  // Both sizes are divided by the divisor: width 1728, height 2200 and divisor 2 give 216 / 2 =
  // 108 bytes, min(1728, 864) = 864 pels and 1100 lines.
  m_size.width_bytes = bytes_for(width) / divisor;
  m_size.width_pels = std::min(width, m_size.width_bytes * 8);
  m_size.height = height / divisor;
  if (m_size.height == 0) m_size.height = 3300;
  info.size = m_size;
  return ReadResult::complete();
}

bool PdaReader::read_record(ByteSource& source, std::vector<std::uint8_t>& out) {
  std::uint8_t digits[4];
  if (!source.read_exact(digits, 4)) return false;
  for (std::uint8_t d : digits) {
    if (d < '0' || d > '9') return false;
  }
  std::uint32_t length = digits_value(digits, 4);
  // A zero length ends the records, just as a non-digit does.
  if (length == 0) return false;
  std::size_t start = out.size();
  out.resize(start + length);
  if (!source.read_exact(out.data() + start, length)) {
    // A short record is dropped whole, so out keeps only complete records.
    out.resize(start);
    return false;
  }
  return true;
}

ReadResult PdaReader::decode_body(ReadContext& context) {
  // A zero width, for example from a divisor larger than the row's byte count, yields an empty
  // body that still counts as complete.
  if (m_size.width_bytes == 0) return ReadResult::complete();
  return m_coded ? decode_coded(context) : decode_rows(context);
}

ReadResult PdaReader::decode_rows(ReadContext& context) {
  // Records of plain rows, run together; a batch is up to 16 records.
  std::vector<std::uint8_t> batch;
  for (;;) {
    batch.clear();
    bool more = true;
    // Records are appended end to end, so a row may span two records; the sink sees only a flat
    // run of bytes.
    for (int i = 0; i < 16 && more; ++i) more = read_record(context.source, batch);
    if (batch.empty()) break;
    context.step();
    if (context.sink.place(batch.data(), batch.size())) break;
    if (!more) break;
  }
  return body_result(context.sink, m_size, "the records end early");
}

ReadResult PdaReader::decode_coded(ReadContext& context) {
  constexpr std::size_t kLowWater = 768;
  fax::BitInput in;
  in.clear();
  std::vector<std::uint8_t> record;
  auto append_record = [&]() {
    record.clear();
    if (!read_record(context.source, record)) return false;
    in.append(record.data(), record.size());
    return true;
  };
  if (!append_record()) return body_result(context.sink, m_size, "no records");

  std::vector<std::uint8_t> row(m_size.width_bytes, 0);
  const std::uint32_t run_limit = m_size.width_bytes * 8;
  fax::EolSeparatedDecoder decoder;
  decoder.start_picture();
  std::uint64_t produced = 0;
  // One line of codes; a line that runs past the records read so far goes
  // on into the next record.
  auto decode_line = [&]() {
    auto status = decoder.decode(in, in.limit(), row.data(), m_size.width_bytes, run_limit, produced);
    while (status == fax::EolSeparatedDecoder::Status::InputUsed && append_record()) {
      status = decoder.decode(in, in.limit(), row.data(), m_size.width_bytes, run_limit, produced, true);
    }
    return status;
  };
  // The codes up to the first end-of-line code make no line.
  if (decode_line() == fax::EolSeparatedDecoder::Status::BadCode) return body_result(context.sink, m_size, "bad code");
  std::uint32_t lines = 0;
  ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
  for (;;) {
    // When fewer than 768 bytes of bits are buffered, one more record is appended; the picture
    // ends only when no record is left and at most 12 bits remain.
    if (in.available() < static_cast<std::int64_t>(kLowWater * 8) && !append_record() && in.available() <= 12) break;
    if (decode_line() == fax::EolSeparatedDecoder::Status::BadCode) break;
    // A line that leaves produced below 8 ends the picture.
    if ((produced >> 3) == 0) break;
    if (context.sink.place(row.data(), row.size())) break;
    line_steps.reached(++lines);
  }
  return body_result(context.sink, m_size, "the coded lines end early");
}

std::unique_ptr<Reader> make_pda_reader() { return std::make_unique<PdaReader>(); }

}  // namespace veldra::formats
