#pragma once
// IBM Image Support Facility pictures (IMG): a tagged header, then plain rows
// or byte-aligned Modified Huffman lines without end-of-line codes.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

// IBM Image Support Facility: a tagged header, then plain rows or lines for
// the aligned-line decoder.
class IsfReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override;
  ReadResult decode_body(ReadContext& context) override;

 private:
  PictureSize m_size;
  bool m_compressed = false;
};

std::unique_ptr<Reader> make_isf_reader();
// Weak: 0x70, and 0x91 where the byte after it points.
Certainty sniff_isf(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
