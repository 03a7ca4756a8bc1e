// The device area and the CAPCard line records.

#include <gtest/gtest.h>

#include "core/page_geometry.h"
#include "core/page_window.h"
#include "print/capcard.h"

namespace veldra::test {
namespace {

using core::PageExtractor;
using core::Range;
using print::DeviceArea;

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
  for (const auto& c : cases) EXPECT_EQ(print::device_area_empty(c.area), c.empty);
}

TEST(Capcard, AreaLimitsByResolution) {
  struct Case {
    std::uint8_t code;
    std::uint32_t w, h;
  };
  const Case cases[] = {{0x00, 79, 877}, {0x10, 159, 1754}, {0x20, 212, 2339}, {0x30, 318, 3508}};
  for (const auto& c : cases) {
    const auto l = print::area_limits(c.code);
    EXPECT_EQ(l.max_width_bytes, c.w);
    EXPECT_EQ(l.max_height_lines, c.h);
    const auto clamped = print::clamp_to_limits({3, 4, 1000, 60000}, c.code);
    EXPECT_EQ(clamped.left_byte, 3u);
    EXPECT_EQ(clamped.top_line, 4u);
    EXPECT_EQ(clamped.width_bytes, c.w);
    EXPECT_EQ(clamped.height_lines, c.h);
  }
}

TEST(Capcard, RecordsOfASmallRange) {
  DeviceArea area{2, 10, 12, 13, 7, 100};
  const auto job = print::plan_capcard_job(area, Range{2, 10, 10, 3}, 0x5000);
  ASSERT_EQ(job.lines.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto& r = job.lines[i].record;
    EXPECT_EQ(job.lines[i].range_row, i);
    EXPECT_EQ(r.column, 7);
    EXPECT_EQ(r.line, 101 + i);  // the first line goes to start line + 1
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.offset, 10 * i);
    EXPECT_EQ(r.segment, 0x5000);
    EXPECT_EQ(r.stride, 10);
  }
  const std::array<std::uint8_t, 14> bytes = {7, 0, 102, 0, 10, 0, 1, 0, 10, 0, 0x00, 0x50, 10, 0};
  EXPECT_EQ(job.lines[1].record.bytes(), bytes);
}

TEST(Capcard, WideAndTallRangesAreClipped) {
  DeviceArea area{0, 0, 400, 4000, 0, 0};
  const auto job = print::plan_capcard_job(area, Range{0, 0, 400, 4000});
  EXPECT_EQ(job.window.width_bytes, 318u);
  EXPECT_EQ(job.window.height_lines, 3508u);
  ASSERT_EQ(job.lines.size(), 3508u);
  EXPECT_EQ(job.lines.back().record.line, 3508);
  EXPECT_EQ(job.lines.back().record.width, 318);
  // Rows come through the I/O buffer in chunks of 50 rows (15,900 bytes):
  // the offset starts again at 0 with each chunk.
  EXPECT_EQ(PageExtractor::rows_per_chunk(318), 50u);
  EXPECT_EQ(job.lines[49].record.offset, 49 * 318);
  EXPECT_EQ(job.lines[50].record.offset, 0);
  EXPECT_EQ(job.lines[51].record.offset, 318);
}

TEST(Capcard, ChunkRows) {
  EXPECT_EQ(PageExtractor::rows_per_chunk(1), 15872u);
  EXPECT_EQ(PageExtractor::rows_per_chunk(16), 992u);
  EXPECT_EQ(PageExtractor::rows_per_chunk(17), 934u);  // 933 rows hold 15,861 bytes: one more
  EXPECT_EQ(PageExtractor::rows_per_chunk(0), 0u);
}

TEST(Capcard, EmptyRangeSendsNoRecords) {
  EXPECT_TRUE(print::plan_capcard_job({}, Range{0, 0, 0, 5}).lines.empty());
  EXPECT_TRUE(print::plan_capcard_job({}, Range{0, 0, 5, 0}).lines.empty());
}

}  // namespace
}  // namespace veldra::test
