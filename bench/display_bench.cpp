// Speed of the operations that run after nearly every key: the refresh of
// the screen from the page in the common layouts, and clearing the page.

#include <benchmark/benchmark.h>

#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "platform/headless/headless_host.h"
#include "ui/sound.h"
#include "support/screen_rig.h"

namespace {

using namespace veldra;

using Rig = bench::ScreenRig;

void BM_RefreshVga(benchmark::State& state) {
  Rig rig(static_cast<std::uint16_t>(state.range(0)), 0x12);
  for (auto _ : state) rig.view.refresh();
}
BENCHMARK(BM_RefreshVga)->Arg(128)->Arg(1024);

void BM_RefreshVgaInExpandedMemory(benchmark::State& state) {
  Rig rig(128, 0x12);
  rig.view.set_origin(static_cast<std::uint32_t>(rig.page.length() / 2) * 128);
  for (auto _ : state) rig.view.refresh();
}
BENCHMARK(BM_RefreshVgaInExpandedMemory);

void BM_RefreshFourPlanes(benchmark::State& state) {
  Rig rig(1024, 0x12);
  rig.config.set_byte(core::ConfigRecord::kPlanes, 4);
  rig.modes.enter(0x12);
  for (auto _ : state) rig.view.refresh();
}
BENCHMARK(BM_RefreshFourPlanes);

void BM_RefreshReduced(benchmark::State& state) {
  Rig rig(1024, 0x12);
  rig.view.set_reduction(static_cast<int>(state.range(0)));
  for (auto _ : state) rig.view.refresh();
}
BENCHMARK(BM_RefreshReduced)->Arg(2)->Arg(4);

void BM_RefreshFatBits(benchmark::State& state) {
  Rig rig(1024, 0x12);
  rig.view.set_fat_bits(true);
  for (auto _ : state) rig.view.refresh();
}
BENCHMARK(BM_RefreshFatBits);

void BM_RefreshHercules(benchmark::State& state) {
  platform::VideoHardware herc(platform::Adapter::Hercules);
  Rig rig(128, 0x12);
  display::VideoModes modes(herc, rig.screen, rig.config);
  display::View view(rig.page, herc, rig.screen, rig.sound);
  modes.enter(0x43);
  view.recompute_limits();
  for (auto _ : state) view.refresh();
}
BENCHMARK(BM_RefreshHercules);

// The display memory made into pels, as the window and the web page do
// before they show a refreshed screen (tools/web/bench.py times the page's).
void BM_RenderVga(benchmark::State& state) {
  Rig rig(1024, 0x12);
  rig.view.refresh();
  for (auto _ : state) benchmark::DoNotOptimize(rig.video.render());
}
BENCHMARK(BM_RenderVga);

void BM_ClearPage(benchmark::State& state) {
  Rig rig(1024, 0x12);
  for (auto _ : state) rig.page.clear();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rig.page.total_blocks() *
                          core::PageStore::kBlockBytes);
}
BENCHMARK(BM_ClearPage);

}  // namespace
