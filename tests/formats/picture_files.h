#pragma once
// Helpers for the format tests: netpbm pictures as the other programs'
// statement of what a fixture shows, and running a table row over bytes.

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/frame.h"
#include "formats/table/format_table.h"

namespace veldra::test {

struct Pnm {
  std::uint32_t width = 0, height = 0;
  bool colour = false;             // P6 (else P4)
  std::vector<std::uint8_t> data;  // P4: packed rows; P6: r, g, b per pel
  bool black(std::uint32_t x, std::uint32_t y) const {
    return (data[y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
  formats::Rgb rgb(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &data[3 * (std::size_t{y} * width + x)];
    return {p[0], p[1], p[2]};
  }
};

inline Pnm parse_pnm(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  auto field = [&]() {
    while (at < bytes.size() && std::isspace(bytes[at])) ++at;
    std::string f;
    while (at < bytes.size() && !std::isspace(bytes[at])) f += static_cast<char>(bytes[at++]);
    return f;
  };
  Pnm p;
  std::string magic = field();
  p.colour = magic == "P6";
  if (magic != "P4" && magic != "P6") throw std::runtime_error("not a raw PBM or PPM");
  p.width = static_cast<std::uint32_t>(std::stoul(field()));
  p.height = static_cast<std::uint32_t>(std::stoul(field()));
  if (p.colour) field();  // maxval
  ++at;
  p.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return p;
}

// Pels of `page` at (left, top) on that differ from the PBM, where a lit
// page pel is white in the PBM (0) unless `lit_is_black`.
inline std::size_t differing_pels(const formats::Bitmap& page, std::uint32_t left, std::uint32_t top, const Pnm& pbm,
                                  bool lit_is_black = false) {
  std::size_t wrong = 0;
  for (std::uint32_t y = 0; y < pbm.height; ++y) {
    for (std::uint32_t x = 0; x < pbm.width; ++x) {
      bool lit = top + y < page.height && (left + x) / 8 < page.width_bytes && page.pel(left + x, top + y);
      if (lit != (pbm.black(x, y) == lit_is_black)) ++wrong;
    }
  }
  return wrong;
}

// A row of the table run over a whole file in memory.
inline formats::DecodedPicture decode_as(formats::FormatId id, const std::vector<std::uint8_t>& file,
                                         formats::Questions& questions, const formats::ReadSettings& settings = {}) {
  const formats::FormatRow* row = formats::find_format(id);
  if (!row || !row->make_reader) throw std::runtime_error("no reader in the table");
  auto reader = row->make_reader();
  formats::MemorySource source(file);
  return formats::decode_to_bitmap(*reader, row->header_length, source, questions, settings);
}

inline formats::DecodedPicture decode_as(formats::FormatId id, const std::vector<std::uint8_t>& file) {
  formats::FixedAnswers answers;
  return decode_as(id, file, answers);
}

// Runs a command of another program over a file of bytes and returns what it
// wrote to its standard output; empty when the program is missing or fails.
inline std::vector<std::uint8_t> run_other_program(const std::string& command, const std::vector<std::uint8_t>& input,
                                                   const std::string& suffix) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("veldra_formats_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path in = dir / ("in" + suffix), out = dir / "out";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  std::string full = command + " '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
  std::vector<std::uint8_t> result;
  if (std::system(full.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    result.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  fs::remove_all(dir);
  return result;
}

inline bool have_program(const char* path) { return std::filesystem::exists(path); }

// A test picture: a frame, a diagonal and a few irregular bytes.
inline formats::Bitmap test_bitmap(std::uint32_t width_pels, std::uint32_t height) {
  formats::Bitmap b;
  b.width_bytes = (width_pels + 7) / 8;
  b.width_pels = width_pels;
  b.height = height;
  b.bytes.assign(std::size_t{b.width_bytes} * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width_pels; ++x) {
      bool on = x == 0 || y == 0 || x + 1 == width_pels || y + 1 == height || x == y || ((x * 7 + y * 3) % 11 < 3);
      if (on) b.line(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

}  // namespace veldra::test
