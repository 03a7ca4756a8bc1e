#pragma once
// A VGA screen over a page, as the program sets it up: the display
// benchmarks and the web page's figures time the same refresh on it.

#include <cstdint>

#include "core/config_record.h"
#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "platform/headless/headless_host.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "ui/sound.h"

namespace veldra::bench {

struct ScreenRig {
  platform::DosMemory memory{640 * 1024};
  platform::EmsDriver ems{4096 / 16};
  platform::VideoHardware video{platform::Adapter::Vga};
  platform::SilentSpeaker speaker;
  core::ConfigRecord config;
  ui::Sound sound{speaker, config};
  display::ScreenDescriptor screen;
  core::PageStore page{ems};
  core::ExpandedMemory expanded{ems, page};
  display::VideoModes modes{video, screen, config};
  display::View view{page, video, screen, sound};

  // `width` in bytes a line; `mode` the BIOS video mode (12h: VGA 640 x 480).
  explicit ScreenRig(std::uint16_t width, std::uint8_t mode = 0x12) {
    for (int i = 0; i < 15; ++i) page.add_conventional_block(memory.allocate(core::PageStore::kBlockBytes));
    page.set_width(width);
    expanded.detect();
    expanded.allocate(expanded.all_free_kb());
    modes.on_mode_set([this] { view.recompute_limits(); });
    modes.enter(mode);
    page.clear();
  }
};

}  // namespace veldra::bench
