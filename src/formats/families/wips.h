#pragma once
// Datacopy WIPS scanner files (IMG): plain rows, or line records each holding
// one byte-aligned Modified Huffman line.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

class WipsReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override;
  ReadResult decode_body(ReadContext& context) override;

 private:
  PictureSize m_size;
  bool m_records = false;
};

std::unique_ptr<Reader> make_wips_reader();
// Weak: two bytes of 0xFF.
Certainty sniff_wips(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
