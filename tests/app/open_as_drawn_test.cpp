// --open reads a picture as the converter does (as drawn): the page dump
// shows the converter's picture, which tests/convert/as_drawn_test.cpp
// holds against a second opinion, at the page's top left, and nothing
// beside or below it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "convert/converter.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

struct Page {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // P4 rows; 1 is black
  bool black(int x, int y) const {
    return (bits[static_cast<std::size_t>(y) * ((width + 7) / 8) + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
};

bool read_page(const fs::path& path, Page& page) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string data = text.str();
  std::istringstream in(data);
  std::string magic;
  in >> magic >> page.width >> page.height;
  if (magic != "P4" || !in) return false;
  in.get();
  const auto start = static_cast<std::size_t>(in.tellg());
  page.bits.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  return page.bits.size() == static_cast<std::size_t>((page.width + 7) / 8) * static_cast<std::size_t>(page.height);
}

TEST(OpenAsDrawnTest, ThePageShowsTheConvertersPicture) {
  const char* const fixtures[] = {
      "formats/gif/magick_offset.gif",      // the whole logical screen
      "formats/pcx/magick_8bit.pcx",        // 8 bits per pel made one bit
      "formats/pcx/magick_24bit.pcx",       // true colour made one bit
      "formats/laserjet/magick_delta.pcl",  // the stated raster width (opened as .prn)
      "formats/iff/anno_first.iff",         // ANNO before BMHD
      "formats/degas/pbmtopi3.pi3",         // high resolution
  };
  const fs::path dir = fs::temp_directory_path() / ("veldra-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    std::string error;
    // A LaserJet file is known by the extension .prn.
    fs::path file = test::fixture_path(fixture);
    if (file.extension() == ".pcl") {
      fs::copy_file(file, dir / "magick.prn", fs::copy_options::overwrite_existing);
      file = dir / "magick.prn";
    }
    const auto picture = convert::read_picture(test::read_fixture(fixture), file.filename().string(), {}, error);
    ASSERT_TRUE(picture) << error;
    const auto& bm = picture->bitmap;
    const int width = static_cast<int>(bm.width_pels ? bm.width_pels : bm.width_bytes * 8);
    const int height = static_cast<int>(bm.height);

    fs::remove(dir / "page.pbm");
    const std::string command = "cd '" + dir.string() + "' && '" + VELDRA_BINARY + "' --headless --ems 0 --open '" +
                                file.string() + "' --dump-page page.pbm > out.txt 2> err.txt < /dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    Page page;
    ASSERT_TRUE(read_page(dir / "page.pbm", page));
    ASSERT_GE(page.width, width + 8);
    ASSERT_GE(page.height, height + 8);
    int wrong = 0;
    for (int y = 0; y < height + 8; ++y)
      for (int x = 0; x < width + 8; ++x) {
        // The page is white (lit) where the picture is and blank beyond it.
        const bool lit = x < width && y < height && bm.pel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        if (page.black(x, y) == lit) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace veldra
