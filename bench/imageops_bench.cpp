// Speed of every image operation on the largest range a page can have:
// 8192 pels (1024 bytes) wide and 8192 lines high, 8 MB of picture in 256
// blocks of 32 KB, filled with noise so that the filters see every weight.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/page_lines.h"
#include "core/page_store.h"
#include "imageops/filters.h"
#include "imageops/geometry.h"
#include "imageops/line_operations.h"
#include "platform/memory.h"
#include "support/noise_page.h"

namespace {

using namespace veldra;
using imageops::LineOperation;

constexpr std::uint16_t kWidth = bench::NoisePage::kWidth;
constexpr std::uint32_t kLines = bench::NoisePage::kLines;
constexpr std::int64_t kRangeBytes = std::int64_t{kWidth} * kLines;

using BigPage = bench::NoisePage;

core::Range full_range() {
  core::Range r;
  r.width_bytes = kWidth;
  r.height_lines = kLines;
  return r;
}

void report(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kRangeBytes); }

void line_operation(benchmark::State& state, LineOperation operation) {
  auto big = std::make_unique<BigPage>();
  core::LineProgress progress;
  for (auto _ : state) {
    imageops::run_line_operation(big->page, operation, full_range(), imageops::SkewAngle::One, progress);
    benchmark::ClobberMemory();
  }
  report(state);
}

#define VELDRA_LINE_BENCH(name) \
  BENCHMARK_CAPTURE(line_operation, name, LineOperation::name)->Unit(benchmark::kMillisecond)

VELDRA_LINE_BENCH(Delete);
VELDRA_LINE_BENCH(Blank);
VELDRA_LINE_BENCH(Negate);
VELDRA_LINE_BENCH(Mirror);
VELDRA_LINE_BENCH(Flip);
VELDRA_LINE_BENCH(XorLines);
VELDRA_LINE_BENCH(Edge);
VELDRA_LINE_BENCH(Contrast);
VELDRA_LINE_BENCH(Gray);
VELDRA_LINE_BENCH(Smooth);
VELDRA_LINE_BENCH(Wash);

// SMOOTH along 8,192 lines of 1,024 bytes by each of its paths (those this
// processor lacks are skipped).
void smooth_path(benchmark::State& state, imageops::SmoothPath path) {
  const std::size_t padded = core::padded_row_bytes(kWidth);
  std::vector<std::uint8_t> rows((kLines + 2) * padded), out(kWidth);
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  for (auto& b : rows) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    b = static_cast<std::uint8_t>(s >> 24);
  }
  if (!imageops::smooth_row_by(path, rows.data(), rows.data(), rows.data(), 1, out.data())) {
    state.SkipWithError("not on this processor");
    return;
  }
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < kLines; ++y) {
      const std::uint8_t* above = rows.data() + y * padded;
      imageops::smooth_row_by(path, above, above + padded, above + 2 * padded, kWidth, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state);
}
BENCHMARK_CAPTURE(smooth_path, Portable, imageops::SmoothPath::Portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(smooth_path, Avx2, imageops::SmoothPath::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(smooth_path, Avx512, imageops::SmoothPath::Avx512)->Unit(benchmark::kMillisecond);
VELDRA_LINE_BENCH(Unstep);
VELDRA_LINE_BENCH(HalveBoth);
VELDRA_LINE_BENCH(HalveHorizontal);
VELDRA_LINE_BENCH(HalveVertical);
VELDRA_LINE_BENCH(DoubleBoth);
VELDRA_LINE_BENCH(DoubleHorizontal);
VELDRA_LINE_BENCH(DoubleVertical);
VELDRA_LINE_BENCH(TiltLeft);
VELDRA_LINE_BENCH(TiltRight);

void BM_Rotate(benchmark::State& state) {
  auto big = std::make_unique<BigPage>();
  core::LineProgress progress;
  for (auto _ : state) {
    imageops::rotate_square(big->page, full_range(), progress);
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(BM_Rotate)->Unit(benchmark::kMillisecond);

// New size in percent of the old: shrinking, the same size, growing (cut
// off at the page's edges), and growing at a ratio of large numbers
// (1024 to 1525 bytes).
void BM_Scale(benchmark::State& state) {
  auto big = std::make_unique<BigPage>();
  core::LineProgress progress;
  const auto percent = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    imageops::scale_range(big->page, full_range(), kWidth * percent / 100, kLines * percent / 100, progress);
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(BM_Scale)->Arg(67)->Arg(100)->Arg(150)->Arg(149)->Unit(benchmark::kMillisecond);

// The whole range stamped one line lower onto itself: the overlapping case
// that runs from the bottom up.
void stamp(benchmark::State& state, imageops::CopyKind kind) {
  auto big = std::make_unique<BigPage>();
  core::LineProgress progress;
  core::Range to = full_range();
  to.top_line = 1;
  for (auto _ : state) {
    imageops::copy_range(big->page, full_range(), to, kind, progress);
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK_CAPTURE(stamp, Copy, imageops::CopyKind::Copy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stamp, Overlay, imageops::CopyKind::Overlay)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stamp, Inlay, imageops::CopyKind::Inlay)->Unit(benchmark::kMillisecond);

}  // namespace
