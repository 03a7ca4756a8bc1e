#pragma once
// The BIOS keyboard buffer and the mouse driver as the program sees them.
// Back ends (the window, the key script) fill them; the program reads them.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace veldra::platform {

// BIOS shift flags (low nibble of the keyboard flag byte).
enum ShiftFlags : std::uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
};

class Keyboard {
 public:
  // The BIOS buffer holds 15 keys; further keys are dropped, as the BIOS does.
  static constexpr std::size_t kCapacity = 15;

  // Back end side: a key was pressed, with the shift keys held at that moment.
  bool push(std::uint16_t key, std::uint8_t shift_flags);
  // Back end side: Ctrl-Break was pressed.
  void request_break() { m_break_requested = true; }
  // Back end side: the user asked to close the window (its close button, or
  // <Close> in a key script).
  void request_close() { m_close_requested = true; }

  // Program side (services 01h, 00h, 02h).
  bool has_key() const { return !m_queue.empty(); }
  std::uint16_t peek() const { return m_queue.empty() ? 0 : m_queue.front().key; }
  std::uint16_t read();
  std::uint8_t shift_flags() const { return m_shift; }
  std::size_t pending() const { return m_queue.size(); }
  void clear() { m_queue.clear(); }

  // True once after Ctrl-Break was pressed.
  bool take_break_request() {
    const bool requested = m_break_requested;
    m_break_requested = false;
    return requested;
  }
  // True once after a close request.
  bool take_close_request() {
    const bool requested = m_close_requested;
    m_close_requested = false;
    return requested;
  }

 private:
  struct Entry {
    std::uint16_t key;
    std::uint8_t shift;
  };
  std::deque<Entry> m_queue;
  std::uint8_t m_shift = 0;
  bool m_break_requested = false;
  bool m_close_requested = false;
};

class Mouse {
 public:
  explicit Mouse(int buttons = 3) : m_buttons(buttons) {}

  // Back end side.
  void press(int button) {
    if (button >= 0 && button < 3) ++m_presses[button];
  }
  void move(int dx, int dy) {
    m_dx += dx;
    m_dy += dy;
  }
  void set_installed(bool installed) { m_installed = installed; }

  // Program side: reset (function 0), press count since the last call
  // (function 5; button 0 left, 1 right, 2 middle), motion since the last call
  // (function 0Bh).
  bool installed() const { return m_installed; }
  int button_count() const { return m_buttons; }
  int take_presses(int button) {
    const int count = m_presses[button];
    m_presses[button] = 0;
    return count;
  }
  void take_motion(int& dx, int& dy) {
    dx = m_dx;
    dy = m_dy;
    m_dx = m_dy = 0;
  }
  bool has_events() const {
    return m_presses[0] || m_presses[1] || m_presses[2] || m_dx || m_dy;
  }

 private:
  int m_buttons;
  bool m_installed = true;
  int m_presses[3] = {0, 0, 0};
  int m_dx = 0;
  int m_dy = 0;
};

}  // namespace veldra::platform
