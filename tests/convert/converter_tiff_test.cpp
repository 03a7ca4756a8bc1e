// TIFF files the own reader leaves to libtiff, through the converter: each
// fixture (written by Pillow, ImageMagick and tiffcp, see
// tools/fixtures/tiff_others.sh) against netpbm's tifftopnm (ImageMagick
// where tifftopnm cannot), pel for pel after the converter's threshold,
// colours exactly; pages; --info; and which files go to libtiff at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/fixtures.h"
#include "../support/tiff_second_opinion.h"
#include "convert/converter.h"
#include "formats/families/tiff.h"
#include "platform/host_images.h"
#include "platform/host_tiff.h"

namespace veldra::convert {
namespace {

namespace fs = std::filesystem;

const std::string kDir = "formats/tiff/";

// The files libtiff reads for the converter, and what they hold.
enum class Opinion { Tifftopnm, ImageMagickUpright };

struct LibraryCase {
  const char* file;
  const char* compression;
  bool colour;  // --colour is compared too
  Opinion opinion = Opinion::Tifftopnm;
};

const LibraryCase kLibraryCases[] = {
    {"pil_grey8.tif", "none", true},
    {"im_grey4.tif", "none", false},
    {"pil_grey16.tif", "none", false},
    {"pil_rgb.tif", "none", true},
    {"pil_palette8.tif", "none", true},
    {"im_palette1.tif", "none", true},  // 1 bit: red and white through the palette
    {"tiffcp_g4_page.tif", "Group 4 fax", false},
    {"im_group4.tif", "Group 4 fax", false},
    {"tiffcp_g3_2d.tif", "Group 3 fax, two-dimensional", false},
    {"tiffcp_lzw_bits.tif", "LZW", false},
    {"tiffcp_lzw_grey.tif", "LZW", false},
    {"tiffcp_deflate_rgb.tif", "Deflate", true},
    // YCbCr, which tifftopnm does not take.
    {"tiffcp_jpeg_rgb.tif", "JPEG", true, Opinion::ImageMagickUpright},
    {"tiffcp_tiled.tif", "none", false},
    {"tiffcp_planar2.tif", "none", true},
    {"tiffcp_bigtiff.tif", "none", false},
    {"tiffset_orient6_bits.tif", "none", false, Opinion::ImageMagickUpright},
    {"tiffset_orient6_grey.tif", "none", false, Opinion::ImageMagickUpright},
    {"tiffset_orient2_bits.tif", "none", false},
};

std::vector<test::OtherPicture> opinion_of(const LibraryCase& c) {
  return c.opinion == Opinion::Tifftopnm ? test::tifftopnm_pages(kDir + c.file)
                                         : test::imagemagick_upright(kDir + c.file);
}

std::vector<std::uint8_t> bytes_of(const std::string& file) { return test::read_fixture(kDir + file); }

// The converter's PBM output of a file, read back as grey levels.
platform::GreyImage converted(const std::string& file, const ReadOptions& options = {}) {
  std::string error;
  auto picture = read_picture(bytes_of(file), file, options, error);
  EXPECT_TRUE(picture) << error;
  if (!picture) return {};
  EXPECT_TRUE(picture->complete) << picture->problem;
  WriteOptions w;
  w.to = "pbm";
  auto pbm = write_picture(*picture, w, error);
  EXPECT_TRUE(pbm) << error;
  auto image = platform::decode_host_image(pbm.value_or(std::vector<std::uint8_t>{}), error);
  EXPECT_TRUE(image) << error;
  return image.value_or(platform::GreyImage{});
}

// Pels where the one-bit picture and the second opinion's thresholded one
// differ (the sizes must agree first).
int differing(const platform::GreyImage& ours, const test::OtherPicture& theirs) {
  EXPECT_EQ(ours.width, theirs.width);
  EXPECT_EQ(ours.height, theirs.height);
  if (ours.width != theirs.width || ours.height != theirs.height) return -1;
  int wrong = 0;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x)
      wrong += (ours.grey[static_cast<std::size_t>(y) * ours.width + x] >= 128) != theirs.lit(x, y);
  return wrong;
}

TEST(ConverterTiffTest, EveryLibraryFileIsWhatTheSecondOpinionReads) {
  for (const auto& c : kLibraryCases) {
    SCOPED_TRACE(c.file);
    const auto theirs = opinion_of(c);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(differing(converted(c.file), theirs[0]), 0);
  }
}

TEST(ConverterTiffTest, ColourGivesTheColoursExactly) {
  int compared = 0;
  for (const auto& c : kLibraryCases) {
    if (!c.colour) continue;
    SCOPED_TRACE(c.file);
    std::string error;
    ReadOptions options;
    options.colour = true;
    auto picture = read_picture(bytes_of(c.file), c.file, options, error);
    ASSERT_TRUE(picture) << error;
    WriteOptions w;
    w.colour = true;
    auto png = write_picture(*picture, w, error);
    ASSERT_TRUE(png) << error;
    // An RGB PNG, read back by netpbm's pngtopnm.
    ASSERT_GT(png->size(), 26u);
    EXPECT_EQ((*png)[25], 2) << "colour type";
    const fs::path ours = fs::temp_directory_path() / ("veldra-colour-" + std::to_string(::getpid()) + ".png");
    std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
    const auto back = test::netpbm_opinion("pngtopnm", ours);
    fs::remove(ours);
    const auto theirs = opinion_of(c);
    ASSERT_FALSE(back.empty());
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(back[0].width, theirs[0].width);
    EXPECT_EQ(back[0].height, theirs[0].height);
    EXPECT_TRUE(back[0].rgb == theirs[0].rgb);
    ++compared;
  }
  EXPECT_EQ(compared, 7);
}

TEST(ConverterTiffTest, DitherAppliesToGreyAsToPngInput) {
  ReadOptions options;
  options.dither = platform::Dither::FloydSteinberg;
  const auto ours = converted("pil_grey8.tif", options);
  const auto theirs = test::tifftopnm_pages(kDir + "pil_grey8.tif");
  ASSERT_FALSE(theirs.empty());
  platform::GreyImage grey;
  grey.width = theirs[0].width;
  grey.height = theirs[0].height;
  grey.grey = theirs[0].grey;
  const auto want = platform::to_bits(grey, platform::Dither::FloydSteinberg);
  const auto threshold = platform::to_bits(grey, platform::Dither::Threshold);
  ASSERT_NE(want, threshold);  // the picture has grey worth dithering
  ASSERT_EQ(ours.width, grey.width);
  EXPECT_EQ(platform::to_bits(ours, platform::Dither::Threshold), want);
}

TEST(ConverterTiffTest, EveryPageOfAThreePageFile) {
  const auto theirs = test::tifftopnm_pages(kDir + "tiffcp_three_pages.tif");
  ASSERT_EQ(theirs.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    ReadOptions options;
    options.page = std::to_string(page);
    EXPECT_EQ(differing(converted("tiffcp_three_pages.tif", options), theirs[static_cast<std::size_t>(page - 1)]), 0);
  }
  // The second page of the older two-page file is its negative, not page 1.
  const auto two = test::tifftopnm_pages(kDir + "im_two_pages.tif");
  ASSERT_EQ(two.size(), 2u);
  ReadOptions second;
  second.page = "2";
  EXPECT_EQ(differing(converted("im_two_pages.tif", second), two[1]), 0);
}

TEST(ConverterTiffTest, APageThatIsNotThereIsRefusedByName) {
  struct Case {
    const char* file;
    const char* page;
    const char* message;
  };
  const Case cases[] = {
      {"tiffcp_three_pages.tif", "4", "tiff: there is no page 4 (the file holds 3 pages)"},
      {"tiffcp_g4_page.tif", "2", "tiff: there is no page 2 (the file holds 1 page)"},
      {"tiffcp_packbits.tif", "2", "tiff: there is no page 2 (the file holds 1 page)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ReadOptions options;
    options.page = c.page;
    std::string error;
    EXPECT_FALSE(read_picture(test::read_fixture(kDir + c.file), c.file, options, error));
    EXPECT_EQ(error, c.message);
  }
}

// The command line: --all-pages writes one file a page and no more, --info
// names pages and compression.
TEST(ConverterTiffTest, AllPagesAndInfoOnTheCommandLine) {
  const fs::path dir = fs::temp_directory_path() / ("veldra-tiffpages-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string input = test::fixture_path(kDir + "tiffcp_three_pages.tif").string();
  std::ostringstream out, err;
  EXPECT_EQ(run({"-q", "--all-pages", "--to", "pbm", input, "-o", (dir / "p.pbm").string()}, out, err), 0) << err.str();
  const auto theirs = test::tifftopnm_pages(kDir + "tiffcp_three_pages.tif");
  ASSERT_EQ(theirs.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    std::ifstream in(dir / ("p-p" + std::to_string(page) + ".pbm"), std::ios::binary);
    const std::vector<std::uint8_t> pbm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto image = platform::decode_host_image(pbm, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(differing(*image, theirs[static_cast<std::size_t>(page - 1)]), 0);
  }
  EXPECT_FALSE(fs::exists(dir / "p-p4.pbm"));
  fs::remove_all(dir);

  struct InfoCase {
    const char* file;
    const char* line;
  };
  const InfoCase infos[] = {
      {"tiffcp_g4_page.tif", ": tiff, 64 x 48, 1 plane, 1 page, Group 4 fax\n"},
      {"tiffcp_three_pages.tif", ": tiff, 61 x 48, 1 plane, 3 pages, none\n"},
      {"tiffcp_lzw_grey.tif", ": tiff, 48 x 32, 1 plane, 1 page, LZW\n"},
      {"tiffset_orient6_bits.tif", ": tiff, 48 x 61, 1 plane, 1 page, none\n"},
      // The own reader's files say it too.
      {"im_two_pages.tif", ": tiff, 61 x 40, 1 plane, 2 pages, PackBits\n"},
  };
  for (const auto& c : infos) {
    SCOPED_TRACE(c.file);
    const std::string path = test::fixture_path(kDir + c.file).string();
    std::ostringstream info, info_err;
    EXPECT_EQ(run({"--info", path}, info, info_err), 0) << info_err.str();
    EXPECT_EQ(info.str(), path + c.line);
  }
}

// Only the files the own reader would get wrong or refuse go to libtiff:
// every file it reads today stays with it.
TEST(ConverterTiffTest, TheHeaderDecidesWhoReads) {
  const char* own[] = {"im_none_lsb.tif",   "im_none_msb.tif",        "im_packbits_strips.tif", "im_two_pages.tif",
                       "im_fax.tif",        "tiffcp_fill2.tif",       "tiffcp_packbits.tif",    "tiffcp_g3.tif",
                       "tiffcp_g3_fill_strips.tif", "pam_minisblack_packbits.tif", "pam_miniswhite_none.tif",
                       "pam_g3_lsb2msb.tif", "fax2tiff_g3.tif",       "pil_ccitt_rle.tif",      "pil_ccitt_rle_runs.tif",
                       "pil_g3_runs.tif",   "tiffset_photometric0.tif", "tiffcp_three_pages.tif"};
  for (const char* file : own) EXPECT_FALSE(platform::tiff_wants_library(bytes_of(file))) << file;
  for (const auto& c : kLibraryCases) {
    SCOPED_TRACE(c.file);
    const auto bytes = bytes_of(c.file);
    EXPECT_TRUE(platform::tiff_wants_library(bytes));
    const auto summary = platform::tiff_summary(bytes);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->compression, c.compression);
    EXPECT_EQ(summary->pages, 1u);
  }
  // Not TIFF at all, or too short to say.
  EXPECT_FALSE(platform::tiff_wants_library(std::vector<std::uint8_t>{'I', 'I', 42, 0}));
  EXPECT_FALSE(platform::tiff_wants_library(test::read_fixture("formats/pcx/pillow_v2.pcx")));
}

// Picture data that end early: written as far as libtiff got (here not
// past the one strip), named incomplete, status 1.
TEST(ConverterTiffTest, DataThatEndEarlyAreWrittenAndNamedIncomplete) {
  const fs::path dir = fs::temp_directory_path() / ("veldra-tiffcut-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto bytes = bytes_of("pil_grey8.tif");  // its directory first, then one strip of 1,536 bytes at 122
  bytes.resize(122 + 768);
  const fs::path input = dir / "cut.tif";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  std::ostringstream out, err;
  EXPECT_EQ(run({"-q", "--to", "pbm", input.string(), "-o", (dir / "cut.pbm").string()}, out, err), 1);
  EXPECT_EQ(err.str(), "veldra-convert: " + input.string() +
                           ": incomplete (the picture data are damaged or end early: Read error on strip 0; got 768 "
                           "bytes, expected 1536); written as far as it goes\n");
  std::ifstream in(dir / "cut.pbm", std::ios::binary);
  const std::vector<std::uint8_t> pbm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  const auto image = platform::decode_host_image(pbm, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 48);
  EXPECT_EQ(image->height, 32);
  fs::remove_all(dir);
}

// The own reader, asked directly, calls a BigTIFF what it is.
TEST(ConverterTiffTest, TheOwnReaderNamesBigTiff) {
  auto reader = formats::make_tiff_reader();
  const auto bytes = bytes_of("tiffcp_bigtiff.tif");
  formats::MemorySource source(bytes);
  formats::FixedAnswers answers;
  const auto decoded = formats::decode_to_bitmap(*reader, 8, source, answers, {});
  ASSERT_TRUE(decoded.result.refused_header());
  EXPECT_EQ(decoded.result.detail, "a BigTIFF file (64-bit offsets)");
}

}  // namespace
}  // namespace veldra::convert
