// Files whose reader is not the obvious one from their name, and how far
// the converter leans on a signature.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "convert/converter.h"

namespace veldra::convert {
namespace {

using test::read_fixture;

// What the converter makes of the file under `name`, and of the same bytes
// with the format named.
struct Reading {
  std::optional<Picture> chosen, named;
  std::string chosen_error, named_error;
};

Reading read_both(const std::string& fixture, const std::string& name, const std::string& format) {
  const std::vector<std::uint8_t> bytes = read_fixture(fixture);
  Reading r;
  r.chosen = read_picture(bytes, name, ReadOptions{}, r.chosen_error);
  ReadOptions named;
  named.from = format;
  r.named = read_picture(bytes, name, named, r.named_error);
  return r;
}

TEST(ChosenReaderTest, FilesOtherReadersRefuseAreReadAsTheirBytesSay) {
  struct Case {
    const char* fixture;
    const char* name;    // the file name the converter sees
    const char* format;  // the format the bytes are in
  };
  const Case cases[] = {
      // A MacBinary header that says PNTG but counts a resource fork: the
      // MacPaint reader asks whether to go on, and the signature says yes.
      {"formats/macpaint/resource_fork.mac", "resource_fork.mac", "mac"},
      // LaserJet print files under the name ImageMagick gives them.
      {"formats/laserjet/magick_rle.pcl", "magick_rle.pcl", "ljet"},
  };
  for (const Case& c : cases) {
    const Reading r = read_both(c.fixture, c.name, c.format);
    ASSERT_TRUE(r.named) << c.fixture << ": " << r.named_error;
    ASSERT_TRUE(r.chosen) << c.fixture << ": " << r.chosen_error;
    EXPECT_EQ(r.chosen->format, c.format) << c.fixture;
    EXPECT_TRUE(r.chosen->complete) << c.fixture << ": " << r.chosen->problem;
    EXPECT_EQ(r.chosen->bitmap.width_pels, r.named->bitmap.width_pels) << c.fixture;
    EXPECT_EQ(r.chosen->bitmap.bytes, r.named->bitmap.bytes) << c.fixture;
  }
}

TEST(ChosenReaderTest, AWeakGuessDoesNotReadAnUnknownMacPaintHeader) {
  // The same resource-fork file recognised only by its extension (its
  // MacBinary name field blanked, so no signature fits) is still refused:
  // only a signature or the user's word reads past an unknown header.
  std::vector<std::uint8_t> bytes = read_fixture("formats/macpaint/resource_fork.mac");
  bytes[1] = 0;
  std::string error;
  EXPECT_FALSE(read_picture(bytes, "blanked.mac", ReadOptions{}, error));
  EXPECT_NE(error.find("not a MacPaint header"), std::string::npos) << error;
}

TEST(ChosenReaderTest, ARefusedHeaderIsNotHandedToAWeakGuess) {
  // A WIPS file named .IMG goes to GEM's reader, which refuses it. Its first
  // bytes (zeros) would also fit a bare MacPaint file, but reading it as
  // one would make a wrong picture: the refusal stands.
  const std::vector<std::uint8_t> bytes = read_fixture("formats/tiff/wips_plain.img");
  std::string error;
  EXPECT_FALSE(read_picture(bytes, "wips_plain.img", ReadOptions{}, error));
  EXPECT_EQ(error, "gem: not a GEM image");
}

}  // namespace
}  // namespace veldra::convert
