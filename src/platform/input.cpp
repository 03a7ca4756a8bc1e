#include "platform/input.h"

namespace veldra::platform {

bool Keyboard::push(std::uint16_t key, std::uint8_t shift_flags) {
  if (m_queue.size() >= kCapacity) return false;
  m_queue.push_back({key, shift_flags});
  return true;
}

std::uint16_t Keyboard::read() {
  if (m_queue.empty()) return 0;
  const Entry entry = m_queue.front();
  m_queue.pop_front();
  // The shift state reads as it was while this key was typed.
  m_shift = entry.shift;
  return entry.key;
}

}  // namespace veldra::platform
