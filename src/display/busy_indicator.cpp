/*
 * Animates the hourglass by copying one 40-line frame of a linked-in bitmap table byte-row by
 * byte-row into display memory. It uses the screen descriptor's line offsets and then presents the
 * host window.
 */
#include "display/busy_indicator.h"

#include <cstddef>

extern const unsigned char veldra_data_busy[];
extern const std::size_t veldra_data_busy_size;

namespace veldra::display {

const std::uint8_t* BusyIndicator::frame_bitmap(int frame) {
  // 6 frames x 40 lines x 6 bytes; each frame is 240 bytes.
  static_assert(kFrames * kLines * kBytesPerLine == 1440);
  return veldra_data_busy + static_cast<std::size_t>(frame) * kLines * kBytesPerLine;
}

void BusyIndicator::reset() {
  m_frame = 0;
  draw();
}

void BusyIndicator::step() {
  m_frame = (m_frame + 1) % kFrames;
  draw();
}

void BusyIndicator::draw() {
  // banks is 0 before any mode is entered, and line_offset divides by it.
  if (m_screen.banks == 0 || veldra_data_busy_size < kFrames * kLines * kBytesPerLine) return;
  const std::uint8_t* bitmap = frame_bitmap(m_frame);
  for (int i = 0; i < kLines; ++i) {
    const auto offset = static_cast<std::uint16_t>(m_screen.line_offset(kFirstLine + i) + kByteColumn);
    m_hw.write_run(m_screen.segment, offset, bitmap + i * kBytesPerLine, kBytesPerLine);
  }
  m_host.present();
}

}  // namespace veldra::display
