#include "formats/families/pig.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

// A run of ASCII digits, each character counting for its low four bits.
std::uint32_t digits(const std::uint8_t* p, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (p[i] & 0x0F);
  return value;
}

ReadResult pig_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.width_bytes = digits(&h[6], 4);
  size.width_pels = size.width_bytes * 8;
  size.height = digits(&h[10], 5);
  return ReadResult::complete();
}

}  // namespace

std::unique_ptr<Reader> make_pig_reader() { return make_plain_rows_reader(pig_header, 18); }

}  // namespace veldra::formats
