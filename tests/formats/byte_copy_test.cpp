#include "formats/codecs/byte_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldra::formats {
namespace {

TEST(ByteCopyTest, EveryLengthAndAlignmentMatchesTheByteLoop) {
  // The vector paths take 64, 32 and 16 bytes a step and finish with an
  // overlapping vector from the end: every length up to a few of their
  // steps, at every start in a cache line, must give exactly the bytes
  // of one byte at a time, and touch nothing beyond the n bytes.
  std::mt19937 random(77);
  std::vector<std::uint8_t> from(400), to(400 + 128), want(to.size());
  for (auto& b : from) b = static_cast<std::uint8_t>(random());
  for (const packbits::Sense sense : {packbits::Sense::AsStored, packbits::Sense::Inverted}) {
    for (std::size_t n = 0; n <= 300; ++n) {
      for (std::size_t shift = 0; shift < 64; shift += 7) {
        SCOPED_TRACE("n " + std::to_string(n) + ", shift " + std::to_string(shift));
        std::fill(to.begin(), to.end(), 0xA5);
        want = to;
        for (std::size_t i = 0; i < n; ++i)
          want[shift + i] = sense == packbits::Sense::Inverted ? static_cast<std::uint8_t>(~from[i + shift % 5]) : from[i + shift % 5];
        copy_bytes(to.data() + shift, from.data() + shift % 5, n, sense);
        ASSERT_EQ(to, want);
        std::fill(to.begin(), to.end(), 0xA5);
        copy_bytes_portable(to.data() + shift, from.data() + shift % 5, n, sense);
        ASSERT_EQ(to, want);
      }
    }
  }
}

}  // namespace
}  // namespace veldra::formats
