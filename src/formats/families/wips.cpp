/*
 * Reads WIPS scanner files. check_header reads the height at offset 6, the bytes per line at
 * offset 8 and a word at offset 10 whose being nonzero selects line records. decode_body either
 * passes plain rows to read_raw_body or decodes one byte-aligned Modified Huffman line from each
 * record into a RowBatch. m_size and m_records carry the header's findings over to the body, so
 * check_header must run first.
 */
#include "formats/families/wips.h"

#include <utility>
#include <vector>

#include "formats/codecs/modified_huffman.h"
#include "formats/codecs/row_batch.h"

namespace veldra::formats {

ReadResult WipsReader::check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) {
  m_size = {};
  // Twelve bytes is the smallest header that holds all three little-endian words read below.
  if (header.size() < 12) return ReadResult::refused("not a WIPS file");
  m_size.height = le16(header.data() + 6);
  m_size.width_bytes = le16(header.data() + 8);
  // A line's width in pels is always a whole number of bytes: 216 bytes gives 1728 pels.
  m_size.width_pels = m_size.width_bytes * 8;
  m_records = le16(header.data() + 10) != 0;
  info.size = m_size;
  return ReadResult::complete();
}

ReadResult WipsReader::decode_body(ReadContext& context) {
  // A zero width or height completes at once without reading any body.
  if (m_size.width_bytes == 0 || m_size.height == 0) return ReadResult::complete();
  if (!m_records) return read_raw_body(context, m_size);

  RowBatch batch(context, m_size.width_bytes);
  fax::BitInput in;
  std::vector<std::uint8_t> record;
  for (std::uint32_t y = 0; y < m_size.height; ++y) {
    // A record: its length (counting the two length bytes), then one line
    // stored as little-endian words.
    std::uint8_t length_bytes[2];
    if (!context.source.read_exact(length_bytes, 2)) break;
    const std::uint16_t length = le16(length_bytes);
    // A length of 0 or 1 cannot cover its own two length bytes, so decoding stops there and
    // body_result reports the shortfall.
    if (length < 2) break;
    record.resize(length - 2u);
    if (!context.source.read_exact(record.data(), record.size())) break;
    // Swapping each byte pair turns the little-endian words into the order the decoder reads. An
    // odd last byte stays as it is.
    for (std::size_t i = 0; i + 1 < record.size(); i += 2) std::swap(record[i], record[i + 1]);
    // Clearing the input for each record stops bits left over from one line from running into the
    // next.
    in.clear();
    in.append(record.data(), record.size());
    std::uint8_t* row = batch.row();
    fax::LineResult line = fax::decode_aligned_line(in, row, m_size.width_pels);
    if (line.status != fax::LineStatus::Done) {
      // What the line had decoded in whole bytes still goes to the page.
      std::vector<std::uint8_t> part(row, row + line.pels / 8);
      // line.pels / 8 keeps only whole bytes (1000 pels gives 125). The copy is made before the
      // batch is flushed, and it is placed only when the flush returns false.
      if (!batch.flush() && !part.empty()) context.sink.place(part.data(), part.size());
      return body_result(context.sink, m_size, "bad code in a line record");
    }
    // When commit returns true the loop ends; the flush after the loop sends whatever rows the
    // batch still holds.
    if (batch.commit()) break;
  }
  batch.flush();
  return body_result(context.sink, m_size, "the line records end early");
}

std::unique_ptr<Reader> make_wips_reader() { return std::make_unique<WipsReader>(); }

Certainty sniff_wips(std::span<const std::uint8_t> h) {
  // Two bytes of 0xFF make a thin signature, so the match is only Weak.
  return h.size() >= 2 && h[0] == 0xFF && h[1] == 0xFF ? Certainty::Weak : Certainty::None;
}

}  // namespace veldra::formats
