#pragma once
// Running the table's readers and writers over bytes in memory, and reading
// the PBM pictures netpbm made for the raster fixtures.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"

namespace veldra::formats::rasters_test {

// A raw PBM (P4) as netpbm writes it: 1 = black, rows padded to bytes.
inline Bitmap parse_pbm(const std::vector<std::uint8_t>& data) {
  Bitmap b;
  std::size_t i = 2;
  std::uint32_t fields[2] = {0, 0};
  EXPECT_TRUE(data.size() > 2 && data[0] == 'P' && data[1] == '4');
  for (std::uint32_t& field : fields) {
    while (i < data.size() && std::isspace(data[i])) ++i;
    while (i < data.size() && std::isdigit(data[i])) field = field * 10 + (data[i++] - '0');
  }
  ++i;  // the one white-space byte before the rows
  b.width_pels = fields[0];
  b.width_bytes = (fields[0] + 7) / 8;
  b.height = fields[1];
  b.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(i), data.end());
  EXPECT_EQ(b.bytes.size(), std::size_t{b.width_bytes} * b.height);
  return b;
}

inline Bitmap pbm_fixture(const std::string& name) { return parse_pbm(test::read_fixture(name)); }

inline DecodedPicture decode(FormatId id, const std::vector<std::uint8_t>& file, ReadSettings settings = {}) {
  const FormatRow* row = find_format(id);
  EXPECT_NE(row, nullptr);
  auto reader = row->make_reader();
  MemorySource source(file);
  FixedAnswers answers;
  return decode_to_bitmap(*reader, row->header_length, source, answers, settings);
}

inline std::vector<std::uint8_t> encode(FormatId id, const Bitmap& bitmap, const WriteContext& context = {}) {
  const FormatRow* row = find_format(id);
  EXPECT_TRUE(row && row->make_writer);
  auto writer = row->make_writer();
  auto bytes = encode_bitmap(*writer, bitmap, context);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

inline std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> bytes) {
  for (auto& b : bytes) b = static_cast<std::uint8_t>(~b);
  return bytes;
}

// A picture whose bytes follow a simple scramble, with some repeated lines.
inline Bitmap scrambled(std::uint32_t width_bytes, std::uint32_t height, std::uint32_t seed = 1) {
  Bitmap b{width_bytes, 0, height, std::vector<std::uint8_t>(std::size_t{width_bytes} * height)};
  std::uint32_t x = seed;
  for (auto& byte : b.bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

}  // namespace veldra::formats::rasters_test
