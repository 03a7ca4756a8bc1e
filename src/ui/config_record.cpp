/*
 * Resets the settings record to its defaults and reads or writes its macro slots. These are ten
 * fixed 73-byte areas starting at kMacros, each holding text ended by a zero.
 */
#include "ui/config_record.h"

#include <algorithm>
#include <cstring>

namespace veldra::ui {

void ConfigRecord::reset_to_defaults() {
  // Clearing first leaves every field not written below at zero; set_word stores the low byte
  // first.
  m_bytes.fill(0);
  std::memcpy(&m_bytes[0], "VDX", 3);
  m_bytes[3] = 0x00;
  m_bytes[4] = 0x02;
  m_bytes[5] = 0x00;
  std::memcpy(&m_bytes[kHelpFile], "HELP.VX", 7);
  m_bytes[kBandHeight] = 8;
  m_bytes[kNegative] = 1;
  set_word(kCharacterScale, 1);
  m_bytes[kTalkOff] = 1;
  set_word(kPageWidth, 128);
  m_bytes[kPlanes] = 1;
}

std::string ConfigRecord::macro(int slot) const {
  // Slots outside 1 to 10 read as empty, and writes to them are ignored.
  if (slot < 1 || slot > kMacroSlots) return {};
  const std::size_t start = kMacros + static_cast<std::size_t>(slot - 1) * kMacroBytes;
  std::string text;
  // Stops at the first zero or after 72 characters, so the slot's last byte is never part of the
  // text.
  for (std::size_t i = 0; i < kMacroBytes - 1 && m_bytes[start + i] != 0; ++i)
    text.push_back(static_cast<char>(m_bytes[start + i]));
  return text;
}

void ConfigRecord::set_macro(int slot, const std::string& text) {
  if (slot < 1 || slot > kMacroSlots) return;
  const std::size_t start = kMacros + static_cast<std::size_t>(slot - 1) * kMacroBytes;
  // The slot is cleared before the copy, so a shorter text leaves no tail of the old one, and
  // clipping to 72 always keeps a closing zero.
  std::fill_n(&m_bytes[start], kMacroBytes, 0);
  const std::size_t n = std::min(text.size(), kMacroBytes - 1);
  std::memcpy(&m_bytes[start], text.data(), n);
}

}  // namespace veldra::ui
