#pragma once
// TIFF: bilevel pictures of the first image file directory (plain rows,
// PackBits, Modified Huffman and one-dimensional Group 3).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/frame/frame.h"

namespace veldra::formats {

class TiffReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override;
  ReadResult decode_body(ReadContext& context) override;

 private:
  enum class Coding { Plain, PackBits, Huffman, Group3 };

  // The rows of an uncompressed picture in the file's bit order, copied
  // (and inverted where white is a clear bit) straight into the sink's rows.
  ReadResult read_plain_rows(ReadContext& context);

  PictureSize m_size;
  Coding m_coding = Coding::Plain;
  std::uint32_t m_rows_per_strip = 0;  // 0: one strip
  bool m_invert = false;               // stored bits are the inverse of lit dots
  bool m_white_runs_lit = true;        // run codes: white runs are the lit dots
  bool m_reverse_bits = false;         // fill order 2
  std::vector<std::uint32_t> m_strip_offsets;
};

std::unique_ptr<Reader> make_tiff_reader();
Certainty sniff_tiff(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
