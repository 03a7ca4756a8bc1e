// The device area and the CAPCard line records: the area's limits by
// resolution, and the records CAPCard GO hands the card for the area.

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/settings_rig.h"
#include "app/application.h"
#include "core/device_area.h"
#include "core/page_window.h"
#include "print/capcard.h"

namespace veldra::test {
namespace {

using core::DeviceArea;
using core::PageExtractor;
using test_support::ProgramInside;
using test_support::ScratchDir;

TEST(Capcard, EmptyAreas) {
  struct Case {
    DeviceArea area;
    bool empty;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, true},       // never chosen
      {{5, 0, 5, 900, 0, 0}, true},     // narrower than one byte, many lines
      {{1, 7, 40, 7, 0, 0}, true},      // no lines
      {{40, 90, 1, 7, 0, 0}, false},    // corners in either order
      {{1, 7, 2, 8, 100, 100}, false},  // the start location is not looked at
  };
  for (const auto& c : cases) EXPECT_EQ(core::device_area_empty(c.area), c.empty);
}

TEST(Capcard, AreaLimitsByResolution) {
  struct Case {
    std::uint8_t code;
    std::uint32_t w, h;
  };
  const Case cases[] = {{0x00, 79, 877}, {0x10, 159, 1754}, {0x20, 212, 2339}, {0x30, 318, 3508}};
  for (const auto& c : cases) {
    const auto l = core::area_limits(c.code);
    EXPECT_EQ(l.max_width_bytes, c.w);
    EXPECT_EQ(l.max_height_lines, c.h);
    const auto clamped = print::clamp_to_limits({3, 4, 1000, 60000}, c.code);
    EXPECT_EQ(clamped.left_byte, 3u);
    EXPECT_EQ(clamped.top_line, 4u);
    EXPECT_EQ(clamped.width_bytes, c.w);
    EXPECT_EQ(clamped.height_lines, c.h);
  }
}

TEST(Capcard, ChunkRows) {
  EXPECT_EQ(PageExtractor::rows_per_chunk(1), 15872u);
  EXPECT_EQ(PageExtractor::rows_per_chunk(16), 992u);
  EXPECT_EQ(PageExtractor::rows_per_chunk(17), 934u);  // 933 rows hold 15,861 bytes: one more
  EXPECT_EQ(PageExtractor::rows_per_chunk(0), 0u);
}

// CAPCard GO in the running program: what the card was handed for the
// device area set before the leaf.
class CapcardGo {
 public:
  // The records the card received for `area`; none when GO sent no job.
  const std::vector<platform::CapcardLineRecord>& records_for(const DeviceArea& area, const std::string& after = "") {
    program.at("area", [this, area] {
      program.app->device_area().area() = area;
      // A scan setting left behind does not limit the job: GO prints at 300 DPI.
      program.app->device_area().set_resolution_code(platform::kResolution75);
    });
    EXPECT_EQ(program.run("<Snap area> \"PCG\" " + after), 3);
    return program.machine->capcard.last_job();
  }

  ScratchDir dir;
  ProgramInside program{dir.path()};
};

TEST(CapcardGoRecords, EachRowOfTheClippedAreaGoesBelowTheStartLocationFromItsPlaceInTheChunk) {
  struct Case {
    DeviceArea area;
    std::uint32_t width, height;
    std::uint32_t chunk_rows;  // rows the I/O buffer takes at a time
  };
  const Case cases[] = {
      {{2, 10, 12, 13, 7, 100}, 10, 3, 1588},
      {{12, 13, 2, 10, 7, 100}, 10, 3, 1588},        // corners in the other order
      {{0, 0, 400, 4000, 0, 0}, 318, 3508, 50},      // cut to 318 x 3508; 50 rows are 15,900 bytes
      {{100, 4, 130, 2004, 300, 9}, 30, 2000, 530},  // 530 rows are 15,900 bytes
  };
  for (const Case& c : cases) {
    CapcardGo go;
    const auto& records = go.records_for(c.area);
    ASSERT_EQ(records.size(), c.height) << c.area.left_byte;
    for (std::uint32_t i = 0; i < c.height; ++i) {
      const platform::CapcardLineRecord& r = records[i];
      ASSERT_EQ(r.column, c.area.start_column) << i;
      ASSERT_EQ(r.line, c.area.start_line + i + 1) << i;  // the first row goes to the line below the start
      ASSERT_EQ(r.width, c.width) << i;
      ASSERT_EQ(r.count, 1) << i;
      ASSERT_EQ(r.offset, (i % c.chunk_rows) * c.width) << i;
      ASSERT_EQ(r.segment, 0) << i;  // the card is handed the buffer itself
      ASSERT_EQ(r.stride, c.width) << i;
    }
  }
}

TEST(CapcardGoRecords, AnEmptyAreaSendsNoJob) {
  CapcardGo go;
  EXPECT_TRUE(go.records_for({5, 0, 5, 300, 0, 0}, "<Enter>").empty());
  EXPECT_FALSE(std::filesystem::exists(go.dir.path() / "CAPCARD1.PNG"));
}

}  // namespace
}  // namespace veldra::test
