/*
 * Turns a back end's report of a US keyboard key into BIOS key words for the keyboard buffer, plus
 * a Ctrl-Break flag and whether the back end should keep the key to itself. key_down sorts by the
 * key's kind: grey and function keys go by name through key_for_name, keypad keys follow NumLock,
 * Shift and Ctrl, and main keys get Shift, Caps Lock, Ctrl and Alt applied. While Alt is held,
 * keypad digits build a character code in the translator's state, and key_up on Alt types it.
 */
#include "platform/key_translation.h"

#include <cctype>

#include "platform/input.h"

namespace veldra::platform {

namespace {

// The scan code goes in the high byte and the character in the low byte: scan 0x1E with 'a' (0x61)
// gives 0x1E61.
std::uint16_t make_key(std::uint8_t scan, std::uint8_t ch) { return static_cast<std::uint16_t>((scan << 8) | ch); }

// Either Shift key counts as Shift, so flags 0x01 and 0x02 both give kModShift.
std::uint8_t modifier_bits(std::uint8_t flags) {
  std::uint8_t bits = 0;
  if (flags & (kLeftShift | kRightShift)) bits |= kModShift;
  if (flags & kCtrl) bits |= kModCtrl;
  if (flags & kAlt) bits |= kModAlt;
  return bits;
}

// The keypad's operator keys have scan codes of their own, which the
// program's held-key handling and key classes look at.
std::uint8_t keypad_operator_scan(char c) {
  switch (c) {
    case '/': return 0x35;
    case '*': return 0x37;
    case '-': return 0x4A;
    case '+': return 0x4E;
    default: return 0;
  }
}

}  // namespace

// A linear search: '5' is found at index 4, and a character the table lacks gives -1.
int keypad_index(char digit) {
  for (int i = 0; i < static_cast<int>(std::size(kKeypadKeys)); ++i)
    if (kKeypadKeys[i].digit == digit) return i;
  return -1;
}

char us_shifted(char c) {
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  // The position in kPlain picks the same position in kShifted: '2' sits at 1 and gives '@';
  // letters, space and anything else not listed come back unchanged.
  const std::size_t at = kPlain.find(c);
  return at == std::string_view::npos ? c : kShifted[at];
}

// Each value is the scan code in the high byte and the control character in the low: Ctrl-2 gives
// 0x0300, scan 3 with character 0.
std::uint16_t ctrl_punctuation(char c) {
  switch (c) {
    case '2': return 0x0300;
    case '6': return 0x071E;
    case '-': return 0x0C1F;
    case '[': return 0x1A1B;
    case ']': return 0x1B1D;
    case '\\': return 0x2B1C;
    default: return 0;
  }
}

KeyOutcome PcKeyTranslator::key_up(const PcKey& key, std::uint8_t shift_flags) {
  KeyOutcome out;
  // Only letting go of Alt after at least one keypad digit types anything; every other key-up
  // gives an empty outcome.
  if (key.kind != PcKey::Kind::Alt || !m_alt_code_typed) return out;
  // Only the low byte is typed: digits 3, 2, 1 make 321, typed as 321 & 0xFF = 65; a code of 0
  // types nothing.
  const int code = m_alt_code & 0xFF;
  m_alt_code = 0;
  m_alt_code_typed = false;
  if (code != 0) out.keys.push_back({make_key(0, static_cast<std::uint8_t>(code)), shift_flags});
  return out;
}

KeyOutcome PcKeyTranslator::key_down(const PcKey& key, std::uint8_t flags, LockState locks, bool repeat) {
  KeyOutcome out;
  const std::uint8_t mods = modifier_bits(flags);
  const bool shift = mods & kModShift;
  const bool ctrl = mods & kModCtrl;
  const bool alt = mods & kModAlt;
  const auto push = [&](std::uint16_t k) { out.keys.push_back({k, flags}); };
  const auto push_named = [&](std::string_view name, std::uint8_t with) {
    if (const auto bios = key_for_name(name, with)) push(bios->key);
  };

  switch (key.kind) {
    case PcKey::Kind::None: return out;
    case PcKey::Kind::Alt:
      // A held Alt's repeats keep the digits typed so far; only a fresh press starts a new code.
      if (!repeat) forget_alt_code();
      out.taken = true;  // the browser's menu bar would take the focus
      return out;
    case PcKey::Kind::Pause:
      out.taken = true;
      out.ctrl_break = ctrl;
      return out;
    case PcKey::Kind::Named:
      out.taken = true;
      // Ctrl-F12 is Ctrl-Break for keyboards without a Pause key.
      if (ctrl && std::string_view(key.name) == "F12") {
        out.ctrl_break = true;
        return out;
      }
      push_named(key.name, mods);
      return out;
    case PcKey::Kind::Keypad: {
      out.taken = true;
      if (key.keypad < 0 || key.keypad >= static_cast<int>(std::size(kKeypadKeys))) return out;
      const KeypadKey& pad = kKeypadKeys[key.keypad];
      if (alt) {
        if (pad.digit != '.') {
          // The % 1000 keeps the last three digits: 1, 2, 3, 4 leave 234. The '.' key adds
          // nothing.
          m_alt_code = (m_alt_code * 10 + (pad.digit - '0')) % 1000;
          m_alt_code_typed = true;
        }
        return out;
      }
      if (ctrl) {
        if (pad.cursor) push_named(pad.cursor, kModCtrl);
        return out;
      }
      // Shift turns NumLock around for the keypad.
      if (locks.num != shift) {
        push(make_key(pad.scan, static_cast<std::uint8_t>(pad.digit)));
      } else if (pad.cursor) {
        push_named(pad.cursor, 0);
      }
      return out;
    }
    case PcKey::Kind::KeypadOperator:
      out.taken = true;
      if (ctrl || alt) {
        push_named(std::string_view(&key.ch, 1), mods);
      } else {
        // A plain keypad operator keeps its own scan code with its character: '+' gives 0x4E2B.
        push(make_key(keypad_operator_scan(key.ch), static_cast<std::uint8_t>(key.ch)));
      }
      return out;
    case PcKey::Kind::Character: break;
  }

  // A key that types a character: Shift, Caps Lock, Ctrl and Alt are
  // applied the way a US keyboard applies them.
  char c = key.ch;
  if (c == 0) return out;
  out.taken = true;
  const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
  // Letters are lowered so that the name lookups see one form; the case is rebuilt from Shift and
  // Caps Lock below.
  if (letter) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (alt) {
    push_named(std::string_view(&c, 1), kModAlt);
    return out;
  }
  if (ctrl) {
    if (letter) {
      push_named(std::string_view(&c, 1), kModCtrl);
    } else if (const std::uint16_t control = ctrl_punctuation(c)) {
      push(control);
    }
    return out;
  }
  char typed = c;
  if (letter) {
    // Shift and Caps Lock cancel each other: with both on, the letter stays lower case.
    if (shift != locks.caps) typed = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (shift) {
    typed = us_shifted(c);
  }
  push(key_for_char(static_cast<unsigned char>(typed)).key);
  return out;
}

}  // namespace veldra::platform
