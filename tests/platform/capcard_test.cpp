// The simulated CAPCard: line records lay the bytes they point at onto the
// card's page, and the page comes out as the next free CAPCARDn.PNG at the
// job's resolution.

#include "platform/capcard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "platform/host_images.h"

namespace veldra::platform {
namespace {

using test_support::read_bytes;
using test_support::ScratchDir;

CapcardLineRecord::Bytes record(std::uint16_t column, std::uint16_t line, std::uint16_t width, std::uint16_t offset) {
  return CapcardLineRecord{column, line, width, 1, offset, 0, width}.bytes();
}

bool white(const GreyImage& image, int x, int y) { return image.grey[static_cast<std::size_t>(y) * image.width + x] > 127; }

TEST(CapCard, TheRecordIsSevenWordsLowByteFirst) {
  const CapcardLineRecord record{7, 102, 10, 1, 0x1234, 0x5000, 10};
  const CapcardLineRecord::Bytes bytes = {7, 0, 102, 0, 10, 0, 1, 0, 0x34, 0x12, 0x00, 0x50, 10, 0};
  EXPECT_EQ(record.bytes(), bytes);
  const CapcardLineRecord back = CapcardLineRecord::from_bytes(bytes);
  EXPECT_EQ(back.bytes(), bytes);
  EXPECT_EQ(back.line, 102);
  EXPECT_EQ(back.offset, 0x1234);
  EXPECT_EQ(back.segment, 0x5000);
}

TEST(CapCard, LinesLandWhereTheRecordsSayAndThePageComesOutAsPng) {
  ScratchDir dir;
  CapCard card(dir.path());
  // Two rows of 2 bytes in the buffer; sent to lines 3 and 5 at column 1.
  const std::vector<std::uint8_t> buffer = {0x0F, 0xA5, 0x00, 0xFF};
  card.print_line(record(1, 3, 2, 0), buffer);
  card.print_line(record(1, 5, 2, 2), buffer);
  // A record that points past the buffer prints nothing.
  card.print_line(record(0, 6, 2, 40), buffer);
  EXPECT_EQ(card.lines_printed(), 3u);
  const auto file = card.eject(300);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->filename(), "CAPCARD1.PNG");

  std::string error;
  const auto image = decode_host_image(read_bytes(*file), error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 24);   // column 1 + 2 bytes
  EXPECT_EQ(image->height, 6);   // lines 0..5
  EXPECT_NEAR(image->dpi, 300.0, 0.1);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 24; ++x) {
      bool expected = true;  // paper
      if ((y == 3 || y == 5) && x >= 8) {
        const std::uint8_t byte = buffer[(y == 3 ? 0 : 2) + (x - 8) / 8];
        expected = (byte >> (7 - x % 8)) & 1;
      }
      ASSERT_EQ(white(*image, x, y), expected) << x << "," << y;
    }
  }
}

TEST(CapCard, EachJobTakesTheNextFreeNumber) {
  ScratchDir dir;
  test_support::write_text(dir / "capcard2.png", "someone else's");
  CapCard card(dir.path());
  const std::vector<std::uint8_t> buffer = {0xFF};
  EXPECT_FALSE(card.eject(300).has_value()) << "nothing printed, no page";
  card.print_line(record(0, 1, 1, 0), buffer);
  EXPECT_EQ(card.eject(300)->filename(), "CAPCARD1.PNG");
  card.print_line(record(0, 1, 1, 0), buffer);
  EXPECT_EQ(card.eject(300)->filename(), "CAPCARD3.PNG");
  EXPECT_EQ(test_support::read_text(dir / "capcard2.png"), "someone else's");
}

}  // namespace
}  // namespace veldra::platform
