#pragma once
// PALANTIR PDA pictures: an ASCII header, then length-prefixed records holding
// plain rows or a stream of Modified Huffman lines separated by end-of-line
// codes.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/frame/frame.h"

namespace veldra::formats {

// PALANTIR PDA: an ASCII header, then length-prefixed records holding plain
// rows or a stream of lines separated by end-of-line codes.
class PdaReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override;
  ReadResult decode_body(ReadContext& context) override;

 private:
  bool read_record(ByteSource& source, std::vector<std::uint8_t>& out);
  ReadResult decode_rows(ReadContext& context);
  ReadResult decode_coded(ReadContext& context);

  PictureSize m_size;
  bool m_coded = false;
};

std::unique_ptr<Reader> make_pda_reader();

}  // namespace veldra::formats
