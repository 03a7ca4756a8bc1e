/*
 * Sets the record's defaults and decodes its packed fields: baud from the code's top three bits,
 * framing checked against known values, and macros kept in zero-padded 73-byte slots.
 */
#include "core/config_record.h"

#include <algorithm>
#include <cstring>

namespace veldra::core {

void ConfigRecord::reset_to_defaults() {
  // Zeroing first leaves every field not named below at 0.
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

BaudRate ConfigRecord::baud_rate() const {
  // For example, code A3h shifted right five bits gives 5, which is 2400 baud.
  switch (baud_code() >> 5) {
    case 4: return BaudRate::Baud1200;
    case 5: return BaudRate::Baud2400;
    case 6: return BaudRate::Baud4800;
    case 7: return BaudRate::Baud9600;
    default: return BaudRate::NotSet;
  }
}

void ConfigRecord::set_baud_rate(BaudRate rate) {
  // 1200 baud is 100b in the top three bits; each step up doubles the speed.
  const std::uint8_t code =
      rate == BaudRate::NotSet ? 0 : static_cast<std::uint8_t>(0x80 + 0x20 * (static_cast<int>(rate) - 1));
  set_byte(kBaudCode, code);
}

Parity ConfigRecord::parity() const {
  const auto framing = static_cast<Parity>(byte(kFraming));
  switch (framing) {
    case Parity::None8:
    case Parity::Even7:
    // An unknown byte reads as NotSet, but the stored byte is left as it is.
    case Parity::Ignore7: return framing;
    default: return Parity::NotSet;
  }
}

std::string ConfigRecord::macro(int slot) const {
  if (slot < 1 || slot > kMacroSlots) return {};
  const std::size_t start = kMacros + static_cast<std::size_t>(slot - 1) * kMacroBytes;
  std::string text;
  // Stops at a zero or after 72 bytes, so the slot's last byte is never read.
  for (std::size_t i = 0; i < kMacroBytes - 1 && m_bytes[start + i] != 0; ++i)
    text.push_back(static_cast<char>(m_bytes[start + i]));
  return text;
}

void ConfigRecord::set_macro(int slot, const std::string& text) {
  if (slot < 1 || slot > kMacroSlots) return;
  const std::size_t start = kMacros + static_cast<std::size_t>(slot - 1) * kMacroBytes;
  // Clearing the whole slot first means shorter text leaves no tail of the old text; text past 72
  // characters is dropped.
  std::fill_n(&m_bytes[start], kMacroBytes, 0);
  const std::size_t n = std::min(text.size(), kMacroBytes - 1);
  std::memcpy(&m_bytes[start], text.data(), n);
}

}  // namespace veldra::core
