/*
 * Implements the test helpers declared in rig.h. FakeHost's builder methods each append a closure
 * to m_steps, and wait_for_input runs those closures in order until one delivers input. A closure
 * returns true when it delivered input and false when it was only a check. RecordingSpeaker's
 * queries scan the sounds it has logged. Rig's constructor wires the subsystems in a fixed order
 * and ends by clearing the page. The screen and page helpers read and write single bytes, through
 * the screen descriptor or through the page store's first cursor.
 */
#include "rig.h"

#include "platform/bios_keys.h"

namespace veldra::test_support {

FakeHost& FakeHost::key(std::uint16_t key, std::uint8_t shift, int count) {
  // The whole count is pushed by one step, so a count of 3 puts three keys in the buffer before
  // the next wait call, and that call returns early while they are pending.
  m_steps.push_back([this, key, shift, count] {
    for (int i = 0; i < count; ++i) m_keyboard.push(key, shift);
    return true;
  });
  return *this;
}

FakeHost& FakeHost::type(std::string_view chars) {
  for (unsigned char c : chars) {
    // Each character goes through key() and becomes its own step, so every character costs the
    // program one wait.
    const platform::BiosKey k = platform::key_for_char(c);
    key(k.key, k.shift);
  }
  return *this;
}

FakeHost& FakeHost::mouse_move(int dx, int dy) {
  m_steps.push_back([this, dx, dy] {
    m_mouse.move(dx, dy);
    return true;
  });
  return *this;
}

FakeHost& FakeHost::mouse_button(int button) {
  m_steps.push_back([this, button] {
    m_mouse.press(button);
    return true;
  });
  return *this;
}

FakeHost& FakeHost::then(std::function<void()> check) {
  m_steps.push_back([check = std::move(check)] {
    check();
    // Returning false lets the same wait go on to the next step, so a check runs just before the
    // input that follows it.
    return false;
  });
  return *this;
}

void FakeHost::wait_for_input() {
  ++m_waits;
  // Input that is still buffered satisfies the wait without taking a step; m_waits counts every
  // call.
  if (m_keyboard.has_key() || m_mouse.has_events()) return;
  while (!m_steps.empty()) {
    auto step = std::move(m_steps.front());
    m_steps.pop_front();
    if (step()) return;
  }
  // Reached when the queue runs dry, including when only checks were left in it.
  throw platform::ScriptEnded{};
}

std::vector<std::string> RecordingSpeaker::names() const {
  std::vector<std::string> out;
  for (const auto& s : sounds) out.push_back(s.name);
  return out;
}

int RecordingSpeaker::count(std::string_view name) const {
  int n = 0;
  for (const auto& s : sounds) n += s.name == name;
  return n;
}

// The initialisers hand members references to members declared earlier in rig.h, so reordering the
// fields there would pass objects that are not yet constructed. The memory size is blocks times
// kBlockBytes, for example 10 blocks by default.
Rig::Rig(const RigSetup& setup)
    : memory(static_cast<std::size_t>(setup.conventional_blocks) * core::PageStore::kBlockBytes),
      ems(setup.ems_driver_pages),
      page(ems),
      expanded(ems, page),
      video(setup.adapter),
      sound(speaker, config),
      modes(video, screen, config),
      view(page, video, screen, sound),
      host(keyboard, mouse),
      keys(keyboard, mouse, host, config, view),
      text(video, screen, fonts, config),
      notices(text, keys, sound, view) {
  for (int b = 0; b < setup.conventional_blocks; ++b)
    page.add_conventional_block(memory.allocate(core::PageStore::kBlockBytes));
  page.set_width(setup.width);
  // Expanded memory is taken only when a driver is detected and a positive size was asked for; the
  // default of 0 driver pages skips it.
  if (expanded.detect() && setup.ems_kb > 0) expanded.allocate(setup.ems_kb);
  // The callback is registered before any mode is read or entered, so every mode set refreshes the
  // view limits.
  modes.on_mode_set([this] { view.recompute_limits(); });
  text.set_suppressed_when([this] { return keys.macro_playing(); });
  modes.read_startup_mode();
  if (setup.mode != 0) modes.enter(setup.mode);
  // Needed as well when setup.mode is 0 and no mode is entered.
  view.recompute_limits();
  // Cleared last, after the width is set, so the whole page and its end marker follow that width.
  page.clear();
}

std::uint8_t Rig::screen_byte(int line, int column) {
  return video.read(screen.segment, static_cast<std::uint16_t>(screen.line_offset(line) + column));
}

void Rig::set_screen_byte(int line, int column, std::uint8_t value) {
  video.write(screen.segment, static_cast<std::uint16_t>(screen.line_offset(line) + column), value);
}

void Rig::fill_screen(const std::function<std::uint8_t(int, int)>& value) {
  for (int line = 0; line < screen.screen_lines(); ++line)
    for (int column = 0; column < screen.bytes_per_line; ++column)
      set_screen_byte(line, column, value(line, column));
}

std::vector<std::uint8_t> Rig::screen_bytes() {
  std::vector<std::uint8_t> out;
  for (int line = 0; line < screen.screen_lines(); ++line)
    for (int column = 0; column < screen.bytes_per_line; ++column) out.push_back(screen_byte(line, column));
  return out;
}

std::string Rig::read_cells(int x, int y, int cells, int font, int rows) {
  const int h = rows > 0 ? rows : fonts.height(font);
  std::string out;
  for (int cell = 0; cell < cells; ++cell) {
    // A pel x that is not a multiple of 8 is truncated: x=20 with 2 cells reads byte columns 2 and
    // 3.
    const int column = x / 8 + cell;
    auto matches = [&](int c) {
      const std::uint8_t* glyph = fonts.glyph(font, static_cast<std::uint8_t>(c));
      for (int row = 0; row < h; ++row)
        if (screen_byte(y + row, column) != glyph[row]) return false;
      return true;
    };
    // Printable characters first, so that a blank reads as a blank.
    int found = -1;
    // Codes 0x00 to 0x1F and 0x7F are never tried. The first glyph to match wins, which is why a
    // blank cell reads as space.
    for (int c = 0x20; c < 0x7F && found < 0; ++c)
      if (matches(c)) found = c;
    for (int c = 0x80; c < 0x100 && found < 0; ++c)
      if (matches(c)) found = c;
    out.push_back(found < 0 ? '?' : static_cast<char>(found));
  }
  return out;
}

bool Rig::cell_inverted(int x, int y, char c, int font, int rows) {
  const int h = rows > 0 ? rows : fonts.height(font);
  const std::uint8_t* glyph = fonts.glyph(font, static_cast<std::uint8_t>(c));
  for (int row = 0; row < h; ++row)
    if (screen_byte(y + row, x / 8) != static_cast<std::uint8_t>(~glyph[row])) return false;
  return true;
}

void Rig::fill_page(const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value) {
  const std::uint32_t w = page.width();
  for (std::uint32_t y = 0; y < page.length(); ++y) {
    std::uint8_t* line = page.line(core::Cursor::One, y);
    for (std::uint32_t x = 0; x < w; ++x) line[x] = value(y, x);
  }
}

std::uint8_t Rig::page_byte(std::uint32_t line, std::uint32_t column) {
  return page.line(core::Cursor::One, line)[column];
}

std::uint8_t pattern_byte(std::uint32_t line, std::uint32_t column) {
  std::uint32_t h = line * 0x9E3779B1u ^ (column + 1) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<std::uint8_t>(h);
}

}  // namespace veldra::test_support
