/*
 * Draws a pointer on the screen by XOR, moves it with keys and scrolls the view at the screen
 * edges. It also runs the key loop that every pointing command shares. Each pass draws the finger
 * and reads a key, then either returns (Esc, Enter, F2), handles a global key (font slots, help,
 * Alt-C, Alt-I, F7/F8 jumps) or moves the pointer and calls follow and the mode's action. follow
 * keeps the start corner at a fixed offset from the pointer while floating is on. The drawn finger
 * and highlight record the view's refresh count, so after a refresh they are not XORed off a
 * second time.
 */
#include "draw/pointer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace veldra::draw {

namespace {

// Base image for finger(): 24 rows of 4 bytes, with each row's first byte leftmost on the screen
// and its top bit the leftmost pel.
constexpr Pointer::Bitmap kFinger = {
    0xFC, 0x00, 0x00, 0x00, 0xC3, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0x00, 0x00, 0x30, 0x30, 0x00, 0x00,
    0x0C, 0x0C, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0x00, 0x00, 0x30, 0x30, 0x00,
    0x00, 0xFF, 0xFC, 0x00, 0x03, 0xE0, 0x3F, 0xC0, 0x0C, 0x00, 0x00, 0xF0, 0x3C, 0x0F, 0x80, 0x30,
    0x33, 0xF8, 0xC0, 0x3C, 0x30, 0x38, 0xE0, 0x0C, 0x3F, 0xFE, 0x30, 0x0F, 0x30, 0x03, 0x30, 0x03,
    0x0F, 0xFF, 0x8C, 0x03, 0x0C, 0x00, 0xCC, 0x03, 0x03, 0xFF, 0x80, 0x0F, 0x00, 0xC0, 0x00, 0x73,
    0x00, 0x3C, 0x03, 0x83, 0x00, 0x03, 0x1C, 0x1C, 0x00, 0x00, 0xE0, 0xE0, 0x00, 0x00, 0xFF, 0x00,
};

// Mirrors one byte: bit i becomes bit 7 - i, e.g. 0xC0 becomes 0x03.
std::uint8_t reverse_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r = static_cast<std::uint8_t>(r | (0x80 >> i));
  return r;
}

// Mirroring a row needs both the byte order reversed (3 - i) and each byte's bits reversed; upside
// down only reads the rows from the bottom.
Pointer::Bitmap make_variant(bool mirrored, bool upside_down) {
  Pointer::Bitmap out{};
  for (int row = 0; row < 24; ++row) {
    const int from = upside_down ? 23 - row : row;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = kFinger[static_cast<std::size_t>(from * 4 + (mirrored ? 3 - i : i))];
      out[static_cast<std::size_t>(row * 4 + i)] = mirrored ? reverse_bits(b) : b;
    }
  }
  return out;
}

constexpr std::uint16_t kAltC = 0x2E00;
constexpr std::uint16_t kAltI = 0x1700;

// "  123" for 123: leading zeros as blanks, the last digit always shown.
std::string four_places(std::int32_t value) {
  // Negative values print as 0; numbers of five or more digits are left as they are and run past
  // four places.
  std::string text = std::to_string(std::max(0, value));
  if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
  return text;
}

}  // namespace

// The four images are built once, on the first call; index bit 0 selects mirrored and bit 1 upside
// down, so mirrored and upside down is index 3.
const Pointer::Bitmap& Pointer::finger(bool mirrored, bool upside_down) {
  static const Bitmap variants[4] = {make_variant(false, false), make_variant(true, false),
                                     make_variant(false, true), make_variant(true, true)};
  return variants[(mirrored ? 1 : 0) + (upside_down ? 2 : 0)];
}

// Screen pel x lies in byte column origin_column + x / 8, so adding the origin column times 8
// gives the page pel; y adds straight to the origin line.
PagePoint Pointer::position() const {
  const std::int32_t column = static_cast<std::int32_t>(m_view.origin_column());
  const std::int32_t top = static_cast<std::int32_t>(m_view.origin_line());
  // In the magnified view a page pel is an 8 x 8 block of the screen.
  if (m_view.fat_bits()) return {column * 8 + x / 8, top + y / 8};
  return {column * 8 + x, top + y};
}

// The image is XORed, so a second call with the same image and place restores the screen.
void Pointer::xor_bitmap(const Bitmap& bitmap, int left, int top) {
  const int s = m_screen.bytes_per_line;
  const int lines = m_screen.screen_lines();
  const bool planes = m_screen.planes > 1;
  if (planes) {
    // Only the fourth plane carries the finger; read it back from there too
    // so that a second XOR takes it off again.
    m_hw.out(0x3C4, 2);
    m_hw.out(0x3C5, 0x08);
    m_hw.out(0x3CE, 4);
    m_hw.out(0x3CF, 3);
  }
  // left splits into a screen byte column and a bit shift: left 13 gives column 1 and shift 5.
  const int shift = left & 7;
  const int column = left >> 3;
  for (int row = 0; row < 24; ++row) {
    const int line = top + row;
    if (line < 0 || line >= lines) continue;
    const std::uint8_t* b = &bitmap[static_cast<std::size_t>(row * 4)];
    // Before the shift the row's 32 bits sit in bits 39..8, so a right shift of up to 7 loses
    // none. The five bytes taken at 32, 24, 16, 8 and 0 then cover the row spread over five screen
    // bytes.
    const std::uint64_t value = (static_cast<std::uint64_t>(b[0]) << 32 | static_cast<std::uint64_t>(b[1]) << 24 |
                                 static_cast<std::uint64_t>(b[2]) << 16 | static_cast<std::uint64_t>(b[3]) << 8) >> shift;
    const std::uint16_t base = m_screen.line_offset(line);
    for (int i = 0; i < 5; ++i) {
      const int col = column + i;
      if (col < 0 || col >= s) continue;
      const auto bits = static_cast<std::uint8_t>(value >> (32 - 8 * i));
      // Bytes with no finger bits are neither read nor written.
      if (!bits) continue;
      const auto offset = static_cast<std::uint16_t>(base + col);
      m_hw.write(m_screen.segment, offset, static_cast<std::uint8_t>(m_hw.read(m_screen.segment, offset) ^ bits));
    }
  }
  // Undoes the plane selection made above once the finger is written.
  if (planes) {
    m_hw.out(0x3C4, 2);
    m_hw.out(0x3C5, 0x0F);
    m_hw.out(0x3CE, 4);
    m_hw.out(0x3CF, 0);
  }
}

// XORs the finger off only if the screen has not been refreshed since it was drawn; after a
// refresh a second XOR would put it back. Variant and offset come from the drawn place, as in
// draw.
void Pointer::remove() {
  if (m_drawn && m_drawn_refresh == m_view.refresh_count()) {
    const bool upside_down = m_drawn_y >= 100, mirrored = m_drawn_x >= 320;
    xor_bitmap(finger(mirrored, upside_down), m_drawn_x - (mirrored ? 32 : 0), m_drawn_y - (upside_down ? 24 : 0));
  }
  m_drawn = false;
}

void Pointer::draw() {
  remove();
  // With no screen banks nothing is drawn, and m_drawn stays false from remove.
  if (m_screen.banks == 0) return;
  // Right of x 320 the image is mirrored and placed 32 pels left of the pointer; below y 100 it is
  // flipped and placed 24 lines above.
  const bool upside_down = y >= 100, mirrored = x >= 320;
  xor_bitmap(finger(mirrored, upside_down), x - (mirrored ? 32 : 0), y - (upside_down ? 24 : 0));
  m_drawn = true;
  m_drawn_x = x;
  m_drawn_y = y;
  m_drawn_refresh = m_view.refresh_count();
}

// Pel and line go at screen x 520 on the top line, e.g. "  12,  40".
void Pointer::show_location() {
  const PagePoint p = position();
  m_text.x = 520;
  m_text.y = 0;
  m_text.draw_run(four_places(p.pel) + "," + four_places(p.line));
}

// Scale and left margin are reset first, so settings left by typing do not change the prompt.
void Pointer::prompt(const char* text) {
  m_text.vertical_scale = 1;
  m_text.left_margin = 0;
  m_text.x = 0;
  m_text.y = 0;
  m_text.draw_run(text);
}

// Arguments are screen byte columns and screen lines, right and bottom exclusive, clipped to the
// screen; inverting twice restores it.
void Pointer::invert_rect(int left, int top, int right, int bottom) {
  const int s = m_screen.bytes_per_line;
  const int lines = m_screen.screen_lines();
  for (int line = std::max(0, top); line < std::min(bottom, lines); ++line) {
    const std::uint16_t base = m_screen.line_offset(line);
    for (int col = std::max(0, left); col < std::min(right, s); ++col) {
      const auto offset = static_cast<std::uint16_t>(base + col);
      m_hw.write(m_screen.segment, offset, static_cast<std::uint8_t>(~m_hw.read(m_screen.segment, offset)));
    }
  }
}

// Inverts the previous box back unless a refresh has already cleared it, then inverts the box
// between the start corner and the pointer and records it with the refresh count.
void Pointer::draw_highlight() {
  if (m_highlight && m_highlight_refresh == m_view.refresh_count())
    invert_rect(m_highlight_rect[0], m_highlight_rect[1], m_highlight_rect[2], m_highlight_rect[3]);
  m_highlight = false;
  const PagePoint p = position();
  const int s = m_screen.bytes_per_line;
  const int screen_lines = m_screen.screen_lines();
  const int column = static_cast<int>(m_view.origin_column());
  const int top_line = static_cast<int>(m_view.origin_line());

  // Horizontally in screen bytes, right edge exclusive.
  int left, right;
  // sb and pb are byte columns relative to the view. A start left of the screen pins the box to
  // the left edge, and one right of it to the right edge. A nonzero bit adds the byte holding that
  // pel.
  const int sb = start.byte() - column, pb = p.byte() - column;
  if (sb < 0) {
    left = 0;
    right = pb + (p.bit() ? 1 : 0);
  } else if (sb > s - 1) {
    left = pb;
    right = s;
  } else if (sb <= pb) {
    left = sb;
    right = pb + (p.bit() ? 1 : 0);
  } else {
    left = pb;
    right = sb + (start.bit() ? 1 : 0);
  }
  int top, bottom;
  // Lines follow the same clipping as the byte columns, with the start line measured from the
  // view's top line.
  const int sl = start.line - top_line, pl = p.line - top_line;
  if (sl < 0) {
    top = 0;
    bottom = pl;
  } else if (sl > screen_lines - 1) {
    top = pl;
    bottom = screen_lines;
  } else {
    top = std::min(sl, pl);
    bottom = std::max(sl, pl);
  }
  // At least one byte and one line is inverted, so a range of a single point stays visible.
  if (right - left < 1) right = left + 1;
  if (bottom - top < 1) bottom = top + 1;
  invert_rect(left, top, right, bottom);
  m_highlight = true;
  m_highlight_rect[0] = left;
  m_highlight_rect[1] = top;
  m_highlight_rect[2] = right;
  m_highlight_rect[3] = bottom;
  m_highlight_refresh = m_view.refresh_count();
}

void Pointer::clamp_and_scroll() {
  const int width = 8 * m_screen.bytes_per_line;
  const int lines = m_screen.screen_lines();
  const std::uint32_t w = m_page.width();
  // Vertical scroll steps are in page bytes: 16 lines of w bytes, or 4 lines in the magnified
  // view.
  const std::uint32_t edge_step = (m_view.fat_bits() ? 4u : 16u) * w;
  bool moved = false;
  if (x < 0) {
    // Past the left edge, the view scrolls left only when origin_column % 128 is above 24, and the
    // pointer moves to the right side of the screen; otherwise it stops at x 0.
    if (m_view.origin_column() % 128 <= 24) {
      x = 0;
    } else {
      x += width - 1;
      m_view.screen_left();
    }
    moved = true;
  } else if (x > width - 1) {
    x -= width - 1;
    m_view.screen_right();
    moved = true;
  }
  if (y < 0) {
    y = 0;
    m_view.scroll_up(edge_step);
    moved = true;
  } else if (y > lines - 1) {
    y = lines - 1;
    m_view.scroll_down(edge_step);
    moved = true;
  }
  // The refresh comes only after an edge was crossed; it also makes the recorded finger and
  // highlight stale.
  if (moved) m_view.refresh();
}

// Arrows: shift moves 1 pel or line, a held key (repeat 2 or more) 40 pels or 10 lines, and
// otherwise 8 pels or 2 lines. The pointer may leave the screen here; loop calls clamp_and_scroll
// right after.
bool Pointer::move(const ui::KeyValue& key) {
  using namespace ui;
  const bool repeating = key.repeat >= 2;
  const int width = 8 * m_screen.bytes_per_line;
  const int lines = m_screen.screen_lines();
  switch (key.key_class) {
    case kLeft: x -= key.shifted() ? 1 : repeating ? 40 : 8; return true;
    case kRight: x += key.shifted() ? 1 : repeating ? 40 : 8; return true;
    case kUp: y -= key.shifted() ? 1 : repeating ? 10 : 2; return true;
    case kDown: y += key.shifted() ? 1 : repeating ? 10 : 2; return true;
    case kPgUp: y -= 16; return true;
    case kPgDn: y += 16; return true;
    case kHome: x = 0; y = 0; return true;
    case kEnd: x = width - 1; y = lines - 1; return true;
    case kCtrlLeft: x -= width - 9; return true;
    case kCtrlRight: x += width - 9; return true;
    case kCtrlPgUp: y -= lines - 9; return true;
    case kCtrlPgDn: y += lines - 9; return true;
    case kCtrlHome:
      m_view.home();
      m_view.refresh();
      x = 0;
      y = 0;
      return true;
    case kCtrlEnd:
      m_view.end();
      m_view.refresh();
      x = width - 1;
      y = lines - 1;
      return true;
    case kNoScanCode: return true;  // Alt and the keypad: no movement, no action
    default: return false;
  }
}

// While floating, start moves so that the pointer keeps the offset recorded last time. The new
// start is clamped to the page: a pel past the last byte becomes that byte's first pel, and the
// line goes to 0 .. length - 1. The offset is then recorded again, so with floating off it just
// tracks the distance from start.
void Pointer::follow() {
  const PagePoint p = position();
  if (floating) {
    const std::int32_t max_pel = (static_cast<std::int32_t>(m_page.width()) - 1) * 8;
    start.pel = p.pel - m_float_dpel;
    if (start.pel < 0) start.pel = 0;
    if (start.byte() > static_cast<std::int32_t>(m_page.width()) - 1) start.pel = max_pel;
    start.line = std::clamp<std::int32_t>(p.line - m_float_dline, 0, std::max(0, m_page.length() - 1));
  }
  m_float_dpel = p.pel - start.pel;
  m_float_dline = p.line - start.line;
}

ui::KeyValue Pointer::loop(PointerMode mode, const Action& action) {
  using namespace ui;
  // In RangeEnd mode the highlight is redrawn and the given action is not called.
  auto run_action = [&](const KeyValue& key, ActionCause cause) {
    if (mode == PointerMode::RangeEnd) {
      draw_highlight();
    } else if (action) {
      action(key, cause);
    }
  };
  for (;;) {
    draw();
    if (location_display) show_location();
    const KeyValue key = m_keys.read();
    const std::uint8_t scan = key.scan();
    const std::uint8_t ch = key.character();
    // Esc returns after a refresh, which makes the recorded finger and highlight stale.
    if (key.key_class == kEsc) {
      m_view.refresh();
      return key;
    }
    // Keys with no character and one of these scan codes select a font slot: 0x71 gives slot 0,
    // 0x68..0x6B give slots 1 to 4. A failed selection sounds three blops before the blip.
    if (ch == 0 && (scan == 0x71 || (scan >= 0x68 && scan <= 0x6B))) {
      const int slot = scan == 0x71 ? 0 : scan - 0x67;
      if (!m_text.select_font(slot))
        for (int i = 0; i < 3; ++i) m_sound.blop();
      m_sound.blip();
      continue;
    }
    const bool typing = mode == PointerMode::Type || mode == PointerMode::SoftFont;
    // Slash and '?' always count as action keys; '.' counts only in the typing modes and space
    // only in fat bits, so elsewhere they fall through to the later steps.
    if (key.key_class == kSlash || ch == '?' || (typing && (ch == '.' || key.key_class == kDot)) ||
        (mode == PointerMode::FatBits && ch == ' ')) {
      follow();
      run_action(key, ActionCause::Key);
      continue;
    }
    if (key.key_class == kF1) {
      m_help.show(kHelpRange);
      continue;
    }
    if (key.key == kAltC) {
      m_view.refresh();
      continue;
    }
    if (key.key == kAltI) {
      location_display = !location_display;
      continue;
    }
    // F7 goes back to the last start and F8 to the last end, restoring the view origin and the
    // screen place together.
    if (key.key_class == kF7 || key.key_class == kF8) {
      const Remembered& back = key.key_class == kF7 ? last_start : last_end;
      m_view.set_origin(back.origin);
      x = back.x;
      y = back.y;
      m_view.refresh();
      follow();
      run_action(key, ActionCause::Jump);
      continue;
    }
    // Outside FirstPoint these two keys with no character run the action; 0x53 first toggles
    // floating.
    if (mode != PointerMode::FirstPoint && ch == 0 && (scan == 0x52 || scan == 0x53)) {
      if (scan == 0x53) floating = !floating;
      follow();
      run_action(key, ActionCause::Key);
      continue;
    }
    // follow runs before returning, so start matches the final pointer position.
    if (key.key_class == kF2 || key.key_class == kEnter) {
      follow();
      return key;
    }
    // Type mode runs no action on movement, only on keys.
    if (move(key)) {
      clamp_and_scroll();
      follow();
      if (mode != PointerMode::Type) run_action(key, ActionCause::Movement);
      continue;
    }
    // Any other key still reaches the action as a key.
    follow();
    run_action(key, ActionCause::Key);
  }
}

// floating is switched off, so while the first point is taken follow only records offsets. On F2,
// start is not stored; the caller learns of it through f2.
bool Pointer::take_point(bool* f2) {
  floating = false;
  const ui::KeyValue key = loop(PointerMode::FirstPoint);
  if (f2) *f2 = key.key_class == ui::kF2;
  if (key.key_class == ui::kEsc) return false;
  if (key.key_class == ui::kF2) return true;
  start = position();
  remember_start();
  return true;
}


ui::KeyValue Pointer::choose_range() {
  m_view.refresh();
  prompt(kUpperLeft);
  bool f2 = false;
  if (!take_point(&f2)) {
    m_view.refresh();
    ui::KeyValue esc;
    esc.key = ui::keycodes::kEsc;
    esc.key_class = ui::kEsc;
    return esc;
  }
  if (f2) {
    start = {0, 0};
    end = {(static_cast<std::int32_t>(m_page.width()) - 1) * 8, std::max(0, m_page.length() - 1)};
    m_view.refresh();
    ui::KeyValue enter;
    enter.key = ui::keycodes::kEnter;
    enter.key_class = ui::kEnter;
    return enter;
  }
  m_view.refresh();
  prompt(kLowerRight);
  const ui::KeyValue key = loop(PointerMode::RangeEnd);
  m_view.refresh();
  end = position();
  remember_end();
  // With colour planes each screen line stands for P page lines.
  const int planes = std::max<int>(1, m_screen.planes);
  if (planes > 1) {
    start.line *= planes;
    end.line *= planes;
  }
  return key;
}

// Like choose_range, with a third point read into size_point; Esc at the second corner returns at
// once.
ui::KeyValue Pointer::choose_range_and_size() {
  m_view.refresh();
  prompt(kUpperLeft);
  bool f2 = false;
  ui::KeyValue key;
  if (!take_point(&f2)) {
    m_view.refresh();
    key.key = ui::keycodes::kEsc;
    key.key_class = ui::kEsc;
    return key;
  }
  if (f2) {
    start = {0, 0};
    end = {(static_cast<std::int32_t>(m_page.width()) - 1) * 8, std::max(0, m_page.length() - 1)};
  } else {
    m_view.refresh();
    prompt(kLowerRight);
    key = loop(PointerMode::RangeEnd);
    m_view.refresh();
    if (key.key_class == ui::kEsc) return key;
    end = position();
    remember_end();
  }
  prompt(kRangeSize);
  key = loop(PointerMode::RangeEnd);
  m_view.refresh();
  size_point = position();
  return key;
}

// The offset recorded now is the one follow keeps from the next key on.
void Pointer::start_floating() {
  floating = true;
  const PagePoint p = position();
  m_float_dpel = p.pel - start.pel;
  m_float_dline = p.line - start.line;
}

Range Pointer::range() const {
  PagePoint a = start, b = end;
  if (a.pel > b.pel) std::swap(a.pel, b.pel);
  if (a.line > b.line) std::swap(a.line, b.line);
  Range r;
  r.left_byte = static_cast<std::uint32_t>(std::max(0, a.byte()));
  r.top_line = static_cast<std::uint32_t>(std::max(0, a.line));
  r.width_bytes = static_cast<std::uint32_t>(b.byte() - a.byte() + (b.bit() ? 1 : 0));
  r.height_lines = static_cast<std::uint32_t>(b.line - a.line);
  return r;
}

}  // namespace veldra::draw
