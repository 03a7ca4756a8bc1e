#include "formats/families/first_publisher.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

// The corners are 16-bit words and the sizes are taken as the file's own
// program computed them, modulo 65536.
ReadResult art_header(std::span<const std::uint8_t> h, PictureSize& size) {
  std::uint16_t left = le16(&h[0]), right = le16(&h[2]);
  std::uint16_t top = le16(&h[4]), bottom = le16(&h[6]);
  size.width_pels = static_cast<std::uint16_t>(right - left);
  size.width_bytes = (size.width_pels + 7) / 8;
  size.height = static_cast<std::uint16_t>(bottom - top);
  return ReadResult::complete();
}

}  // namespace

std::unique_ptr<Reader> make_art_reader() { return make_plain_rows_reader(art_header, 8); }

}  // namespace veldra::formats
