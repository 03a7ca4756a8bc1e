/*
 * Reads show files through the plain-rows reader with no header bytes, fixing every picture at 640
 * x 184 pels in 80-byte rows.
 */
#include "formats/families/ras.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

ReadResult ras_header(std::span<const std::uint8_t>, PictureSize& size) {
  size = {80, 640, 184};
  return ReadResult::complete();
}

}  // namespace

std::unique_ptr<Reader> make_ras_reader() { return make_plain_rows_reader(ras_header, 0); }

}  // namespace veldra::formats
