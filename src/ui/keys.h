#pragma once
// The one key routine of the program: BIOS keyboard, mouse buttons and
// movement turned into keys, keyboard macros (the ten slots and the command
// line), the global keys handled everywhere, and the key classes callers
// dispatch on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/config_record.h"
#include "display/view.h"
#include "platform/host.h"
#include "platform/input.h"

namespace veldra::ui {

enum KeyClass : int {
  kEsc = 0, kEnter = 1, kLeft = 2, kRight = 3, kHome = 4, kUp = 5, kEnd = 6, kDown = 7,
  kPgUp = 8, kPgDn = 9, kSlash = 10, kDot = 11, kF1 = 12, kF2 = 13, kF3 = 14, kF4 = 15,
  kF5 = 16, kF6 = 17, kF7 = 18, kF8 = 19, kF9 = 20, kF10 = 21, kCtrlHome = 22,
  kCtrlEnd = 23, kCtrlLeft = 24, kCtrlRight = 25, kCtrlPgUp = 26, kCtrlPgDn = 27,
  kNoScanCode = 28, kOther = 29,
};

KeyClass key_class_of(std::uint16_t key);

// Key values the program compares against (scan code high, character low).
namespace keycodes {
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kSlash = 0x352F;
constexpr std::uint16_t kUp = 0x4800;
constexpr std::uint16_t kDown = 0x5000;
constexpr std::uint16_t kLeft = 0x4B00;
constexpr std::uint16_t kRight = 0x4D00;
constexpr std::uint16_t kHome = 0x4700;
constexpr std::uint16_t kEnd = 0x4F00;
constexpr std::uint16_t kAltG = 0x2200;
constexpr std::uint16_t kAltF = 0x2100;
constexpr std::uint16_t kAltV = 0x2F00;
constexpr std::uint16_t kAltB = 0x3000;
constexpr std::uint16_t kAltT = 0x1400;
constexpr std::uint16_t kAltZ = 0x2C00;
constexpr std::uint16_t kAltL = 0x2600;
}  // namespace keycodes

struct KeyValue {
  std::uint16_t key = 0;
  KeyClass key_class = kOther;
  std::uint8_t shift = 0;    // BIOS shift bits, or the mouse's value
  std::uint8_t repeat = 0;   // 1 once, 2 when identical keys were swallowed
  bool from_keyboard = false; // typed, or played after typing with no mouse report since
  bool from_mouse = false;    // made by the mouse driver's buttons or movement

  std::uint8_t scan() const { return static_cast<std::uint8_t>(key >> 8); }
  std::uint8_t character() const { return static_cast<std::uint8_t>(key); }
  bool shifted() const { return (shift & 0x03) != 0; }
  bool ctrl() const { return (shift & 0x04) != 0; }
};

class KeyRoutine {
 public:
  KeyRoutine(platform::Keyboard& keyboard, platform::Mouse& mouse, platform::Host& host,
             const core::ConfigRecord& config, display::View& view)
      : m_keyboard(keyboard), m_mouse(mouse), m_host(host), m_config(config), m_view(view) {}

  void set_mouse_present(bool present) { m_mouse_present = present; }
  // Called where a close request is noticed, before core::CloseRequest is
  // thrown; it may throw something else instead.
  void on_close_request(std::function<void()> handler) { m_on_close = std::move(handler); }
  bool mouse_present() const { return m_mouse_present; }

  // Waits for a key from the keyboard, the mouse or the playing macro.
  KeyValue read();
  // Return at once, with a key or nothing.
  std::optional<KeyValue> poll_mouse();
  std::optional<KeyValue> poll_keyboard();

  // A pause of one to two seconds that a key press ends; returns the key,
  // or 0 when the time ran out.
  std::uint16_t timed_wait();

  // Macros.
  void set_command_line(const std::string& text);  // up to 127 characters, as DOS keeps
  const std::string& command_line() const { return m_command_line; }
  void play(const std::string& text);
  void stop_macro() { m_macro.reset(); }
  bool macro_playing() const { return m_macro.has_value(); }

 private:
  struct Playing {
    std::string text;
    std::size_t next = 0;
  };
  void check_break();
  std::optional<KeyValue> raw_keyboard(bool blocking);
  std::optional<KeyValue> raw_mouse();
  std::optional<KeyValue> raw_macro();
  // Handles a global key; true when the caller should read again.
  bool handle_global(KeyValue& value);
  KeyValue finish(KeyValue value) const;

  platform::Keyboard& m_keyboard;
  platform::Mouse& m_mouse;
  platform::Host& m_host;
  const core::ConfigRecord& m_config;
  display::View& m_view;
  bool m_mouse_present = false;
  std::function<void()> m_on_close;
  std::string m_command_line;
  std::optional<Playing> m_macro;
  bool m_not_keyboard = false;  // the mouse spoke last, not the keyboard
};

}  // namespace veldra::ui
