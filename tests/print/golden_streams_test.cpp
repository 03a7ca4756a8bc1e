// Whole printer streams kept byte for byte: for each model, one small range
// (11 rows, not a multiple of any band height; 3 bytes wide) at two
// densities, positive and negative, one and two passes. The page ends 5
// rows below the range, so the 24-row models also print rows the page does
// not have.
//
// VELDRA_REFRESH_GOLDEN=1 rewrites the files under tests/fixtures/print/golden
// from the current drivers (see tests/fixtures/print/README.md).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/print_engine.h"
#include "print_rig.h"
#include "../support/fixtures.h"

namespace veldra::test {
namespace {

using print::PrinterModel;

bool refreshing() {
  const char* v = std::getenv("VELDRA_REFRESH_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

TestPage golden_page() {
  // 5 bytes wide, 16 lines; the range is bytes 1..3 of lines 0..10.
  TestPage page(5, 16);
  std::uint32_t s = 0x1234567u;
  for (auto& b : page.bytes) {
    s = s * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(s >> 16);
  }
  return page;
}

std::string golden_name(PrinterModel m, int density, bool negative, bool two) {
  return std::string("print/golden/") + model_id(m) + "_d" + std::to_string(density + 1) + (negative ? "_neg" : "_pos") +
         (two ? "_2pass" : "_1pass") + ".bin";
}

TEST(PrintGolden, StreamsMatchTheKeptFiles) {
  const TestPage page = golden_page();
  int checked = 0;
  for (PrinterModel m : all_models()) {
    for (int density : {1, 4}) {
      for (bool negative : {false, true}) {
        for (bool two : {false, true}) {
          RangeRows rows(page, 1, 0);
          print::MemoryOutput out;
          ASSERT_EQ(print::print_range(settings_for(m, density, negative, two), rows, 3, 11, out),
                    print::PrintStatus::Done);
          const std::string name = golden_name(m, density, negative, two);
          if (refreshing()) {
            const auto path = fixture_path(name);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(out.bytes().data()), static_cast<std::streamsize>(out.bytes().size()));
            ASSERT_TRUE(f.good()) << "cannot write " << path;
          }
          EXPECT_EQ(out.bytes(), read_fixture(name)) << name;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 96);
}

TEST(PrintGolden, KeptStreamsReadBackToTheRange) {
  // The kept files themselves, read by the printer-language decoders.
  const TestPage page = golden_page();
  for (PrinterModel m : all_models()) {
    const auto d = decode_stream(m, read_fixture(golden_name(m, 1, false, false)), 3);
    ASSERT_FALSE(d.passes.empty()) << model_id(m);
    const auto& first = d.passes.front();
    for (int x = 0; x < 24; ++x) EXPECT_EQ(first.at(0, x), page.pel(8 + x, 0)) << model_id(m) << " x " << x;
  }
}

}  // namespace
}  // namespace veldra::test
