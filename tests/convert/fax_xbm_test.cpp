// Raw Group 3 fax files and X bitmaps, written by other programs, through the
// converter: the PBM it writes against netpbm's reader of the same file
// (g3topbm, xbmtopbm), recognition without a file name, and what it says of
// files it cannot read whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../formats/picture_files.h"
#include "../support/fixtures.h"
#include "convert/converter.h"
#include "formats/families/raw_g3.h"
#include "formats/table/signatures.h"
#include "formats/families/xbm.h"
#include "platform/host_images.h"

namespace veldra::convert {
namespace {

namespace fs = std::filesystem;

// netpbm's reading of a fixture, as grey levels; fails the test when the
// program is missing or refuses the file.
platform::GreyImage netpbm_reading(const std::string& tool, const std::string& fixture) {
  const std::string program = tool.substr(0, tool.find(' '));
  EXPECT_TRUE(test::have_program(("/usr/bin/" + program).c_str())) << program << " (netpbm) is not installed";
  const auto pbm = test::run_other_program(tool, test::read_fixture(fixture), ".in");
  std::string error;
  const auto image = platform::decode_host_image(pbm, error);
  EXPECT_TRUE(image) << tool << " gave no picture of " << fixture;
  return image.value_or(platform::GreyImage{});
}

platform::GreyImage converter_pbm(const Picture& picture) {
  std::string error;
  WriteOptions w;
  w.to = "pbm";
  const auto pbm = write_picture(picture, w, error);
  EXPECT_TRUE(pbm) << error;
  const auto image = platform::decode_host_image(pbm.value_or(std::vector<std::uint8_t>{}), error);
  EXPECT_TRUE(image) << error;
  return image.value_or(platform::GreyImage{});
}

std::string recognised(const std::vector<std::uint8_t>& bytes) {
  const auto head = std::span(bytes).first(std::min(bytes.size(), formats::kSignatureBytes));
  const auto found = formats::recognise(head);
  if (!found) return "-";
  return std::string(formats::find_format(found->id)->name) +
         (found->certainty == formats::Certainty::Weak ? "?" : "");
}

TEST(FaxAndXbm, TheConverterReadsWhatNetpbmReadsPelForPel) {
  struct Case {
    const char* fixture;
    const char* tool;
    const char* format;       // recognised from the bytes alone
    std::uint32_t width;
    const char* compression;
  };
  const Case cases[] = {
      {"formats/fax/a4.g3", "g3topbm", "g3?", 1728, "Group 3 fax"},
      {"formats/fax/padded.g3", "g3topbm", "g3?", 1728, "Group 3 fax"},
      {"formats/fax/b4.g3", "g3topbm", "g3?", 2048, "Group 3 fax"},
      {"formats/fax/magick.g3", "g3topbm", "g3?", 1728, "Group 3 fax"},
      {"formats/fax/reversed.g3", "g3topbm -reversebits", "g3?", 1728, "Group 3 fax, least significant bit first"},
      // Not a page width: recognised only by its name, read at its own width.
      {"formats/fax/narrow.g3", "g3topbm", "-", 64, "Group 3 fax"},
      {"formats/xbm/netpbm_x11.xbm", "xbmtopbm", "xbm", 61, "none (text)"},
      {"formats/xbm/netpbm_x10.xbm", "xbmtopbm", "xbm", 61, "none (X10 text)"},
      {"formats/xbm/netpbm_stripes.xbm", "xbmtopbm", "xbm", 64, "none (text)"},
      {"formats/xbm/magick.xbm", "xbmtopbm", "xbm", 61, "none (text)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto bytes = test::read_fixture(c.fixture);
    EXPECT_EQ(recognised(bytes), c.format);
    std::string error;
    const auto picture = read_picture(bytes, fs::path(c.fixture).filename().string(), {}, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_TRUE(picture->complete) << picture->problem;
    EXPECT_EQ(picture->format, std::string(c.format).substr(0, 3) == "xbm" ? "xbm" : "g3");
    EXPECT_EQ(picture->info.compression, c.compression);
    EXPECT_EQ(picture->info.pages, 1u);
    const platform::GreyImage theirs = netpbm_reading(c.tool, c.fixture);
    const platform::GreyImage ours = converter_pbm(*picture);
    EXPECT_EQ(ours.width, static_cast<int>(c.width));
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_GT(ours.height, 0);
    EXPECT_EQ(ours.grey, theirs.grey);
  }
}

TEST(FaxAndXbm, NamedFormatsAndExtensionsPickTheRows) {
  const auto a4 = test::read_fixture("formats/fax/narrow.g3");
  std::string error;
  for (const auto& [name, from] : {std::pair{"page.g3", ""}, std::pair{"PAGE.FAX", ""}, std::pair{"noname", "g3"},
                                   std::pair{"noname", "fax"}}) {
    SCOPED_TRACE(std::string(name) + " " + from);
    const auto choice = choose_input(a4, name, from, error);
    ASSERT_TRUE(choice) << error;
    EXPECT_EQ(choice->id, formats::FormatId::RawG3);
  }
  // No name and no page width: nothing says it is fax.
  EXPECT_FALSE(choose_input(a4, "noname", "", error));
}

TEST(FaxAndXbm, NoOtherFixtureIsTakenForFaxOrXbm) {
  // The new tests run after every other one: each file written by another
  // program or made for the other formats keeps its format.
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::fixture_path("formats"))) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".g3" || ext == ".xbm") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string got = recognised(test::read_fixture(fs::relative(entry.path(), test::fixture_path("")).string()));
    EXPECT_NE(got.substr(0, 2), "g3");
    EXPECT_NE(got, "xbm");
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(FaxAndXbm, RandomBytesAreNotTakenForFax) {
  std::mt19937 rng(20);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<std::uint8_t> bytes(512);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Half of them start with an end-of-line code, as fax data does.
    if (trial % 2) {
      bytes[0] = 0x00;
      bytes[1] = 0x1F & bytes[1];
      bytes[1] |= 0x10;
    }
    ASSERT_EQ(formats::sniff_raw_g3(bytes), formats::Certainty::None) << "trial " << trial;
  }
}

// Bits of a hand-made stream, first bit topmost.
std::vector<std::uint8_t> bits_of(const std::string& bits) {
  std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return out;
}

TEST(FaxAndXbm, TheFirstLineMustHoldAPageWidthBehindAnEndOfLine) {
  const std::string eol = "000000000001";
  const std::string white_1728 = "010011011" "00110101";  // makeup 1728, then 0
  const std::string white_2048 = "000000010011" "00110101";
  const std::string white_1600_black_128 = "010011010" "00110101" "000011001000" "0000110111";  // 1600 + 0, 128 + 0
  struct Case {
    std::string bits;
    formats::Certainty want;
  };
  const Case cases[] = {
      {eol + white_1728 + eol, formats::Certainty::Weak},
      {eol + white_2048 + eol, formats::Certainty::Weak},
      {eol + white_1600_black_128 + eol, formats::Certainty::Weak},
      {eol + "1" + white_1728 + eol, formats::Certainty::Weak},  // two-dimensional: a tag bit behind the code
      {white_1728 + eol, formats::Certainty::None},               // no end-of-line code first
      {eol + white_1728, formats::Certainty::None},               // the line does not end
      {eol + "010011010" "00110101" + eol, formats::Certainty::None},  // 1600 pels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(formats::sniff_raw_g3(bits_of(c.bits)), c.want);
  }
}

TEST(FaxAndXbm, ACutFaxFileIsAnIncompletePictureAsFarAsItGoes) {
  const auto whole = test::read_fixture("formats/fax/a4.g3");
  const platform::GreyImage theirs = netpbm_reading("g3topbm", "formats/fax/a4.g3");
  ASSERT_EQ(theirs.height, 16);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  std::string error;
  const auto picture = read_picture(cut, "cut.g3", {}, error);
  ASSERT_TRUE(picture) << error;
  EXPECT_FALSE(picture->complete);
  EXPECT_NE(picture->problem.find("ends inside line"), std::string::npos) << picture->problem;
  const platform::GreyImage ours = converter_pbm(*picture);
  ASSERT_GT(ours.height, 1);
  ASSERT_LT(ours.height, 16);
  // Every line but the one cut short is the line netpbm reads.
  const std::size_t whole_lines = static_cast<std::size_t>(ours.height - 1) * static_cast<std::size_t>(ours.width);
  EXPECT_TRUE(std::equal(ours.grey.begin(), ours.grey.begin() + static_cast<std::ptrdiff_t>(whole_lines),
                         theirs.grey.begin()));
}

TEST(FaxAndXbm, RefusalsAndShortFilesSayWhy) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* name;
    const char* from;
    const char* refusal;     // empty: read, incomplete
    const char* incomplete;
  };
  auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const Case cases[] = {
      {"two-dimensional fax", test::read_fixture("formats/fax/two_dimensional.g3"), "noname", "",
       "two-dimensional Group 3 fax (Modified READ) is not read", ""},
      // Codes of all 1 bits decode, but no line ends.
      {"no fax at all", std::vector<std::uint8_t>(300, 0xFF), "junk.g3", "",
       "the data does not start with a line of Group 3 fax codes", ""},
      {"named as fax", std::vector<std::uint8_t>(300, 0x5A), "junk", "g3",
       "the data does not start with a line of Group 3 fax codes", ""},
      // An end-of-page code and nothing before it.
      {"only the return to control", std::vector<std::uint8_t>{0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01},
       "empty.g3", "", "the data does not start with a line of Group 3 fax codes", ""},
      {"XBM without a height", text("#define a_width 8\nstatic char a_bits[] = {0x01};\n"), "a.xbm", "",
       "an X bitmap without its _width and _height", ""},
      {"XBM too large", text("#define a_width 100000\n#define a_height 100000\nstatic char a_bits[] = {};\n"), "a", "",
       "too large (100000 x 100000)", ""},
      {"XBM without its array", text("#define a_width 8\n#define a_height 1\n"), "a", "",
       "an X bitmap without its _bits array", ""},
      {"XBM cut short", text("#define a_width 16\n#define a_height 3\nstatic char a_bits[] = {0x01, 0x80, 0xff"), "a",
       "", "", "the bits end in line 2 of 3"},
      {"XBM with a word among the bits", text("#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {1, x};"),
       "a", "", "", "line 2 of the bits holds something that is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ReadOptions options;
    options.from = c.from;
    const auto picture = read_picture(c.bytes, c.name, options, error);
    if (*c.refusal) {
      EXPECT_FALSE(picture);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(picture) << error;
    EXPECT_FALSE(picture->complete);
    EXPECT_EQ(picture->problem, c.incomplete);
  }
}

TEST(FaxAndXbm, XbmBitsAreLeastSignificantFirstAndSetBitsBlack) {
  // Line 0: pel 0 and pel 9 black; line 1: pels 1 to 9 black, in bytes and
  // in X10's sixteen-pel values. A name holding "short" is no X10 array.
  const std::vector<std::string> files = {
      "#define tiny_width 10\n#define tiny_height 2\n#define tiny_x_hot 1\n"
      "static unsigned char tiny_bits[] = {\n  0x01, 0x02, 0xfe, 0x03 };\n",
      "#define tiny_width 10\n#define tiny_height 2\nstatic short tiny_bits[] = {\n 0x0201,0x03fe};\n",
      "#define shorty_width 10\n#define shorty_height 2\nstatic char shorty_bits[] = {1, 2, 254, 3};\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string error;
    const auto picture = read_picture(std::vector<std::uint8_t>(file.begin(), file.end()), "tiny.xbm", {}, error);
    ASSERT_TRUE(picture) << error;
    ASSERT_TRUE(picture->complete) << picture->problem;
    ASSERT_EQ(picture->bitmap.width_pels, 10u);
    ASSERT_EQ(picture->bitmap.height, 2u);
    // Lit is white; the bits past the width are clear.
    EXPECT_EQ(picture->bitmap.line(0)[0], 0x7F);
    EXPECT_EQ(picture->bitmap.line(0)[1], 0x80);
    EXPECT_EQ(picture->bitmap.line(1)[0], 0x80);
    EXPECT_EQ(picture->bitmap.line(1)[1], 0x00);
  }
}

}  // namespace
}  // namespace veldra::convert
