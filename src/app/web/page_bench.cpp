#include "app/web/page_bench.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "imageops/geometry.h"
#include "platform/headless/headless_host.h"
#include "noise_page.h"
#include "screen_rig.h"
#include "ui/sound.h"

namespace veldra::web {

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The display bench's rig: a VGA screen over a page.
using bench::ScreenRig;

// The image bench's largest range: 8192 x 8192 pels of noise.
using BigPage = bench::NoisePage;

std::string line(const char* name, double milliseconds) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %.3f ms\n", name, milliseconds);
  return text;
}

}  // namespace

std::string run_page_bench() {
  std::string out;
  {
    ScreenRig rig(1024);
    constexpr int kRefreshes = 200;
    rig.view.refresh();
    auto start = Clock::now();
    for (int i = 0; i < kRefreshes; ++i) rig.view.refresh();
    out += line("refresh-vga-1024", milliseconds_since(start) / kRefreshes);
    // What the window and the page do with the refreshed memory: the
    // mode's pels as colours.
    start = Clock::now();
    std::size_t pels = 0;
    for (int i = 0; i < kRefreshes; ++i) pels += rig.video.render().rgb.size();
    out += line("render-vga", milliseconds_since(start) / kRefreshes);
    if (pels == 0) out += "(nothing rendered)\n";
  }
  {
    auto big = std::make_unique<BigPage>();
    core::Range range;
    range.width_bytes = BigPage::kWidth;
    range.height_lines = BigPage::kLines;
    core::LineProgress progress;
    constexpr int kRotations = 3;
    const auto start = Clock::now();
    for (int i = 0; i < kRotations; ++i) imageops::rotate_square(big->page, range, progress);
    out += line("rotate-8192x8192", milliseconds_since(start) / kRotations);
  }
  return out;
}

}  // namespace veldra::web
