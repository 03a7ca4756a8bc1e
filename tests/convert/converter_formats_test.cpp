// The converter over the project's picture fixtures: each is recognised and
// read by the right reader, converts to PNG with the same pels, and the
// formats we write come back bit for bit. Where netpbm is installed its
// readers are a second opinion on the PBM we write.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/fixtures.h"
#include "convert/converter.h"
#include "platform/host_images.h"

namespace veldra::convert {
namespace {

namespace fs = std::filesystem;

// Pairs a fixture path, relative to the fixtures tree, with the format name read_picture must
// report for it when given no options.
struct Recognised {
  const char* fixture;
  const char* format;
};

// Both the recognition test and the thousand-file batch walk this table; the batch picks entries
// by index modulo its length, so reordering it changes which fixture each damaged file replaces.
const Recognised kFixtures[] = {
    {"formats/macpaint/bare.mac", "mac"},          {"formats/macpaint/macbinary.mac", "mac"},
    {"formats/macpaint/zeroed.mac", "mac"},        {"formats/pcx/netpbm_v5.pcx", "pcx"},
    {"formats/pcx/pillow_v2.pcx", "pcx"},          {"formats/pcx/magick_two.dcx", "dcx"},
    {"formats/msp/pillow_v1.msp", "msp"},          {"formats/msp/lins_v2.msp", "msp"},
    {"formats/cut/halo.cut", "cut"},               {"formats/rle/medium.rle", "rle"},
    {"formats/gif/im_2.gif", "gif"},               {"formats/gif/pil_6.gif", "gif"},
    {"formats/gem/pbmtogem.img", "gem"},           {"formats/degas/ppmtopi1.pi1", "degas"},
    {"formats/libraries/nine.dat", "shop"},        {"formats/libraries/three.shp", "shp"},
    {"formats/bsave/cga.bas", "bsave"},            {"formats/tiff/im_none_msb.tif", "tiff"},
    {"formats/tiff/tiffcp_packbits.tif", "tiff"},  {"formats/tiff/im_fax.tif", "tiff"},
    {"formats/tiff/pil_ccitt_rle.tif", "tiff"},    {"formats/fax/wide_rows.pda", "pda"},
    {"formats/rasters/put100.raw", "fontasy"},     {"formats/rasters/text.art", "art"},
    {"formats/rasters/text.ca", "ca"},             {"formats/rasters/text.pig", "pig"},
    {"formats/rasters/text.ras", "ras"},
};

// Turns the converter's PNG back into a one-bit bitmap through the host decoder and a threshold;
// width_bytes rounds up to whole bytes, e.g. width 93 gives (93+7)/8 = 12. If decoding fails, the
// failure is recorded and a bitmap of height zero is returned, so same_pels then fails on the
// height.
formats::Bitmap bits_of_png(const std::vector<std::uint8_t>& png) {
  std::string error;
  auto image = platform::decode_host_image(png, error);
  EXPECT_TRUE(image) << error;
  formats::Bitmap b;
  if (!image) return b;
  b.width_bytes = static_cast<std::uint32_t>(image->width + 7) / 8;
  b.width_pels = static_cast<std::uint32_t>(image->width);
  b.height = static_cast<std::uint32_t>(image->height);
  b.bytes = platform::to_bits(*image, platform::Dither::Threshold);
  return b;
}

// Heights must match, but widths are not compared. Only the first width_pels columns of each row
// are checked, so padding bits in a row's last byte never count.
bool same_pels(const formats::Bitmap& a, const formats::Bitmap& b, std::uint32_t width_pels) {
  if (a.height != b.height) return false;
  for (std::uint32_t y = 0; y < a.height; ++y)
    for (std::uint32_t x = 0; x < width_pels; ++x)
      if (a.pel(x, y) != b.pel(x, y)) return false;
  return true;
}

// Each fixture is read with default options, so the format comes from the bytes and the name
// alone. The picture is written to PNG and decoded again, and must give the same pels.
TEST(ConverterFormatsTest, EveryFixtureIsRecognisedAndConvertsToPng) {
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.fixture);
    const auto bytes = test::read_fixture(f.fixture);
    std::string error;
    auto picture = read_picture(bytes, f.fixture, {}, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->format, f.format);
    EXPECT_TRUE(picture->complete) << picture->problem;
    ASSERT_GT(picture->bitmap.height, 0u);
    auto png = write_picture(*picture, {}, error);
    ASSERT_TRUE(png) << error;
    // A width_pels of zero means the whole byte width is picture, e.g. 72 bytes give 576 pels.
    const std::uint32_t pels = picture->bitmap.width_pels ? picture->bitmap.width_pels : picture->bitmap.width_bytes * 8;
    EXPECT_TRUE(same_pels(bits_of_png(*png), picture->bitmap, pels));
  }
}

// A picture with every kind of row: blank, full, noise, runs.
formats::Bitmap sample(std::uint32_t width_bytes, std::uint32_t height, std::uint32_t width_pels = 0) {
  // width_pels falls back to width_bytes*8 when zero. Pad bits past it are then cleared: width 93
  // leaves 93%8 = 5 bits, and 0xFF00>>5 = 0x7F8 keeps the low byte 0xF8.
  formats::Bitmap b{width_bytes, width_pels ? width_pels : width_bytes * 8, height, {}};
  b.bytes.resize(std::size_t{width_bytes} * height);
  // A fixed seed makes every call with the same sizes produce the same bytes. The next state is
  // state*1103515245+12345, wrapping modulo 2^32.
  std::uint32_t state = 12345;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width_bytes; ++x) {
      state = state * 1103515245u + 12345u;
      // The kind of row comes from y%5: 0 is blank, 1 is all set, 2 is noise from bits 16 to 23 of
      // the state, and 3 and 4 are 0xF0 runs over the left half only. For example y = 7 gives 7%5
      // = 2, a noise row.
      std::uint8_t v = y % 5 == 0 ? 0 : y % 5 == 1 ? 0xFF : y % 5 == 2 ? static_cast<std::uint8_t>(state >> 16)
                                                                         : (x < width_bytes / 2 ? 0xF0 : 0x00);
      b.line(y)[x] = v;
    }
  // Pels past the width are not part of the picture.
  if (b.width_pels % 8)
    for (std::uint32_t y = 0; y < height; ++y) b.line(y)[width_bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (b.width_pels % 8));
  return b;
}

// Every written format is read back through detection alone and must hold the same pels within the
// original width.
TEST(ConverterFormatsTest, WrittenFormatsReadBackBitForBit) {
  struct Case {
    const char* to;
    const char* compression;
    std::uint32_t width_bytes, height, width_pels;
  };
  // A nonzero width_pels that falls short of width_bytes*8 (93, 70, 125) makes the writer handle
  // pad bits. The g3 case uses 216, exactly 27 bytes.
  const Case cases[] = {
      {"vlz", "none", 37, 50, 0},     {"mac", "none", 72, 720, 0},   {"macbin", "none", 72, 720, 0},
      {"pcx", "none", 12, 33, 93},    {"gem", "none", 20, 41, 0},    {"msp", "none", 9, 17, 70},
      {"fontasy", "none", 11, 13, 0}, {"tiff", "none", 16, 40, 125}, {"tiff", "packbits", 16, 40, 0},
      {"tiff", "g3", 27, 30, 216},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " " + c.compression);
    Picture picture;
    picture.bitmap = sample(c.width_bytes, c.height, c.width_pels);
    picture.info.size = picture.bitmap.size();
    std::string error;
    WriteOptions w;
    w.to = c.to;
    w.compression = c.compression;
    w.file_name = "C:\\TEST.OUT";
    auto file = write_picture(picture, w, error);
    ASSERT_TRUE(file) << error;
    // The read-back name takes the writer's own extension, so detection sees the name that format
    // expects.
    auto back = read_picture(*file, "x." + output_format(c.to)->extension, {}, error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->complete);
    const std::uint32_t pels = picture.bitmap.width_pels;
    // The read-back bitmap may be padded wider, but it must at least cover the original pels.
    ASSERT_GE(back->bitmap.width_bytes * 8, pels);
    formats::Bitmap got = back->bitmap;
    // Lines the format adds below the picture are not compared; only the original height is
    // checked.
    got.height = std::min(got.height, picture.bitmap.height);
    EXPECT_TRUE(same_pels(got, picture.bitmap, pels));
  }
}

// 80 bytes by 800 lines is 640 by 800 pels, more than a mac picture holds. Without crop the write
// is refused, and the message points at --crop. With crop, only the top-left 576 by 720 pels have
// to survive.
TEST(ConverterFormatsTest, FixedSizeFormatsRefuseOrCrop) {
  Picture big;
  big.bitmap = sample(80, 800);
  big.info.size = big.bitmap.size();
  std::string error;
  WriteOptions w;
  w.to = "mac";
  EXPECT_FALSE(write_picture(big, w, error));
  EXPECT_NE(error.find("--crop"), std::string::npos) << error;
  w.crop = true;
  auto file = write_picture(big, w, error);
  ASSERT_TRUE(file) << error;
  auto back = read_picture(*file, "x.mac", {}, error);
  ASSERT_TRUE(back);
  formats::Bitmap want = big.bitmap;
  for (std::uint32_t y = 0; y < 720; ++y)
    for (std::uint32_t x = 0; x < 576; ++x) ASSERT_EQ(back->bitmap.pel(x, y), want.pel(x, y)) << x << "," << y;
}

// All seven variants, 0 to 6, are read back with no variant given, so the reader has to take the
// layout from the file header alone.
TEST(ConverterFormatsTest, BsaveLayoutsComeFromTheHeader) {
  for (int layout = 0; layout < 7; ++layout) {
    SCOPED_TRACE(layout);
    Picture picture;
    picture.bitmap = sample(80, 200);
    picture.info.size = picture.bitmap.size();
    std::string error;
    WriteOptions w;
    w.to = "bsave";
    w.variant = layout;
    auto file = write_picture(picture, w, error);
    ASSERT_TRUE(file) << error;
    auto back = read_picture(*file, "x.bas", {}, error);
    ASSERT_TRUE(back) << error;
    // Every layout holds at least 80 bytes of 200 lines.
    for (std::uint32_t y = 0; y < 200; ++y)
      for (std::uint32_t x = 0; x < 640; ++x) ASSERT_EQ(back->bitmap.pel(x, y), picture.bitmap.pel(x, y));
  }
}

// The PBM we write against netpbm's reader of the same file.
TEST(ConverterFormatsTest, PbmOutputIsWhatNetpbmReads) {
  struct Case {
    const char* fixture;
    const char* tool;
  };
  // Each tool's output is brought down to one bit by the same pipeline, so the two pictures are
  // compared as black and white.
  const Case cases[] = {
      {"formats/macpaint/bare.mac", "macptopbm"},      {"formats/pcx/netpbm_v5.pcx", "pcxtoppm"},
      {"formats/pcx/magick_white_black.pcx", "pcxtoppm"}, {"formats/gem/pbmtogem.img", "gemtopnm"},
      {"formats/tiff/im_fax.tif", "tifftopnm"},        {"formats/tiff/tiffcp_packbits.tif", "tifftopnm"},
      {"formats/tiff/pam_minisblack_packbits.tif", "tifftopnm"},
  };
  // Only cases that reach the end of the loop are counted, and the count is checked against the
  // table size.
  int compared = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // A missing second opinion is a failure: scripts/install-deps.sh installs netpbm.
    ASSERT_EQ(std::system((std::string("command -v ") + c.tool + " >/dev/null 2>&1").c_str()), 0)
        << "netpbm's " << c.tool << " is not installed (scripts/install-deps.sh)";
    // The process id in the name keeps concurrent test runs from sharing the file.
    const fs::path theirs = fs::temp_directory_path() / ("veldra-netpbm-" + std::to_string(::getpid()) + ".pnm");
    // The tool's picture goes through ppmtopgm to grey and then pgmtopbm -threshold to one bit.
    // Diagnostics are discarded, and the paths are single-quoted for the shell.
    const std::string command = std::string(c.tool) + " '" + test::fixture_path(c.fixture).string() + "' 2>/dev/null | ppmtopgm 2>/dev/null | pgmtopbm -threshold 2>/dev/null > '" + theirs.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(theirs, std::ios::binary);
    std::vector<std::uint8_t> pbm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file is removed before the assertions that follow, so a failing case leaves nothing
    // behind.
    fs::remove(theirs);
    std::string error;
    auto reference = platform::decode_host_image(pbm, error);
    ASSERT_TRUE(reference) << c.tool << " gave no picture: " << error;
    auto picture = read_picture(test::read_fixture(c.fixture), c.fixture, {}, error);
    ASSERT_TRUE(picture) << error;
    WriteOptions w;
    w.to = "pbm";
    auto ours = write_picture(*picture, w, error);
    ASSERT_TRUE(ours);
    auto mine = platform::decode_host_image(*ours, error);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->width, reference->width);
    EXPECT_EQ(mine->height, reference->height);
    // The grey levels are compared only after width and height, so a size mismatch is reported
    // first.
    EXPECT_EQ(mine->grey, reference->grey);
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(std::size(cases)));
}

}  // namespace
}  // namespace veldra::convert

namespace veldra::convert {
namespace {

// A thousand files of many formats, every seventh one damaged: the damaged
// ones are named (those a reader takes in part are written as far as they
// go), the rest converted, and two workers give what one gives.
TEST(ConverterFormatsTest, ThousandMixedFilesWithDamagedOnesAmongThem) {
  // A directory per process id; remove_all clears anything a crashed earlier run left there.
  const fs::path dir = fs::temp_directory_path() / ("veldra-batch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  std::vector<std::string> inputs;
  std::vector<bool> damaged;
  for (int i = 0; i < 1000; ++i) {
    // 1000 files cycle through the fixture table, so each entry is used about 37 times.
    const auto& f = kFixtures[static_cast<std::size_t>(i) % std::size(kFixtures)];
    auto bytes = test::read_fixture(f.fixture);
    // i%7 == 3 selects i = 3, 10, 17, …, 997, which is 143 damaged files.
    const bool bad = i % 7 == 3;
    if (bad) bytes.assign({0x13, 0x37, 0x00, 0x42});  // nothing any reader takes
    // The damaged bytes keep their fixture's extension, so each arrives under a name that suggests
    // a real format.
    const std::string name = (dir / "in" / ("f" + std::to_string(i) + fs::path(f.fixture).extension().string())).string();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    inputs.push_back(name);
    damaged.push_back(bad);
  }
  // The same inputs are converted once with one worker and once with two, each into its own out
  // directory.
  for (const char* jobs : {"1", "2"}) {
    std::vector<std::string> args = {"-q", "-j", jobs, "-o", (dir / (std::string("out") + jobs)).string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::ostringstream out, err;
    // Status 1 is expected because damaged files are among the inputs.
    EXPECT_EQ(run(args, out, err), 1);
    const std::string errors = err.str();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const fs::path png = dir / (std::string("out") + jobs) / (fs::path(inputs[i]).stem().string() + ".png");
      // A damaged file may still give what it holds, but is always named.
      if (!damaged[i]) {
        EXPECT_TRUE(fs::exists(png)) << inputs[i];
      }
      // A file's path followed by a colon must appear in the errors exactly when that file was
      // damaged.
      EXPECT_EQ(errors.find(inputs[i] + ":") != std::string::npos, damaged[i]) << inputs[i];
    }
  }
  // Every PNG the one-worker run produced must match the two-worker run's byte for byte.
  for (const auto& input : inputs) {
    const std::string png = fs::path(input).stem().string() + ".png";
    if (!fs::exists(dir / "out1" / png)) continue;
    std::ifstream a(dir / "out1" / png, std::ios::binary), b(dir / "out2" / png, std::ios::binary);
    std::string sa{std::istreambuf_iterator<char>(a), {}}, sb{std::istreambuf_iterator<char>(b), {}};
    ASSERT_EQ(sa, sb) << png;
  }
  // The whole tree, inputs and both outputs, is removed once all comparisons have passed.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace veldra::convert
