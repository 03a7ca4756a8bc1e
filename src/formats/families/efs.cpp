/*
 * Reads EFS images through the plain-row reader with a 44-byte header whose word at offset 30 is
 * the height and at 34 the bytes per row, eight pels each.
 */
#include "formats/families/efs.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

ReadResult efs_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.height = le16(&h[30]);
  size.width_bytes = le16(&h[34]);
  size.width_pels = size.width_bytes * 8;
  return ReadResult::complete();
}

}  // namespace

std::unique_ptr<Reader> make_efs_reader() { return make_plain_rows_reader(efs_header, 44); }

}  // namespace veldra::formats
