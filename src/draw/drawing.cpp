/*
 * Draws into the page, where pel x of line y is bit 7 - (x & 7) of byte y * W + x / 8. lay_dot
 * mixes the fill pattern with the apply mode, and line, box and ellipse feed it from walk_line and
 * ellipse_dots. Rubber bands use the same walks but XOR dots straight into display memory, so the
 * page stays untouched and a second XOR takes a band off. Each dialogue refreshes, takes a first
 * point, drags the second with a band redrawn on every pointer action, then draws into the page.
 */
#include "draw/drawing.h"

#include <algorithm>
#include <cstdlib>

namespace veldra::draw {

namespace {

// Each pattern is a 16 x 8 tile with two bytes per line; pattern_bit picks byte 2 * (y & 7) plus
// the odd or even byte column. The first pattern sets every pel and the second none.
const std::array<Pattern, 18> kPatterns = {{
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA},
    {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
    {0x99, 0x99, 0xCC, 0xCC, 0x66, 0x66, 0x33, 0x33, 0x99, 0x99, 0xCC, 0xCC, 0x66, 0x66, 0x33, 0x33},
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},
    {0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
    {0x0F, 0x80, 0x10, 0x40, 0x20, 0x20, 0x40, 0x10, 0x80, 0x0F, 0x40, 0x10, 0x20, 0x20, 0x10, 0x40},
    {0x18, 0x18, 0x7E, 0x7E, 0xDB, 0xDB, 0x78, 0x78, 0x1E, 0x1E, 0xDB, 0xDB, 0x7E, 0x7E, 0x18, 0x18},
    {0x7E, 0x7E, 0x81, 0x81, 0xA5, 0xA5, 0x81, 0x81, 0xBD, 0xBD, 0x99, 0x99, 0x81, 0x81, 0x7E, 0x7E},
    {0x0F, 0xE0, 0x33, 0x98, 0x46, 0xC4, 0x8C, 0x62, 0x46, 0xC4, 0x33, 0x98, 0x0F, 0xE0, 0x00, 0x00},
    {0x8A, 0x51, 0x65, 0xA6, 0xDB, 0xDB, 0x37, 0xEC, 0xFF, 0xFF, 0x37, 0xEC, 0xDB, 0xDB, 0x65, 0xA6},
    {0x12, 0x0A, 0x8C, 0x50, 0x12, 0x0C, 0x44, 0x81, 0x18, 0x29, 0x21, 0x90, 0x08, 0x42, 0x89, 0x11},
    {0x88, 0x11, 0x44, 0x22, 0x22, 0x44, 0x11, 0x88, 0x88, 0x11, 0x44, 0x22, 0x22, 0x44, 0x11, 0x88},
    {0x79, 0x9F, 0x04, 0xA0, 0x32, 0xC7, 0x7F, 0xF8, 0x32, 0xC7, 0x04, 0xA0, 0x79, 0x9F, 0x00, 0x00},
    {0x00, 0x00, 0x1E, 0xF0, 0x7F, 0xFC, 0xC3, 0x86, 0x3C, 0x78, 0x1F, 0xF0, 0x07, 0xC0, 0x00, 0x00},
}};

// -1, 0 or 1 by the sign of v.
int sign(int v) { return (v > 0) - (v < 0); }

constexpr const char* kStartPrompt =
    "Move the pointer to the starting position\r\n  and press ENTER. Press Esc to Escape.\r\n"
    "  (press Alt-C to clear this message)";
constexpr const char* kEndPrompt =
    "Move the pointer to the ending position\r\n  and press ENTER. Press Esc to Escape.\r\n"
    "  (press Alt-C to clear this message)";
constexpr const char* kCentrePrompt =
    "Move the pointer to the center of circle\r\n and press ENTER. Press Esc to Escape.\r\n"
    "  (press Alt-C to clear this message)";
constexpr const char* kSizePrompt =
    " Move the pointer to size the circle\r\nand press ENTER. Press Esc to Escape.\r\n"
    " (press Alt-C to clear this message)";

}  // namespace

// The same table pattern_bit reads.
const std::array<Pattern, 18>& fill_patterns() { return kPatterns; }

void walk_line(PagePoint p1, PagePoint p2, const std::function<void(int, int)>& plot,
               const std::function<bool(int, int)>& inside) {
  // Axis-parallel lines just step. Otherwise e picks the axis: e > 0 steps y and takes adx off,
  // else x steps and ady is added. skip drops the dot reached by a minor-axis step, so an x-major
  // line gets one dot per column. p2 is plotted without asking `inside`, so plot must check bounds
  // itself. Example p2 = (0,0), p1 = (3,1): dots (0,0), (1,0) and (2,1); (1,1) is skipped and the
  // walk stops at (3,1) unplotted.
  const int dx = p1.pel - p2.pel, dy = p1.line - p2.line;
  if (dx == 0 && dy == 0) return;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const bool x_major = dx != 0 && dy != 0 && ady <= adx;
  const bool y_major = dx != 0 && dy != 0 && ady > adx;
  int e = 0;
  bool skip = false;
  int x = p2.pel, y = p2.line;
  for (;;) {
    if (skip)
      skip = false;
    else
      plot(x, y);
    if (dy == 0) {
      x += sign(dx);
    } else if (dx == 0) {
      y += sign(dy);
    } else if (e > 0) {
      y += sign(dy);
      skip = x_major;
      e -= adx;
    } else {
      x += sign(dx);
      skip = y_major;
      e += ady;
    }
    // The test follows each move, so neither p1 nor the first dot outside is plotted.
    if (!inside(x, y) || (x == p1.pel && y == p1.line)) return;
  }
}

std::vector<std::pair<int, int>> ellipse_dots(int rx, int ry) {
  std::vector<std::pair<int, int>> dots;
  rx = std::abs(rx);
  ry = std::abs(ry);
  auto four = [&dots](int x, int y) {
    dots.emplace_back(x, y);
    dots.emplace_back(-x, y);
    dots.emplace_back(x, -y);
    dots.emplace_back(-x, -y);
  };
  // A zero radius gives a straight segment through the centre: rx = 3 and ry = 0 give the seven
  // dots (-3,0) to (3,0); both zero give (0,0) alone.
  if (rx == 0 || ry == 0) {
    for (int x = -rx; x <= rx; ++x)
      for (int y = -ry; y <= ry; ++y)
        if (x == 0 || y == 0) dots.emplace_back(x, y);
  } else {
    // Midpoint walk of the first quadrant, in integers scaled by 4.
    const std::int64_t a2 = static_cast<std::int64_t>(rx) * rx, b2 = static_cast<std::int64_t>(ry) * ry;
    // Region 1 starts at the top (0, ry) and runs while the slope is shallower than 1 (b2 x <= a2
    // y); region 2 starts at (rx, 0) and climbs while it is steeper. Example rx = ry = 1: region 1
    // gives (0,1), region 2 gives (1,0), and mirroring yields four dots.
    std::int64_t x = 0, y = ry;
    std::int64_t d = 4 * b2 - 4 * a2 * ry + a2;
    while (b2 * x <= a2 * y) {
      four(static_cast<int>(x), static_cast<int>(y));
      if (d >= 0) {
        --y;
        d -= 8 * a2 * y;
      }
      ++x;
      d += 4 * b2 * (2 * x + 1);
    }
    x = rx;
    y = 0;
    d = 4 * a2 - 4 * b2 * rx + b2;
    while (a2 * y <= b2 * x) {
      four(static_cast<int>(x), static_cast<int>(y));
      if (d >= 0) {
        --x;
        d -= 8 * b2 * x;
      }
      ++y;
      d += 4 * a2 * (2 * y + 1);
    }
  }
  // Mirroring repeats the dots on the axes, and the two regions can meet at the same dot; sorting
  // by x then y and unique keep each dot once.
  std::sort(dots.begin(), dots.end());
  dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
  return dots;
}

bool Drawing::in_page(int x, int y) const {
  // x is a pel, so its byte x >> 3 is checked against the width in bytes; negative values fail
  // first.
  return x >= 0 && y >= 0 && (x >> 3) < static_cast<int>(m_page.width()) && y < static_cast<int>(m_page.length());
}

bool Drawing::pattern_bit(int x, int y) const {
  // A fill_pattern setting out of range clamps to the first or last pattern.
  const Pattern& p = kPatterns[static_cast<std::size_t>(std::clamp(m_settings.fill_pattern, 0, 17))];
  const std::uint8_t byte = p[static_cast<std::size_t>(2 * (y & 7) + ((x >> 3) & 1))];
  return (byte >> (7 - (x & 7))) & 1;
}

void Drawing::lay_dot(int x, int y) {
  if (!in_page(x, y)) return;
  const int mode = m_settings.apply_mode;
  bool p = pattern_bit(x, y);
  // The negative modes invert the pattern bit first and then act like their plain counterparts.
  if (mode >= kNegativePunch) p = !p;
  std::uint8_t* byte = m_page.at(core::Cursor::One, static_cast<std::uint32_t>(y) * m_page.width() +
                                                       static_cast<std::uint32_t>(x >> 3));
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
  // XOR flips, and OR sets, only where the pattern bit is 1. Punch, and any mode not named, writes
  // the bit as it is, so pattern 1 in punch clears the dots.
  switch (mode) {
    case kXor:
    case kNegativeXor:
      if (p) *byte ^= mask;
      break;
    case kOr:
    case kNegativeOr:
      if (p) *byte |= mask;
      break;
    default: *byte = static_cast<std::uint8_t>(p ? (*byte | mask) : (*byte & ~mask)); break;
  }
}

void Drawing::prepare_drawing() {
  // Runs once per line or ellipse call, so a box runs it four times.
  m_busy.step();
  m_breakpoints.point(9);
}

void Drawing::line(PagePoint p1, PagePoint p2) {
  prepare_drawing();
  const int width = std::max(1, m_settings.line_width);
  auto plot = [this](int x, int y) { lay_dot(x, y); };
  auto inside = [this](int x, int y) { return in_page(x, y); };
  // Width copies are walked, each shifted one pel from the last: one pel right when both ends give
  // the same byte(), one line down for horizontal lines, down-right when p1 is above p2, and
  // up-left otherwise. A width of 0 or less draws one line.
  for (int i = 0; i < width; ++i) {
    walk_line(p1, p2, plot, inside);
    // The next parallel line.
    if (p1.byte() == p2.byte()) {
      ++p1.pel;
      ++p2.pel;
    } else if (p1.line == p2.line) {
      ++p1.line;
      ++p2.line;
    } else if (p1.line < p2.line) {
      ++p1.pel, ++p2.pel, ++p1.line, ++p2.line;
    } else {
      --p1.pel, --p2.pel, --p1.line, --p2.line;
    }
  }
}

void Drawing::box(PagePoint s, PagePoint e) {
  // Each side runs from its second argument and stops before its first.
  line({s.pel, e.line}, e);
  line({e.pel, s.line}, e);
  line(s, {e.pel, s.line});
  line(s, {s.pel, e.line});
}

std::vector<std::pair<int, int>> Drawing::ellipse_outline(PagePoint centre, PagePoint size, int width) const {
  // The radii are the distances from the centre to the size point, and ring i widens both by i;
  // width 2 with rx = 5 and ry = 3 gives rings 5 x 3 and 6 x 4.
  const int rx = std::abs(size.pel - centre.pel), ry = std::abs(size.line - centre.line);
  std::vector<std::pair<int, int>> dots;
  for (int i = 0; i < width; ++i) {
    for (const auto& [dx, dy] : ellipse_dots(rx + i, ry + i)) dots.emplace_back(centre.pel + dx, centre.line + dy);
  }
  // Each dot once, so that the XOR modes do not cancel where rings touch.
  std::sort(dots.begin(), dots.end());
  dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
  return dots;
}

void Drawing::ellipse(PagePoint centre, PagePoint size) {
  prepare_drawing();
  // lay_dot drops the dots that fall off the page.
  for (const auto& [x, y] : ellipse_outline(centre, size, std::max(1, m_settings.line_width))) lay_dot(x, y);
}

// Rubber bands: one-pel figures XORed onto the screen.

PagePoint Drawing::to_screen(PagePoint p) const {
  // Page pels become screen pels; the origin column is in bytes, hence the factor of 8.
  return {p.pel - static_cast<std::int32_t>(m_view.origin_column()) * 8,
          p.line - static_cast<std::int32_t>(m_view.origin_line())};
}

bool Drawing::on_screen(int x, int y) const {
  return x >= 0 && y >= 0 && x < 8 * m_screen.bytes_per_line && y < m_screen.screen_lines();
}

void Drawing::xor_screen_dot(int x, int y) {
  if (!on_screen(x, y)) return;
  // Touches display memory only; XORing the same dot twice restores it.
  const auto offset = static_cast<std::uint16_t>(m_screen.line_offset(y) + (x >> 3));
  m_hw.write(m_screen.segment, offset,
             static_cast<std::uint8_t>(m_hw.read(m_screen.segment, offset) ^ (0x80 >> (x & 7))));
}

void Drawing::band_line(PagePoint p1, PagePoint p2) {
  walk_line(to_screen(p1), to_screen(p2), [this](int x, int y) { xor_screen_dot(x, y); },
            [this](int x, int y) { return on_screen(x, y); });
}

void Drawing::band_box(PagePoint s, PagePoint e) {
  band_line({s.pel, e.line}, e);
  band_line({e.pel, s.line}, e);
  band_line(s, {e.pel, s.line});
  band_line(s, {s.pel, e.line});
}

void Drawing::band_ellipse(PagePoint centre, PagePoint size) {
  for (const auto& [x, y] : ellipse_outline(centre, size, 1)) {
    const PagePoint p = to_screen({x, y});
    xor_screen_dot(p.pel, p.line);
  }
}

void Drawing::rubber_band(const std::function<void()>& draw_band) {
  // The old band is XORed off only if no refresh has come since it was drawn. After a refresh it
  // is already gone, and XORing it again would draw it back.
  if (m_band_on_screen && m_band_refresh == m_view.refresh_count()) m_band_on_screen();
  m_band_on_screen = draw_band;
  m_band_refresh = m_view.refresh_count();
  draw_band();
}

bool Drawing::first_point(const char* text) {
  // Refreshes first so the screen shows only the page before the prompt; after a refused point it
  // refreshes again before returning false.
  m_view.refresh();
  m_pointer.prompt(text);
  if (m_pointer.take_point()) return true;
  m_view.refresh();
  return false;
}

bool Drawing::second_point(const char* text, PointerMode mode,
                           const std::function<void(PagePoint from, PagePoint to)>& band) {
  m_view.refresh();
  m_pointer.prompt(text);
  // Cleared so the first pointer action has no band to take off; the refresh above has already
  // removed any old one.
  m_band_on_screen = nullptr;
  // from stays fixed at the first point; each pointer action draws the band from it to the current
  // position.
  const PagePoint from = m_pointer.start;
  const ui::KeyValue key = m_pointer.loop(mode, [&](const ui::KeyValue&, ActionCause) {
    const PagePoint to = m_pointer.position();
    // Captured by value, so the stored band stays valid after this callback returns.
    rubber_band([band, from, to] { band(from, to); });
  });
  // Only an Enter-class key accepts; any other key ends the dialogue.
  return key.key_class == ui::kEnter;
}

void Drawing::line_dialogue() {
  if (!first_point(kStartPrompt)) return;
  // A polyline: each end point starts the next line.
  for (;;) {
    const PagePoint from = m_pointer.start;
    if (!second_point(kEndPrompt, PointerMode::LineBand, [this](PagePoint a, PagePoint b) { band_line(a, b); }))
      return;
    // The refresh wipes the last band before the line goes into the page; the refresh in the next
    // second_point shows it.
    m_view.refresh();
    line(from, m_pointer.position());
    // The end point becomes the next start; lines already drawn stay when the loop ends.
    m_pointer.start = m_pointer.position();
    m_pointer.remember_start();
    m_pointer.last_end.origin = m_view.origin();
  }
}

void Drawing::box_dialogue() {
  if (!first_point(kStartPrompt)) return;
  const PagePoint from = m_pointer.start;
  if (!second_point(kEndPrompt, PointerMode::BoxBand, [this](PagePoint a, PagePoint b) { band_box(a, b); }))
    return;
  // Drawn into the page first, so the refresh both shows the box and removes the band.
  box(from, m_pointer.position());
  m_view.refresh();
  m_pointer.start = m_pointer.position();
}

void Drawing::ellipse_dialogue() {
  if (!first_point(kCentrePrompt)) return;
  const PagePoint centre = m_pointer.start;
  if (!second_point(kSizePrompt, PointerMode::EllipseSize,
                    [this](PagePoint a, PagePoint b) { band_ellipse(a, b); }))
    return;
  ellipse(centre, m_pointer.position());
  m_view.refresh();
  // The size point becomes the pointer's start, as the box's end point does.
  m_pointer.start = m_pointer.position();
}

}  // namespace veldra::draw
