/*
 * Reads IBM ISF pictures in two steps: check_header refuses any input that does not begin 0x70
 * 0x04. It then reads tag-length fields from the source up to the 0xFE end field, keeping the
 * picture size and a compression flag in members. decode_body relies on those members and so must
 * come after check_header. It skips two bytes, then passes the rows either to the plain-row reader
 * or to the aligned Modified Huffman decoder.
 */
#include "formats/families/isf.h"

#include "formats/codecs/modified_huffman.h"
#include "formats/codecs/row_batch.h"

namespace veldra::formats {

namespace {

// Rounds pels up to whole bytes in 64 bits, so a width near the top of the 32-bit range cannot
// wrap; 13 pels give 2 bytes.
std::uint32_t bytes_for(std::uint32_t pels) { return static_cast<std::uint32_t>((std::uint64_t{pels} + 7) / 8); }

}  // namespace

ReadResult IsfReader::check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) {
  // Every file starts from nothing: no compression flag is kept from an
  // earlier file.
  m_compressed = false;
  // Clears the size too, so a header without a 0x93 field leaves the picture empty.
  m_size = {};
  if (header.size() < 6 || header[0] != 0x70 || header[1] != 0x04) return ReadResult::refused("not an ISF file");
  for (;;) {
    std::uint8_t tl[2];
    if (!context.source.read_exact(tl, 2)) return ReadResult::refused("the ISF header ends early");
    const std::uint8_t tag = tl[0];
    const std::uint8_t length = tl[1];
    if (tag == 0xFE) {
      if (length != 0x92) return ReadResult::refused("bad ISF end field");
      break;
    }
    // The longest field allowed fits the 20-byte buffer, which starts zeroed.
    if (length > 20) return ReadResult::refused("ISF field too long");
    std::uint8_t field[20] = {};
    if (!context.source.read_exact(field, length)) return ReadResult::refused("the ISF header ends early");
    switch (tag) {
      case 0x93:
        // The width and height words are read from bytes 5 to 8, so the field must hold at least 9
        // bytes.
        if (length < 9) return ReadResult::refused("short ISF size field");
        m_size.width_pels = be16(field + 5);
        m_size.width_bytes = bytes_for(m_size.width_pels);
        m_size.height = be16(field + 7);
        break;
      case 0x94:
        // A zero-length flag field leaves the picture uncompressed.
        m_compressed = length >= 1 && field[0] == 1;
        break;
      case 0x91:
      case 0x95:
      case 0x96:
        break;
      default:
        return ReadResult::refused("unknown ISF field");
    }
  }
  info.size = m_size;
  return ReadResult::complete();
}

ReadResult IsfReader::decode_body(ReadContext& context) {
  // A picture with no width or no height has no body to read.
  if (m_size.width_bytes == 0 || m_size.height == 0) return ReadResult::complete();
  if (!m_compressed) {
    std::uint8_t skipped[2];
    if (!context.source.read_exact(skipped, 2)) return ReadResult::ended_early("no picture data");
    return read_raw_body(context, m_size);
  }
  fax::BitInput in;
  in.attach(context.source, false, &context);
  if (!in.skip_bytes(2)) return ReadResult::ended_early("no picture data");
  RowBatch batch(context, m_size.width_bytes);
  // Decoding stops at the end of the input, at a line the decoder cannot finish, or when commit
  // returns true; body_result then judges how many rows arrived.
  for (std::uint32_t y = 0; y < m_size.height; ++y) {
    if (in.at_end()) break;
    fax::LineResult line = fax::decode_aligned_line(in, batch.row(), m_size.pels());
    if (line.status != fax::LineStatus::Done) break;
    // Each coded line starts on a byte boundary, so leftover bits are dropped before the next
    // line.
    in.align();
    if (batch.commit()) break;
  }
  batch.flush();
  return body_result(context.sink, m_size, "the coded lines end early");
}

std::unique_ptr<Reader> make_isf_reader() { return std::make_unique<IsfReader>(); }

// With h[1] = 4 the byte at index 6 must be 0x91, so at least 7 bytes must have been read.
Certainty sniff_isf(std::span<const std::uint8_t> h) {
  // The byte the second one points at may lie past what was read; such a
  // file is not an ISF file.
  return h.size() >= 3 && h[0] == 0x70 && std::size_t{h[1]} + 2 < h.size() && h[h[1] + 2] == 0x91 ? Certainty::Weak
                                                                                                 : Certainty::None;
}

}  // namespace veldra::formats
