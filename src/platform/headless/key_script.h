#pragma once
// Key scripts: what a test types into the program.
//
//   "text"            types its characters, one key at a time
//   Q  /  3           a single character on its own types that key
//   <Enter> <F5> ...  a named key; <Shift-Right> <Ctrl-PgDn> <Alt-G> with modifiers
//   <Right*3>         three identical keys put into the buffer at once (1 to 15)
//   <Ctrl-Break>      the break key
//   <Close>           the window's close button
//   <MouseLeft> <MouseMiddle> <MouseRight> <MouseMove DX DY>
//   <Snap FILE>       writes a screenshot at that point
//   <Busy N>          the next input is typed while the program is busy: at
//                     its N-th look at the keyboard during long work (a
//                     print job polling for Esc), not when it waits
//   # ...             a comment to the end of the line
//
// A longer word outside quotes and brackets is refused: "Enter" typed as
// five letters is never what the author meant.

#include <cstdint>
#include <string>
#include <vector>

namespace veldra::platform {

struct ScriptEvent {
  enum class Kind { Keys, MouseButton, MouseMove, Break, Close, Snap, Busy };
  Kind kind = Kind::Keys;
  std::uint16_t key = 0;
  std::uint8_t shift = 0;
  int count = 1;        // keys put into the buffer together; looks for Busy
  int button = 0;       // 0 left, 1 right, 2 middle
  int dx = 0, dy = 0;
  std::string file;
  int line = 0;         // where the script has it, for messages
};

// The most identical keys one <Key*N> puts into the buffer: the BIOS buffer
// holds 15.
constexpr int kMaxRepeat = 15;

// Parses a script. On a token it does not understand it returns false with
// a message naming the line.
bool parse_key_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace veldra::platform
