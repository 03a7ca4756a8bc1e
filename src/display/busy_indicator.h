#pragma once
// The hourglass that long operations step: six frames of 48 x 40 pels drawn
// straight into display memory at screen line 64, pel 208. It is not part of
// the picture; the next refresh removes it.

#include <cstdint>

#include "core/progress.h"
#include "display/screen_descriptor.h"
#include "platform/host.h"
#include "platform/video.h"

namespace veldra::display {

class BusyIndicator : public core::Progress {
 public:
  static constexpr int kFrames = 6;
  static constexpr int kLines = 40;
  static constexpr int kBytesPerLine = 6;
  static constexpr int kFirstLine = 64;
  static constexpr int kByteColumn = 26;

  BusyIndicator(platform::VideoHardware& hardware, const ScreenDescriptor& screen,
                platform::Host& host)
      : m_hw(hardware), m_screen(screen), m_host(host) {}

  void reset() override;
  void step() override;
  int frame() const { return m_frame; }
  static const std::uint8_t* frame_bitmap(int frame);

 private:
  void draw();

  platform::VideoHardware& m_hw;
  const ScreenDescriptor& m_screen;
  platform::Host& m_host;
  int m_frame = 0;
};

}  // namespace veldra::display
