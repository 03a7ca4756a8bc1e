// veldra-convert as a user runs it: outputs named and written whole, exit
// statuses, batches with bad files among good ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/converter.h"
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

}  // namespace
}  // namespace veldra::convert
