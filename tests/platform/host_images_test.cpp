// Host pictures: PNG and netpbm in, one-bit PNG and PBM out, thresholds and
// dithers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host_images.h"

namespace veldra::platform {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(HostImagesTest, OneBitPngAndPbmRoundTrip) {
  // 11 x 3: a set bit is white; pels past the width are not part of the picture.
  const int w = 11, h = 3, stride = 2;
  const std::uint8_t bits[] = {0xF0, 0xA0, 0x0F, 0x40, 0x81, 0xE0};
  for (auto bytes : {encode_bits_png(bits, stride, w, h), encode_bits_pbm(bits, stride, w, h)}) {
    std::string error;
    auto image = decode_host_image(bytes, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    auto back = to_bits(*image, Dither::Threshold);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ((back[y * stride + x / 8] >> (7 - x % 8)) & 1, (bits[y * stride + x / 8] >> (7 - x % 8)) & 1)
            << x << "," << y;
  }
  // PBM keeps the netpbm sense: 1 is black.
  auto pbm = encode_bits_pbm(bits, stride, w, h);
  EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 10), "P4\n11 3\n\x0f\x40");
}

TEST(HostImagesTest, NetpbmVariantsAndDamage) {
  struct Case {
    std::string file;
    int grey0;  // grey of the first pel, -1 for refused
  };
  const Case cases[] = {
      {"P1\n# comment\n2 1\n1 0\n", 0},
      {"P1\n2 1\n10", 0},
      {"P2\n2 1\n4\n2 4\n", 128},
      {"P3\n1 1\n255\n255 0 0\n", 76},
      {std::string("P5\n1 1\n255\n\xC8", 12), 200},
      {"P4\n65535 65535\n\x00", -1},  // declares far more than it holds
      {"P2\n2 1\n0\n", -1},
      {"P1\n3 1\n1 0", -1},
      {"PNG?", -1},
  };
  for (const auto& c : cases) {
    std::string error;
    auto image = decode_host_image(bytes_of(c.file), error);
    if (c.grey0 < 0) {
      EXPECT_FALSE(image) << c.file;
      EXPECT_FALSE(error.empty());
    } else {
      ASSERT_TRUE(image) << c.file << ": " << error;
      EXPECT_EQ(image->grey[0], c.grey0) << c.file;
    }
  }
}

TEST(HostImagesTest, DamagedPngIsRefused) {
  const std::uint8_t bits[] = {0xAA, 0x55};
  auto png = encode_bits_png(bits, 1, 8, 2);
  png.resize(png.size() - 20);
  std::string error;
  EXPECT_FALSE(decode_host_image(png, error));
}

TEST(HostImagesTest, DithersKeepTheGreyLevel) {
  // A flat 25 % grey comes out about a quarter white with the full-error
  // dithers; Atkinson passes on only 6/8 of the error, so light and dark
  // tones move apart (the look it is wanted for). The threshold makes it
  // all black.
  GreyImage grey{64, 64, std::vector<std::uint8_t>(64 * 64, 64)};
  auto white_share = [&](Dither d) {
    int white = 0;
    for (auto b : to_bits(grey, d)) white += __builtin_popcount(b);
    return white / 4096.0;
  };
  for (Dither d : {Dither::FloydSteinberg, Dither::Bayer, Dither::Clustered})
    EXPECT_NEAR(white_share(d), 0.25, 0.03) << static_cast<int>(d);
  EXPECT_GT(white_share(Dither::Atkinson), 0.1);
  EXPECT_LT(white_share(Dither::Atkinson), 0.25);
  auto flat = to_bits(grey, Dither::Threshold);
  for (auto b : flat) EXPECT_EQ(b, 0);
}

TEST(HostImagesTest, PalettePngKeepsIndexes) {
  std::vector<std::uint8_t> indexes = {0, 1, 2, 3, 3, 2};
  auto png = encode_palette_png(indexes, 3, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}});
  std::string error;
  auto image = decode_host_image(png, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->grey[0], 0);
  EXPECT_EQ(image->grey[3], 255);
  EXPECT_EQ(image->grey[1], 76);  // red through the luma weights
}

}  // namespace
}  // namespace veldra::platform
