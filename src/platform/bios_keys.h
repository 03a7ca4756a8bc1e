#pragma once
// The key values the BIOS keyboard service reports (scan code in the high
// byte, character in the low byte) for a US keyboard, with the shift keys.

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldra::platform {

struct BiosKey {
  std::uint16_t key = 0;
  std::uint8_t shift = 0;  // ShiftFlags held while the key was typed
};

enum Modifiers : std::uint8_t {
  kModShift = 0x01,
  kModCtrl = 0x02,
  kModAlt = 0x04,
};

// A character typed on its own (Shift is implied for upper-case letters and
// shifted punctuation). Characters the keyboard cannot type get scan code 0.
BiosKey key_for_char(unsigned char c);

// A named key ("Enter", "F5", "PgDn", "Left", ...) or a single character,
// with modifiers held. Empty when the name means nothing.
std::optional<BiosKey> key_for_name(std::string_view name, std::uint8_t modifiers);

}  // namespace veldra::platform
