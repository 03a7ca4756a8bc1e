// veldra-convert as a user runs it: outputs named and written whole, exit
// statuses, batches with bad files among good ones.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/fixtures.h"
#include "convert/converter.h"
#include "formats/table/identify.h"
#include "platform/host_images.h"

namespace veldra::convert {
namespace {

namespace fs = std::filesystem;

class ConverterCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("veldra-convert-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  int run_cli(std::vector<std::string> args) {
    m_out.str("");
    m_err.str("");
    return run(args, m_out, m_err);
  }

  fs::path m_dir;
  std::ostringstream m_out, m_err;
};

// A 13 x 5 picture with a diagonal, as a one-bit PNG.
std::vector<std::uint8_t> sample_png() {
  std::vector<std::uint8_t> bits(2 * 5, 0xFF);
  for (int y = 0; y < 5; ++y) bits[y * 2 + (y * 2) / 8] &= static_cast<std::uint8_t>(~(0x80 >> ((y * 2) % 8)));
  return platform::encode_bits_png(bits.data(), 2, 13, 5);
}

TEST_F(ConverterCliTest, PngToPbmAndBackKeepsEveryPel) {
  write("a.png", sample_png());
  ASSERT_EQ(run_cli({path("a.png"), "-o", path("b.pbm")}), 0) << m_err.str();
  ASSERT_EQ(run_cli({path("b.pbm"), "-o", path("c.png")}), 0) << m_err.str();
  std::string error;
  auto a = platform::decode_host_image(read("a.png"), error);
  auto c = platform::decode_host_image(read("c.png"), error);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->grey, c->grey);
  EXPECT_EQ(c->width, 13);
  // No temporary is left beside the outputs.
  int files = 0;
  for (auto& e : fs::directory_iterator(m_dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 3);
}

TEST_F(ConverterCliTest, ExitStatuses) {
  write("a.png", sample_png());
  write("junk.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(run_cli({}), 2);
  EXPECT_EQ(run_cli({path("a.png")}), 2);  // no output
  EXPECT_EQ(run_cli({path("a.png"), "-o", path("x.png"), "--bogus"}), 2);
  EXPECT_EQ(run_cli({path("a.png"), "-o", path("x.zzz")}), 2);
  EXPECT_EQ(run_cli({path("junk.bin"), "-o", path("j.png")}), 1);
  EXPECT_NE(m_err.str().find("junk.bin"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("j.png")));
  EXPECT_EQ(run_cli({path("missing.png"), "-o", path("m.png")}), 1);
}

TEST_F(ConverterCliTest, BatchNamesOutputsAndConvertsTheGoodOnes) {
  fs::create_directories(path("in"));
  write("in/one.png", sample_png());
  write("in/two.pbm", {'P', '1', '\n', '2', ' ', '1', '\n', '1', ' ', '0', '\n'});
  write("in/bad.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  for (const char* jobs : {"1", "2"}) {
    const std::string out = std::string("out") + jobs;
    EXPECT_EQ(run_cli({"-q", "-j", jobs, path("in/one.png"), path("in/bad.png"), path("in/two.pbm"), "-o", path(out),
                       "--to", "pbm"}),
              1);
    EXPECT_TRUE(fs::exists(path(out + "/one.pbm")));
    EXPECT_TRUE(fs::exists(path(out + "/two.pbm")));
    EXPECT_FALSE(fs::exists(path(out + "/bad.pbm")));
    EXPECT_NE(m_err.str().find("bad.png"), std::string::npos);
  }
  EXPECT_EQ(read("out1/one.pbm"), read("out2/one.pbm"));
  EXPECT_EQ(read("out1/two.pbm"), read("out2/two.pbm"));
}

TEST_F(ConverterCliTest, InfoPrintsOneLinePerFile) {
  write("a.png", sample_png());
  ASSERT_EQ(run_cli({"--info", path("a.png")}), 0);
  EXPECT_NE(m_out.str().find("a.png: png, 13 x 5, 1 plane"), std::string::npos) << m_out.str();
}

TEST_F(ConverterCliTest, GreyPngIsThresholdedOrDithered) {
  // A grey PNG made through the palette writer: every pel colour 1 (grey 100).
  std::vector<std::uint8_t> indexes(256, 1);
  write("g.png", platform::encode_palette_png(indexes, 16, 16, {{0, 0, 0}, {100, 100, 100}}));
  ASSERT_EQ(run_cli({path("g.png"), "-o", path("t.pbm")}), 0);
  ASSERT_EQ(run_cli({path("g.png"), "-o", path("d.pbm"), "--dither", "floyd-steinberg"}), 0);
  std::string error;
  auto t = platform::decode_host_image(read("t.pbm"), error);
  auto d = platform::decode_host_image(read("d.pbm"), error);
  ASSERT_TRUE(t && d);
  int t_white = 0, d_white = 0;
  for (auto g : t->grey) t_white += g == 255;
  for (auto g : d->grey) d_white += g == 255;
  EXPECT_EQ(t_white, 0);
  EXPECT_NEAR(d_white, 256 * 100 / 255, 12);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A raw PBM of `width` x `height` whose data stop after `lines` lines.
std::vector<std::uint8_t> pbm_cut_after(int width, int height, int lines) {
  auto bytes = bytes_of("P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n");
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < (width + 7) / 8; ++x) bytes.push_back(y % 2 ? 0xFF : 0x00);
  return bytes;
}

// A GIF that states a 65535 x 65535 screen and image and ends right after
// its LZW code size: a few bytes that promise four billion pels.
std::vector<std::uint8_t> gif_without_body() {
  std::vector<std::uint8_t> b = bytes_of("GIF89a");
  for (std::uint8_t v : {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00}) b.push_back(v);  // screen, 2-colour table
  for (std::uint8_t v : {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}) b.push_back(v);
  for (std::uint8_t v : {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}) b.push_back(v);
  return b;
}

// Every fault of the command line and of a file: its exit status, what the
// message names, and that nothing is left under the output's name.
TEST_F(ConverterCliTest, FaultsGiveTheirStatusAndSayWhy) {
  write("a.png", sample_png());
  write("plain.txt", bytes_of("not a folder"));
  write("huge.pbm", bytes_of("P4\n100000 100000\n\xFF\xFF"));
  write("huge.png", [] {
    // A real PNG header with its size made 100000 x 100000.
    auto png = sample_png();
    for (int i = 0; i < 2; ++i) {
      const std::uint32_t v = 100000;
      for (int k = 0; k < 4; ++k) png[16 + 4 * i + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    }
    return png;
  }());
  write("empty.gif", gif_without_body());
  fs::create_directories(path("folder"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // every one of these is in the message
  };
  const std::string not_a_folder = std::strerror(ENOTDIR);
  const Case cases[] = {
      {{path("folder"), "-o", path("f.png")}, 1, {"folder", "is a folder"}},
      {{"-j", "99999999999", path("a.png"), "-o", path("j.png")}, 2, {"-j takes a number", "99999999999"}},
      {{"-j0", path("a.png"), "-o", path("j.png")}, 2, {"-j takes a number"}},
      {{"-j", "two", path("a.png"), "-o", path("j.png")}, 2, {"-j takes a number"}},
      {{"--page", "99999999999", path("a.png"), "-o", path("p.png")}, 2, {"--page takes"}},
      {{"--page", "0", path("a.png"), "-o", path("p.png")}, 2, {"--page takes"}},
      {{"--planes", "99999999999", path("a.png"), "-o", path("p.png")}, 2, {"--planes takes 1 or 4"}},
      {{"--from", "nonsense", path("a.png"), "-o", path("n.png")}, 2,
       {"no reader for the format 'nonsense'", "png,", "mac,", "pcx,", "tiff"}},
      {{"--to", "nonsense", path("a.png"), "-o", path("n.png")}, 2, {"no writer for the format 'nonsense'", "pbm,"}},
      {{path("a.png"), "-o", path("plain.txt/a.png")}, 1, {"cannot write " + path("plain.txt/a.png") + ": " + not_a_folder}},
      {{path("huge.pbm"), "-o", path("h.png")}, 1, {"huge.pbm", "too large (100000 x 100000)"}},
      {{path("huge.png"), "-o", path("h.png")}, 1, {"huge.png", "too large (100000 x 100000)"}},
      {{path("empty.gif"), "-o", path("e.png")}, 1, {"empty.gif: incomplete (gif: ", "before the first line of the 65535 x 65535 picture); nothing to write"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(run_cli(c.args), c.status) << m_err.str();
    for (const auto& text : c.said) EXPECT_NE(m_err.str().find(text), std::string::npos) << m_err.str();
    for (const char* output : {"f.png", "j.png", "p.png", "n.png", "h.png", "e.png"})
      EXPECT_FALSE(fs::exists(path(output))) << output;
  }
}

// A write that fails for want of room says so, as the system puts it (the
// converter itself, its standard output on a full disk).
TEST_F(ConverterCliTest, AFullDiskIsNamedAsTheReason) {
  if (!fs::exists("/dev/full")) GTEST_FAIL() << "no /dev/full to stand for a full disk";
  write("a.png", sample_png());
  const std::string command = std::string(VELDRA_CONVERT_BINARY) + " '" + path("a.png") + "' -o - --to pbm > /dev/full 2> '" +
                              path("err.txt") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const auto said = read("err.txt");
  const std::string text(said.begin(), said.end());
  EXPECT_NE(text.find("cannot write standard output: " + std::string(std::strerror(ENOSPC))), std::string::npos) << text;
}

// Two inputs that would be written under one name refuse the whole batch
// before anything is converted, naming both and the output.
TEST_F(ConverterCliTest, InputsThatShareAnOutputNameRefuseTheBatch) {
  fs::create_directories(path("a"));
  fs::create_directories(path("b"));
  write("a/pic.png", sample_png());
  write("b/pic.png", sample_png());
  write("pic.pbm", pbm_cut_after(8, 2, 2));
  write("other.png", sample_png());
  struct Case {
    std::vector<std::string> inputs;
    std::string first, second;
  };
  const Case cases[] = {
      {{path("other.png"), path("a/pic.png"), path("b/pic.png")}, path("a/pic.png"), path("b/pic.png")},
      {{path("a/pic.png"), path("other.png"), path("pic.pbm")}, path("a/pic.png"), path("pic.pbm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    for (const char* jobs : {"1", "4"}) {
      std::vector<std::string> args = {"-j", jobs, "--to", "pcx"};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      args.insert(args.end(), {"-o", path("out") + "/"});
      EXPECT_EQ(run_cli(args), 2);
      const std::string said = m_err.str();
      EXPECT_NE(said.find(c.first + " and " + c.second), std::string::npos) << said;
      EXPECT_NE(said.find((fs::path(path("out")) / "pic.pcx").string()), std::string::npos) << said;
      // Not even the input that has a name of its own was converted.
      EXPECT_FALSE(fs::exists(path("out/other.pcx")));
      EXPECT_FALSE(fs::exists(path("out/pic.pcx")));
    }
  }
}

// A PBM or PNG whose data stop part way is written as far as it goes and
// named incomplete (status 1), as every format's is.
TEST_F(ConverterCliTest, TruncatedPbmAndPngAreWrittenAsFarAsTheyGo) {
  // A 400 x 100 PNG of noise (which deflate cannot shrink much), cut
  // inside its image data.
  std::vector<std::uint8_t> bits(50 * 100);
  std::uint32_t seed = 12345;
  for (auto& b : bits) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  auto png = platform::encode_bits_png(bits.data(), 50, 400, 100);
  std::string error;
  ASSERT_TRUE(platform::decode_host_image(png, error));
  const std::vector<std::uint8_t> cut_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() * 2 / 3));
  write("cut.png", cut_png);
  write("cut.pbm", pbm_cut_after(20, 10, 4));
  struct Case {
    std::string input;
    int least_lines, most_lines, width;
  };
  const Case cases[] = {{"cut.pbm", 4, 4, 20}, {"cut.png", 30, 90, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(run_cli({path(c.input), "-o", path(c.input + ".pbm")}), 1);
    EXPECT_NE(m_err.str().find(c.input + ": incomplete"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("written as far as it goes"), std::string::npos) << m_err.str();
    auto written = platform::decode_host_image(read(c.input + ".pbm"), error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(written->width, c.width);
    EXPECT_GE(written->height, c.least_lines);
    EXPECT_LE(written->height, c.most_lines);
    EXPECT_EQ(run_cli({"--identify", path(c.input)}), 0);
    EXPECT_NE(m_out.str().find(", incomplete\n"), std::string::npos) << m_out.str();
  }
  // The lines that arrived are the file's own: the PBM's stripes, the PNG's
  // first rows pel for pel.
  auto pbm = platform::decode_host_image(read("cut.pbm.pbm"), error);
  ASSERT_TRUE(pbm);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(pbm->grey[static_cast<std::size_t>(y) * 20], y % 2 ? 0 : 255) << y;
  auto whole = platform::decode_host_image(png, error);
  auto part = platform::decode_host_image(read("cut.png.pbm"), error);
  ASSERT_TRUE(whole && part);
  EXPECT_TRUE(std::equal(part->grey.begin(), part->grey.end(), whole->grey.begin()));
  // Elsewhere (the scanner's paper) such a file is still refused.
  EXPECT_FALSE(platform::decode_host_image(cut_png, error));
  EXPECT_FALSE(platform::decode_host_image(pbm_cut_after(20, 10, 4), error));
}

// --identify: one line of what was read; --check: the FILE/CHECK verdict.
TEST_F(ConverterCliTest, IdentifyDescribesThePictureAndCheckGivesTheVerdict) {
  write("a.png", sample_png());
  write("s.pbm", pbm_cut_after(13, 2, 2));
  const std::string mac = test::fixture_path("formats/macpaint/bare.mac").string();
  const std::string cut = test::fixture_path("formats/cut/halo.cut").string();
  const std::string short_mac = test::fixture_path("formats/macpaint/truncated.mac").string();
  ASSERT_EQ(run_cli({"--identify", path("a.png"), path("s.pbm"), mac}), 0) << m_err.str();
  EXPECT_EQ(m_out.str(), path("a.png") + ": png 13 x 5, 1 page, 1 plane, Deflate, complete\n" + path("s.pbm") +
                             ": pbm 13 x 2, 1 page, 1 plane, none, complete\n" + mac +
                             ": mac 576 x 720, 1 page, 1 plane, PackBits, complete\n");
  // A reader that says how it stores the picture, and a file that ends early.
  ASSERT_EQ(run_cli({"--identify", cut, short_mac}), 0) << m_err.str();
  EXPECT_NE(m_out.str().find(cut + ": cut "), std::string::npos) << m_out.str();
  EXPECT_NE(m_out.str().find(", 1 page, 1 plane, RLE, complete\n" + short_mac + ": mac 576 x 720, 1 page, 1 plane, PackBits, incomplete\n"),
            std::string::npos)
      << m_out.str();
  const auto head = read("a.png");
  ASSERT_EQ(run_cli({"--check", path("a.png")}), 0);
  EXPECT_EQ(m_out.str(), path("a.png") + ":" + formats::check_verdict(std::span(head).first(std::min<std::size_t>(head.size(), formats::kCheckLength))) + "\n");
}

// The help names every input and output format and the largest picture.
TEST_F(ConverterCliTest, HelpListsTheFormatNamesAndTheLargestPicture) {
  ASSERT_EQ(run_cli({"--help"}), 0);
  const std::string help = m_out.str();
  for (const auto& name : input_format_names()) EXPECT_NE(help.find(" " + name), std::string::npos) << name;
  for (const auto& format : output_formats()) EXPECT_NE(help.find(" " + format.name), std::string::npos) << format.name;
  EXPECT_NE(help.find("2^29 bytes"), std::string::npos);
  EXPECT_NE(help.find("--check"), std::string::npos);
  EXPECT_NE(help.find("\"1 page\""), std::string::npos);
}

}  // namespace
}  // namespace veldra::convert
