#pragma once
// The PC keyboard's own rules, shared by every back end that has real keys
// (the SDL window, the web page): which BIOS key a press types with the
// shift keys held, the keypad with and without NumLock, Alt and keypad
// digits for a character code, Ctrl-Break. A back end only says which key
// of a US keyboard was pressed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bios_keys.h"

namespace veldra::platform {

// A key of the PC keyboard, as a back end recognised it.
struct PcKey {
  enum class Kind : std::uint8_t {
    None,            // not a key the PC has (or a modifier on its own)
    Alt,             // either Alt key: starts and ends a keypad character code
    Pause,           // Pause/Break: Ctrl-Break with Ctrl
    Named,           // a grey or function key: `name` ("Enter", "F5", "PgDn")
    Keypad,          // a keypad digit key: `keypad` indexes kKeypadKeys
    KeypadOperator,  // the keypad's / * - +: `ch`
    Character,       // a main key: `ch`, what it types without Shift (US)
  };
  Kind kind = Kind::None;
  const char* name = nullptr;
  int keypad = -1;
  char ch = 0;
};

// The keypad's digit keys: BIOS scan code, the digit it types with NumLock,
// and the grey key it stands for without.
struct KeypadKey {
  std::uint8_t scan;
  char digit;
  const char* cursor;  // nullptr: the middle key, which types nothing
};
inline constexpr KeypadKey kKeypadKeys[] = {
    {0x47, '7', "Home"}, {0x48, '8', "Up"},  {0x49, '9', "PgUp"}, {0x4B, '4', "Left"},
    {0x4C, '5', nullptr}, {0x4D, '6', "Right"}, {0x4F, '1', "End"}, {0x50, '2', "Down"},
    {0x51, '3', "PgDn"}, {0x52, '0', "Ins"},  {0x53, '.', "Del"},
};
// The index in kKeypadKeys of the key that types `digit` ('0'..'9', '.'), or -1.
int keypad_index(char digit);

// The lock keys' state at the moment of the press.
struct LockState {
  bool caps = false;
  bool num = false;
};

// What a press comes to.
struct KeyOutcome {
  std::vector<BiosKey> keys;  // for the BIOS buffer, in order
  bool ctrl_break = false;
  bool taken = false;  // the program's key: the back end should not pass it on
};

class PcKeyTranslator {
 public:
  // `shift_flags` is the BIOS shift byte (ShiftFlags) held at the press.
  KeyOutcome key_down(const PcKey& key, std::uint8_t shift_flags, LockState locks, bool repeat);
  // Letting go of Alt after keypad digits types the character with that code.
  KeyOutcome key_up(const PcKey& key, std::uint8_t shift_flags);
  // The keys went elsewhere (the window lost the focus): no code to type.
  void forget_alt_code() {
    m_alt_code = 0;
    m_alt_code_typed = false;
  }

 private:
  int m_alt_code = 0;
  bool m_alt_code_typed = false;
};

// The US character a main key gives with Shift, and the control codes the
// BIOS gives for Ctrl with a few non-letter keys (0 where none).
char us_shifted(char c);
std::uint16_t ctrl_punctuation(char c);

}  // namespace veldra::platform
