/*
 * Turns keyboard codes, mouse buttons and motion, and macro text into KeyValue records for the
 * rest of the program. read loops over the sources in a fixed order: break and close checks, host
 * pump, keyboard, mouse when present, then the playing macro, and it waits on the host when none
 * has a key. Global keys such as the macro slots and view toggles are handled here and are not
 * returned; finish then sets the key class from the scan code. m_not_keyboard carries across calls
 * and marks whether macro keys follow typing or mouse activity, and Esc during a macro drops it
 * and throws AbortToView.
 */
#include "ui/keys.h"

#include <cstdlib>

#include "core/resume.h"

namespace veldra::ui {

namespace {

// Position in this table is the KeyClass value: a scan code found at index i gives class i, so the
// order must follow the enum's first 28 entries.
constexpr std::uint8_t kClassScanCodes[28] = {
    0x01, 0x1C, 0x4B, 0x4D, 0x47, 0x48, 0x4F, 0x50, 0x49, 0x51, 0x35, 0x34, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x77, 0x75, 0x73, 0x74, 0x84, 0x76};

// key_class stays kOther here; finish sets it from the key.
KeyValue with(std::uint16_t key, std::uint8_t shift, std::uint8_t repeat) {
  KeyValue v;
  v.key = key;
  v.shift = shift;
  v.repeat = repeat;
  return v;
}

KeyValue mouse_key(std::uint16_t key, std::uint8_t shift, std::uint8_t repeat) {
  KeyValue v = with(key, shift, repeat);
  v.from_mouse = true;
  return v;
}

}  // namespace

KeyClass key_class_of(std::uint16_t key) {
  const auto scan = static_cast<std::uint8_t>(key >> 8);
  // Plain characters from macros have no scan code and get kNoScanCode. keycodes::kEnter has high
  // byte 0x1C, found at index 1, which gives kEnter.
  if (scan == 0) return kNoScanCode;
  for (int i = 0; i < 28; ++i)
    if (kClassScanCodes[i] == scan) return static_cast<KeyClass>(i);
  return kOther;
}

void KeyRoutine::check_break() {
  // A close request is taken before Ctrl-Break, so with both pending the close wins; each take_
  // call consumes its request.
  if (m_keyboard.take_close_request()) {
    if (m_on_close) m_on_close();
    throw core::CloseRequest{};
  }
  if (m_keyboard.take_break_request()) throw core::CtrlBreak{};
}

void KeyRoutine::set_command_line(const std::string& text) {
  // Longer text is cut to 127 characters; a non-empty line starts playing at once, replacing any
  // playing macro.
  m_command_line = text.substr(0, 127);
  if (!m_command_line.empty()) play(m_command_line);
}

void KeyRoutine::play(const std::string& text) { m_macro = Playing{text, 0}; }

std::optional<KeyValue> KeyRoutine::raw_keyboard(bool blocking) {
  if (!m_keyboard.has_key()) return std::nullopt;
  const std::uint16_t key = m_keyboard.read();
  // Only read passes blocking true: Esc typed while a macro plays drops the macro and throws
  // instead of returning, while poll_keyboard returns that Esc as a key.
  if (blocking && key == keycodes::kEsc && m_macro) {
    m_macro.reset();
    throw core::AbortToView{};
  }
  KeyValue v = with(key, 0, 1);
  const auto scan = static_cast<std::uint8_t>(key >> 8);
  // Only scan codes 47h to 52h collapse their queued identical copies; repeat becomes 2 when at
  // least one copy was swallowed.
  if (scan >= 0x47 && scan <= 0x52) {
    // A held cursor key fills the buffer; take the copies in one go.
    while (m_keyboard.has_key() && m_keyboard.peek() == key) {
      m_keyboard.read();
      v.repeat = 2;
    }
  }
  // Only the low four shift bits are kept; shifted tests bits 0 and 1 and ctrl tests bit 2.
  v.shift = m_keyboard.shift_flags() & 0x0F;
  m_not_keyboard = false;
  v.from_keyboard = true;
  return v;
}

std::optional<KeyValue> KeyRoutine::raw_mouse() {
  // Whatever the mouse delivers, or an idle poll, marks what follows as not
  // typed on the keyboard until a key is.
  m_not_keyboard = true;
  // Buttons are checked before motion, button 0 before 2 before 1, so each call reports at most
  // one event.
  if (m_mouse.take_presses(0) > 0) return mouse_key(keycodes::kEnter, 0, 0);
  if (m_mouse.take_presses(2) > 0) return mouse_key(keycodes::kEsc, 0, 0);
  if (m_mouse.take_presses(1) > 0) return mouse_key(keycodes::kSlash, 0, 0);
  int h = 0, v = 0;
  m_mouse.take_motion(h, v);
  if (h == 0 && v == 0) return std::nullopt;
  // The larger axis wins, a tie going horizontal. Horizontal moves up to 8 get shift 03h (read as
  // shifted), up to 15 nothing, beyond that 04h (read as ctrl); vertical moves below 8 get 03h, up
  // to 15 nothing, beyond that repeat 3. h = -10, v = 4 gives a plain Left.
  const int ah = std::abs(h), av = std::abs(v);
  if (ah >= av) {
    const std::uint16_t key = h > 0 ? keycodes::kRight : keycodes::kLeft;
    if (ah <= 8) return mouse_key(key, 0x03, 0);
    if (ah <= 15) return mouse_key(key, 0, 0);
    return mouse_key(key, 0x04, 0);
  }
  const std::uint16_t key = v > 0 ? keycodes::kDown : keycodes::kUp;
  if (av < 8) return mouse_key(key, 0x03, 0);
  if (av <= 15) return mouse_key(key, 0, 0);
  return mouse_key(key, 0, 3);
}

std::optional<KeyValue> KeyRoutine::raw_macro() {
  // Called only while m_macro holds a value.
  Playing& macro = *m_macro;
  const char c = macro.next < macro.text.size() ? macro.text[macro.next] : '\0';
  ++macro.next;
  // The macro ends with its last character rather than at the zero after
  // it, so that whatever that character leads to is drawn on the screen.
  if (macro.next >= macro.text.size()) m_macro.reset();
  // ~ ! @ ^ / give the named keys, + - ( ) give keys with both a scan code and their character,
  // and any other character becomes a key with no scan code.
  switch (c) {
    case '\0': m_macro.reset(); return std::nullopt;
    case '~': return with(keycodes::kEnter, 0, 0);
    case '!': return with(keycodes::kEnd, 0, 0);
    case '@': return with(keycodes::kHome, 0, 0);
    case '^': return with(keycodes::kEsc, 0, 0);
    case '/': return with(keycodes::kSlash, 0, 0);
    case '+': return with(0x482B, 0, 0);
    case '-': return with(0x502D, 0, 0);
    case '(': return with(0x4B28, 0, 0);
    case ')': return with(0x4D29, 0, 0);
    case '*':
      // * restarts play with the command line, so a macro can chain into it; the * itself yields
      // no key.
      m_macro = Playing{m_command_line, 0};
      return std::nullopt;
    case '?':
      // Wait for a key with a character; it is swallowed.
      for (;;) {
        const std::uint16_t key = timed_wait();
        if (key == keycodes::kEsc) {
          m_macro.reset();
          throw core::AbortToView{};
        }
        // A key with a character ends the wait; keys without one are dropped, and a timeout (0)
        // waits on the host before the next try.
        if (key & 0xFF) break;
        if (key == 0) m_host.wait_for_input();
      }
      return std::nullopt;
    case '$':
      if (timed_wait() == keycodes::kEsc) {
        m_macro.reset();
        throw core::AbortToView{};
      }
      return std::nullopt;
    default: return with(static_cast<std::uint8_t>(c), 0, 0);
  }
}

bool KeyRoutine::handle_global(KeyValue& value) {
  const std::uint16_t key = value.key;
  // Extended keys with scan codes 78h to 81h pick macro slots 1 to 10; the key is consumed even
  // when the slot is empty.
  if ((key & 0xFF) == 0 && (key >> 8) >= 0x78 && (key >> 8) <= 0x81) {
    const int slot = (key >> 8) - 0x77;
    const std::string text = m_config.macro(slot);
    if (!text.empty()) play(text);
    return true;
  }
  switch (key) {
    case keycodes::kAltG: m_view.draw_grid(); return true;
    case keycodes::kAltF:
      m_view.set_fat_bits(!m_view.fat_bits());
      m_view.refresh();
      return true;
    case keycodes::kAltV:
      // Alt-V doubles the reduction: 1 to 2 to 4 refreshes the view; from 4 it would be 8, so it
      // goes back to 1 and the key is passed to the caller with no refresh.
      m_view.set_reduction(m_view.reduction() * 2);
      if (m_view.reduction() <= 4) {
        m_view.refresh();
        return true;
      }
      m_view.set_reduction(1);
      return false;
    case keycodes::kAltB:
      // Alt-B halves it, 4 to 2 to 1; below 1 it becomes 4 and the key goes to the caller.
      m_view.set_reduction(m_view.reduction() / 2);
      if (m_view.reduction() >= 1) {
        m_view.refresh();
        return true;
      }
      m_view.set_reduction(4);
      return false;
    default: return false;
  }
}

KeyValue KeyRoutine::finish(KeyValue value) const {
  value.key_class = key_class_of(value.key);
  return value;
}

KeyValue KeyRoutine::read() {
  for (;;) {
    check_break();
    m_host.pump();
    std::optional<KeyValue> key = raw_keyboard(true);
    // The keyboard is asked first, so a typed key wins over the mouse and the macro in the same
    // pass.
    if (!key && m_mouse_present) key = raw_mouse();
    if (!key && m_macro) {
      key = raw_macro();
      if (!key) continue;
      // A macro key counts as typed only when no mouse report has come since the last typed key.
      key->from_keyboard = !m_not_keyboard;
    }
    if (!key) {
      m_host.wait_for_input();
      continue;
    }
    if (handle_global(*key)) continue;
    return finish(*key);
  }
}

std::optional<KeyValue> KeyRoutine::poll_mouse() {
  for (;;) {
    check_break();
    m_host.pump();
    if (!m_mouse_present) return std::nullopt;
    std::optional<KeyValue> key = raw_mouse();
    if (!key) return std::nullopt;
    if (handle_global(*key)) continue;
    return finish(*key);
  }
}

std::optional<KeyValue> KeyRoutine::poll_keyboard() {
  for (;;) {
    check_break();
    m_host.pump();
    std::optional<KeyValue> key = raw_keyboard(false);
    if (!key) return std::nullopt;
    if (handle_global(*key)) continue;
    return finish(*key);
  }
}

std::uint16_t KeyRoutine::timed_wait() {
  // At second 58 the target is 0; the loop ends when the clock reads the target, so the pause
  // lasts one to two seconds. Keys are read straight from the keyboard, with no global-key
  // handling or macros.
  const int target = (m_host.clock_seconds() + 2) % 60;
  while (m_host.clock_seconds() != target) {
    check_break();
    m_host.pump();
    if (m_keyboard.has_key()) return m_keyboard.read();
    m_host.tick();
  }
  return 0;
}

}  // namespace veldra::ui
