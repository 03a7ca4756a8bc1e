/*
 * Reads Newsroom Pro CA pictures through the shared plain-rows reader; ca_header checks only the
 * leading T and derives the size.
 */
#include "formats/families/newsroom.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

ReadResult ca_header(std::span<const std::uint8_t> h, PictureSize& size) {
  if (h[0] != 'T') return ReadResult::refused("a Newsroom CA file starts with T");
  std::uint16_t top = le16(&h[15]), bottom = le16(&h[17]);
  std::uint16_t left = le16(&h[19]), right = le16(&h[21]);
  // The width is rounded to whole bytes in 16-bit arithmetic: left 0 and right 639 give 647 / 8 =
  // 80 bytes, or 640 pels.
  size.width_bytes = static_cast<std::uint16_t>(right - left + 8) / 8u;
  size.width_pels = size.width_bytes * 8;
  size.height = static_cast<std::uint16_t>(bottom - top + 1);
  return ReadResult::complete();
}

}  // namespace

std::unique_ptr<Reader> make_ca_reader() { return make_plain_rows_reader(ca_header, 32); }

}  // namespace veldra::formats
