#pragma once
// Test pictures and other fixture files kept under tests/fixtures.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldra::test {

// The build names the folder, so the tests find it from wherever they run.
inline std::filesystem::path fixture_path(const std::string& relative) {
  return std::filesystem::path(VELDRA_FIXTURES) / relative;
}

inline std::vector<std::uint8_t> read_fixture(const std::string& relative) {
  std::ifstream in(fixture_path(relative), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + relative);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace veldra::test
