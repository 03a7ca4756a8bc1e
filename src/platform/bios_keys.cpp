/*
 * Builds the BIOS key words (scan code high, character low) and shift flags that a US keyboard
 * would report, either from a typed character or from a key name with modifiers. Characters go
 * through a table of main-key caps, grey keys through a table of names with their plain and Ctrl
 * values, and F1 to F12 through fixed scan ranges. key_for_name tries function keys first, then
 * named keys, then single characters. It falls back on key_for_char for plain and shifted
 * characters and adds the modifier flags to the result.
 */
#include "platform/bios_keys.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/input.h"

namespace veldra::platform {

namespace {

// Scan codes of the main keys, plain and shifted characters.
struct KeyCap {
  std::uint8_t scan;
  char plain;
  char shifted;
};

constexpr KeyCap kKeyCaps[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

// Searches the table in order, testing plain before shifted within each entry, so space, which is
// both, reports unshifted. A character not in the table gives null.
const KeyCap* find_cap(char c, bool& shifted) {
  for (const KeyCap& cap : kKeyCaps) {
    if (cap.plain == c) {
      shifted = false;
      return &cap;
    }
    if (cap.shifted == c) {
      shifted = true;
      return &cap;
    }
  }
  return nullptr;
}

std::uint16_t make(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>((scan << 8) | ch);
}

// Grey keys: scan code, and the scan codes reported with Ctrl and Alt held
// (0 where the BIOS reports nothing special).
struct NamedKey {
  const char* name;
  std::uint8_t scan;
  std::uint8_t ch;
  std::uint8_t ctrl_scan;
  std::uint8_t ctrl_ch;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", 0x1C, 0x0D, 0x1C, 0x0A}, {"Esc", 0x01, 0x1B, 0x01, 0x1B},
    {"Tab", 0x0F, 0x09, 0x94, 0x00},   {"Backspace", 0x0E, 0x08, 0x0E, 0x7F},
    {"Space", 0x39, 0x20, 0x39, 0x20}, {"Up", 0x48, 0, 0x8D, 0},
    {"Down", 0x50, 0, 0x91, 0},        {"Left", 0x4B, 0, 0x73, 0},
    {"Right", 0x4D, 0, 0x74, 0},       {"Home", 0x47, 0, 0x77, 0},
    {"End", 0x4F, 0, 0x75, 0},         {"PgUp", 0x49, 0, 0x84, 0},
    {"PgDn", 0x51, 0, 0x76, 0},        {"Ins", 0x52, 0, 0x92, 0},
    {"Del", 0x53, 0, 0x93, 0},
};

// The casts keep tolower's argument in range for bytes above 127.
bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Shift always maps to the left Shift flag.
std::uint8_t shift_flags(std::uint8_t modifiers) {
  std::uint8_t flags = 0;
  if (modifiers & kModShift) flags |= kLeftShift;
  if (modifiers & kModCtrl) flags |= kCtrl;
  if (modifiers & kModAlt) flags |= kAlt;
  return flags;
}

}  // namespace

// Enter, Tab, Backspace and Esc get fixed words; for example, 0x1C0D is scan 0x1C with character
// 0x0D. Any other table character keeps its own code as the low byte, so 'A' gives 0x1E41 with
// left Shift.
BiosKey key_for_char(unsigned char c) {
  if (c == '\r') return {0x1C0D, 0};
  if (c == '\t') return {0x0F09, 0};
  if (c == 0x08) return {0x0E08, 0};
  if (c == 0x1B) return {0x011B, 0};
  bool shifted = false;
  if (const KeyCap* cap = find_cap(static_cast<char>(c), shifted))
    return {make(cap->scan, c), shifted ? std::uint8_t{kLeftShift} : std::uint8_t{0}};
  return {make(0, c), 0};  // typed with Alt and the keypad
}

std::optional<BiosKey> key_for_name(std::string_view name, std::uint8_t modifiers) {
  const std::uint8_t flags = shift_flags(modifiers);
  const bool ctrl = modifiers & kModCtrl;
  const bool alt = modifiers & kModAlt;
  const bool shift = modifiers & kModShift;

  // Function keys.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f') && std::isdigit(static_cast<unsigned char>(name[1]))) {
    // F and one or two digits, nothing after them.
    int n = 0;
    // 'F5' gives 5 and 'F10' gives 10. A third digit or any other trailing character makes the
    // name invalid, rather than sending it on to the named keys.
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (i > 2 || !std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 10) {
      // Alt wins over Ctrl, which wins over Shift. F1 to F10 use 0x3B..0x44 plain, 0x54..0x5D with
      // Shift, 0x5E..0x67 with Ctrl and 0x68..0x71 with Alt, so Ctrl F5 gives 0x6200. The
      // character byte is always 0.
      std::uint8_t scan = static_cast<std::uint8_t>(0x3A + n);
      if (alt) scan = static_cast<std::uint8_t>(0x67 + n);
      else if (ctrl) scan = static_cast<std::uint8_t>(0x5D + n);
      else if (shift) scan = static_cast<std::uint8_t>(0x53 + n);
      return BiosKey{make(scan, 0), flags};
    }
    if (n == 11 || n == 12) {
      // F11 and F12 step by 2, 4 or 6 from 0x85 and 0x86 for Shift, Ctrl and Alt, so Alt F12 gives
      // 0x8C00.
      std::uint8_t scan = static_cast<std::uint8_t>(n == 11 ? 0x85 : 0x86);
      if (alt) scan = static_cast<std::uint8_t>(scan + 6);
      else if (ctrl) scan = static_cast<std::uint8_t>(scan + 4);
      else if (shift) scan = static_cast<std::uint8_t>(scan + 2);
      return BiosKey{make(scan, 0), flags};
    }
    // F0, F00 and F13 to F99 mean nothing.
    return std::nullopt;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (!equal_nocase(name, k.name)) continue;
    // Here Ctrl is checked before Alt, the reverse of the function keys. Alt clears the character
    // and moves Enter to scan 0xA6, and Shift changes only Tab, to 0x0F00.
    if (ctrl) return BiosKey{make(k.ctrl_scan, k.ctrl_ch), flags};
    if (alt) return BiosKey{make(k.scan == 0x1C ? 0xA6 : k.scan, 0), flags};
    if (shift && k.scan == 0x0F) return BiosKey{make(0x0F, 0), flags};
    return BiosKey{make(k.scan, k.ch), flags};
  }
  // A name that is neither a function key nor a grey key must be one character long.
  if (name.size() != 1) return std::nullopt;

  const char c = name[0];
  bool shifted = false;
  const KeyCap* cap = find_cap(c, shifted);
  if (alt) {
    // Alt with a top-row digit gives 0x78..0x80 for 1 to 9, and 0x81 to 0x83 for 0, - and =. Any
    // other table character gives its scan code with character 0.
    if (c >= '1' && c <= '9') return BiosKey{make(static_cast<std::uint8_t>(0x77 + (c - '0')), 0), flags};
    if (c == '0') return BiosKey{make(0x81, 0), flags};
    if (c == '-') return BiosKey{make(0x82, 0), flags};
    if (c == '=') return BiosKey{make(0x83, 0), flags};
    if (cap) return BiosKey{make(cap->scan, 0), flags};
    return std::nullopt;
  }
  // Ctrl takes only letters, with the control character as the low byte: 'c' or 'C' gives 0x2E03.
  if (ctrl) {
    if (std::isalpha(static_cast<unsigned char>(c)) && cap)
      return BiosKey{make(cap->scan, static_cast<std::uint8_t>(std::toupper(c) & 0x1F)), flags};
    return std::nullopt;
  }
  // Shift upper-cases a letter, so 'a' gives 0x1E41. For other characters key_for_char keeps the
  // character as named, so Shift with '1' gives 0x0231.
  if (shift && cap && std::isalpha(static_cast<unsigned char>(c)))
    return BiosKey{make(cap->scan, static_cast<std::uint8_t>(cap->shifted)), flags};
  BiosKey key = key_for_char(static_cast<unsigned char>(c));
  // The flags are added to whatever Shift key_for_char already implied for upper-case or shifted
  // characters.
  key.shift |= flags;
  return key;
}

}  // namespace veldra::platform
