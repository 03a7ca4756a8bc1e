#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace veldra::core {
namespace {

// The bytes of a file give the same words whichever way the host keeps its own.
TEST(ByteOrderTest, WordsComeOutInTheFilesOrder) {
  const std::uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(load_be64(bytes), 0x0123456789ABCDEFull);
  EXPECT_EQ(load_be32(bytes), 0x01234567u);
  EXPECT_EQ(load_be32(bytes + 4), 0x89ABCDEFu);
  EXPECT_EQ(load_le64(bytes), 0xEFCDAB8967452301ull);
}

// A value turned to big-endian bytes lies in memory most significant first.
TEST(ByteOrderTest, ToBigEndianPutsTheTopByteFirst) {
  const std::uint64_t word = to_big_endian(std::uint64_t{0x0102030405060708ull});
  std::uint8_t bytes[8];
  std::memcpy(bytes, &word, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], i + 1);
  EXPECT_EQ(load_be64(bytes), 0x0102030405060708ull);
  const std::uint32_t half = to_big_endian(std::uint32_t{0xA1B2C3D4u});
  std::memcpy(bytes, &half, 4);
  EXPECT_EQ(bytes[0], 0xA1);
  EXPECT_EQ(bytes[3], 0xD4);
}

}  // namespace
}  // namespace veldra::core
