#pragma once
// What netpbm's tifftopnm makes of a TIFF fixture, every page of it: the
// second opinion the converter's and the program's TIFF reading through
// libtiff is held against. Grey and colour become one bit in the test by
// the converter's own rule: samples scaled to 0..255, colour to Rec. 601
// luma, a pel at or above 128 white.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"

namespace veldra::test {

struct OtherPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;   // three bytes a pel, 0..255
  std::vector<std::uint8_t> grey;  // one byte a pel, 0..255
  bool lit(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] >= 128; }
};

// The images of a (multi-image) raw PNM stream: P4, P5 and P6.
inline std::vector<OtherPicture> parse_pnm_stream(const std::vector<std::uint8_t>& bytes) {
  std::vector<OtherPicture> pictures;
  std::size_t at = 0;
  auto number = [&]() -> long {
    for (;;) {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    long v = 0;
    if (at >= bytes.size() || !std::isdigit(bytes[at])) return -1;
    while (at < bytes.size() && std::isdigit(bytes[at])) v = v * 10 + (bytes[at++] - '0');
    return v;
  };
  while (at + 2 < bytes.size() && bytes[at] == 'P') {
    const char kind = static_cast<char>(bytes[at + 1]);
    at += 2;
    OtherPicture p;
    p.width = static_cast<int>(number());
    p.height = static_cast<int>(number());
    const long maxval = kind == '4' ? 1 : number();
    if (p.width <= 0 || p.height <= 0 || maxval <= 0 || (kind != '4' && kind != '5' && kind != '6')) break;
    ++at;  // the one blank after the header
    const std::size_t pels = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    p.rgb.resize(pels * 3);
    p.grey.resize(pels);
    const std::size_t sample = maxval > 255 ? 2 : 1;
    auto scaled = [&](std::size_t offset) {
      const long v = sample == 2 ? (bytes.at(offset) << 8 | bytes.at(offset + 1)) : bytes.at(offset);
      return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
    };
    const std::size_t stride = static_cast<std::size_t>(p.width + 7) / 8;
    for (std::size_t i = 0; i < pels; ++i) {
      const std::size_t x = i % static_cast<std::size_t>(p.width), y = i / static_cast<std::size_t>(p.width);
      std::uint8_t c[3];
      if (kind == '4') {
        c[0] = c[1] = c[2] = (bytes.at(at + y * stride + x / 8) >> (7 - x % 8)) & 1 ? 0 : 255;
      } else if (kind == '5') {
        c[0] = c[1] = c[2] = scaled(at + i * sample);
      } else {
        for (int k = 0; k < 3; ++k) c[k] = scaled(at + (i * 3 + static_cast<std::size_t>(k)) * sample);
      }
      for (int k = 0; k < 3; ++k) p.rgb[i * 3 + static_cast<std::size_t>(k)] = c[k];
      p.grey[i] = kind == '6' ? static_cast<std::uint8_t>((299u * c[0] + 587u * c[1] + 114u * c[2] + 500u) / 1000u)
                              : c[0];
    }
    at += kind == '4' ? stride * static_cast<std::size_t>(p.height)
                      : pels * sample * (kind == '6' ? 3 : 1);
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// Runs `program FILE ARGUMENTS` (a netpbm tool, or ImageMagick writing PNM
// to its standard output) and parses what it writes. A missing program
// fails the test that asked.
inline std::vector<OtherPicture> other_opinion(const std::string& program, const std::filesystem::path& file,
                                               const std::string& arguments = "") {
  EXPECT_TRUE(std::filesystem::exists(program)) << program << " is missing (Debian's netpbm and imagemagick)";
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("veldra-opinion-" + std::to_string(::getpid()) + ".pnm");
  const std::string command =
      program + " '" + file.string() + "' " + arguments + " > '" + out.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(out);
  auto pictures = parse_pnm_stream(bytes);
  EXPECT_FALSE(pictures.empty()) << command << " gave no picture";
  return pictures;
}

inline std::vector<OtherPicture> netpbm_opinion(const std::string& tool, const std::filesystem::path& file) {
  return other_opinion("/usr/bin/" + tool, file);
}

inline std::vector<OtherPicture> tifftopnm_pages(const std::string& fixture) {
  return netpbm_opinion("tifftopnm", fixture_path(fixture));
}

// ImageMagick, turned as the file's Orientation says. For the quarter turns
// this is the second opinion: tifftopnm (netpbm 11.1) gives them with every
// row sheared, the pels matching no turn of the stored picture; and for
// YCbCr (JPEG), which tifftopnm refuses.
inline std::vector<OtherPicture> imagemagick_upright(const std::string& fixture) {
  return other_opinion("/usr/bin/convert", fixture_path(fixture), "-auto-orient pnm:-");
}

}  // namespace veldra::test
