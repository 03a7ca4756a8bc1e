#pragma once
// The table of the malformed fixtures (tests/fixtures/malformed/expected.tsv,
// written by tools/fixtures/malformed.py): each file, the format row it is
// read with, the outcome it must have and the picture bytes where known.

#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"

namespace veldra::test {

struct MalformedFixture {
  std::string path;     // under tests/fixtures/malformed
  std::string row;      // the format table's converter name
  std::string expect;   // refused, ended, complete, empty
  std::string picture;  // hex, "none", "xx*n", "@file", or "-" (not known)
  std::string note;
};

// Test names and failure messages show the fixture's path.
inline void PrintTo(const MalformedFixture& f, std::ostream* os) { *os << f.path; }

inline std::vector<MalformedFixture> malformed_fixtures() {
  std::ifstream in(fixture_path("malformed/expected.tsv"));
  if (!in) throw std::runtime_error("missing fixture malformed/expected.tsv");
  std::vector<MalformedFixture> list;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream cut(line);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (cells.size() != 5) throw std::runtime_error("bad line in expected.tsv: " + line);
    list.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
  }
  return list;
}

// A test name from the fixture's path.
inline std::string malformed_name(const MalformedFixture& f) {
  std::string name = f.path;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The picture bytes a fixture must deliver, when its table entry gives them.
inline std::optional<std::vector<std::uint8_t>> malformed_picture(const MalformedFixture& f) {
  const std::string& p = f.picture;
  if (p == "-") return std::nullopt;
  if (p == "none") return std::vector<std::uint8_t>{};
  if (p[0] == '@') {
    const std::string folder = f.path.substr(0, f.path.rfind('/') + 1);
    return read_fixture("malformed/" + folder + p.substr(1));
  }
  if (const auto star = p.find('*'); star != std::string::npos)
    return std::vector<std::uint8_t>(std::stoul(p.substr(star + 1)),
                                     static_cast<std::uint8_t>(std::stoul(p.substr(0, star), nullptr, 16)));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < p.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(p.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace veldra::test
