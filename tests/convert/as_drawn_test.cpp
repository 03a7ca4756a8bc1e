// Pictures other programs wrote that the converter reads as drawn (see
// formats::ReadSize; fixtures from tools/fixtures/as_drawn.sh): each
// converted picture equals a second opinion pel for pel. One-bit output is
// compared with the second opinion's picture made one bit by the
// converter's own rule (grey at or above 128 is white); --colour output
// exactly, colour for colour. A second opinion that is missing fails the
// test.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../support/fixtures.h"
#include "convert/converter.h"
#include "platform/host_images.h"

namespace veldra::convert {
namespace {

namespace fs = std::filesystem;

// What a shell command writes to its standard output; a failed command
// fails the test.
std::vector<std::uint8_t> output_of(const std::string& command) {
  const fs::path out = fs::temp_directory_path() / ("veldra-as-drawn-" + std::to_string(::getpid()) + ".out");
  const int status = std::system((command + " > '" + out.string() + "' 2>/dev/null").c_str());
  std::ifstream in(out, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(out);
  EXPECT_EQ(status, 0) << command << " failed: is its program installed?";
  return bytes;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A PPM or PGM (raw) as RGB at its own maxval.
struct Rgb8 {
  int width = 0;
  int height = 0;
  int maxval = 255;
  std::vector<std::uint8_t> rgb;

  // The same colours at a smaller maxval (a DEGAS palette has 8 levels).
  Rgb8 at_maxval(int m) const {
    Rgb8 out = *this;
    out.maxval = m;
    for (auto& v : out.rgb) v = static_cast<std::uint8_t>((v * m + maxval / 2) / maxval);
    return out;
  }
};

Rgb8 rgb_of_pnm(const std::vector<std::uint8_t>& pnm) {
  Rgb8 out;
  std::size_t at = 2;
  auto number = [&]() {
    while (at < pnm.size() && (std::isspace(pnm[at]) || pnm[at] == '#')) {
      if (pnm[at] == '#')
        while (at < pnm.size() && pnm[at] != '\n') ++at;
      else
        ++at;
    }
    int v = 0;
    while (at < pnm.size() && std::isdigit(pnm[at])) v = v * 10 + (pnm[at++] - '0');
    return v;
  };
  if (pnm.size() < 2 || pnm[0] != 'P' || (pnm[1] != '6' && pnm[1] != '5')) {
    ADD_FAILURE() << "not a raw PPM or PGM";
    return out;
  }
  const int channels = pnm[1] == '6' ? 3 : 1;
  out.width = number();
  out.height = number();
  const int maxval = number();
  out.maxval = maxval;
  ++at;
  const std::size_t count = std::size_t(out.width) * out.height * channels;
  if (maxval <= 0 || maxval > 255 || pnm.size() < at + count) {
    ADD_FAILURE() << "a PNM this test does not take";
    return out;
  }
  out.rgb.resize(std::size_t(out.width) * out.height * 3);
  for (std::size_t i = 0; i < std::size_t(out.width) * out.height; ++i)
    for (int c = 0; c < 3; ++c)
      out.rgb[3 * i + c] = pnm[at + i * channels + (channels == 3 ? c : 0)];
  return out;
}

// The colours of a PNG we wrote, through netpbm's pngtopnm.
Rgb8 rgb_of_png(const std::vector<std::uint8_t>& png) {
  const fs::path file = fs::temp_directory_path() / ("veldra-as-drawn-" + std::to_string(::getpid()) + ".png");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const auto pnm = output_of("pngtopnm " + quoted(file));
  fs::remove(file);
  return rgb_of_pnm(pnm);
}

// The one-bit picture of PNG or PNM bytes by the converter's rule.
platform::GreyImage grey_of(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  auto image = platform::decode_host_image(bytes, error);
  EXPECT_TRUE(image) << error;
  return image.value_or(platform::GreyImage{});
}

std::vector<std::uint8_t> bits_of(const std::vector<std::uint8_t>& bytes, int& width, int& height) {
  const auto image = grey_of(bytes);
  width = image.width;
  height = image.height;
  return platform::to_bits(image, platform::Dither::Threshold);
}

enum class Output { OneBit, Colour };

struct Case {
  const char* fixture;
  const char* opinion;  // a command; FILE stands for the fixture's path
  Output output;
  int width;            // the size the file states
  int height;
  const char* from = "";  // --from, for names no extension gives
};

const Case kCases[] = {
    {"formats/degas/pbmtopi3.pi3", "pi3topbm FILE", Output::OneBit, 640, 400},
    {"formats/degas/ppmtopi1.pi1", "pi1toppm FILE", Output::Colour, 320, 200},
    {"formats/pcx/magick_8bit.pcx", "pcxtoppm FILE", Output::OneBit, 48, 40},
    {"formats/pcx/magick_8bit.pcx", "pcxtoppm FILE", Output::Colour, 48, 40},
    {"formats/pcx/magick_24bit.pcx", "pcxtoppm FILE", Output::OneBit, 48, 40},
    {"formats/pcx/magick_24bit.pcx", "pcxtoppm FILE", Output::Colour, 48, 40},
    {"formats/pcx/pillow_8bit_grey.pcx", "pcxtoppm FILE", Output::OneBit, 48, 40},
    {"formats/pcx/magick_8bit.dcx", "convert FILE ppm:-", Output::OneBit, 48, 40},
    {"formats/pcx/magick_8bit.dcx", "convert FILE ppm:-", Output::Colour, 48, 40},
    {"formats/pcx/netpbm_16_one.pcx", "pcxtoppm FILE", Output::Colour, 1, 1},
    {"formats/pcx/netpbm_16.pcx", "pcxtoppm FILE", Output::Colour, 32, 16},
    {"formats/gif/magick_offset.gif",
     "/usr/bin/python3 -c \"import sys; from PIL import Image; "
     "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" FILE",
     Output::OneBit, 75, 50},
    {"formats/iff/anno_first.iff", "ilbmtoppm FILE", Output::Colour, 40, 30},
    {"formats/iff/seven_planes.iff", "ilbmtoppm FILE", Output::Colour, 48, 40},
    // ImageMagick states the raster size (ESC *r61s48T); the picture it was
    // made from is the second opinion.
    {"formats/laserjet/magick_delta.pcl", "cat " VELDRA_FIXTURES "/formats/laserjet/narrow.pbm", Output::OneBit, 61, 48, "ljet"},
    {"formats/laserjet/magick_rle.pcl", "cat " VELDRA_FIXTURES "/formats/laserjet/narrow.pbm", Output::OneBit, 61, 48, "ljet"},
};

TEST(AsDrawnTest, ConvertedPicturesEqualASecondOpinion) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.output == Output::Colour ? " --colour" : ""));
    std::string command = c.opinion;
    if (const auto at = command.find("FILE"); at != std::string::npos)
      command.replace(at, 4, quoted(test::fixture_path(c.fixture)));
    const auto theirs = output_of(command);
    ASSERT_FALSE(theirs.empty());

    ReadOptions r;
    r.from = c.from;
    WriteOptions w;
    if (c.output == Output::Colour) {
      w.colour = true;
      r.planes = 4;  // as the command line's --colour sets it
    }
    std::string error;
    auto picture = read_picture(test::read_fixture(c.fixture), c.fixture, r, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_TRUE(picture->complete) << picture->problem;
    auto png = write_picture(*picture, w, error);
    ASSERT_TRUE(png) << error;

    if (c.output == Output::OneBit) {
      int ow = 0, oh = 0, tw = 0, th = 0;
      const auto ours = bits_of(*png, ow, oh);
      const auto reference = bits_of(theirs, tw, th);
      EXPECT_EQ(ow, c.width);
      EXPECT_EQ(oh, c.height);
      EXPECT_EQ(tw, c.width);
      EXPECT_EQ(th, c.height);
      EXPECT_EQ(ours, reference);
    } else {
      const Rgb8 reference = rgb_of_pnm(theirs);
      const Rgb8 ours = rgb_of_png(*png).at_maxval(reference.maxval);
      EXPECT_EQ(ours.width, c.width);
      EXPECT_EQ(ours.height, c.height);
      EXPECT_EQ(reference.width, c.width);
      EXPECT_EQ(reference.height, c.height);
      EXPECT_EQ(ours.rgb, reference.rgb);
    }
  }
}

}  // namespace
}  // namespace veldra::convert
