#pragma once
// The finger-shaped pointer and the pointer loop every pointing command
// shares: taking a point, choosing a range (with its inverted highlight), a
// range and a size, the floating range, the last start and end, and the
// location display.

#include <array>
#include <cstdint>
#include <functional>

#include "core/page_geometry.h"
#include "core/page_store.h"
#include "display/screen_descriptor.h"
#include "display/view.h"
#include "platform/video.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::draw {

// The pointer chooses places and ranges of the page.
using core::PagePoint;
using core::Range;

enum class PointerMode {
  FirstPoint = 0,   // nothing after a key
  RangeEnd = 1,     // the range highlight
  BoxBand = 2,      // rubber-band box
  LineBand = 3,     // rubber-band line
  Type = 4,         // typing
  FatBits = 5,      // setting and clearing dots
  EllipseSize = 6,  // sizing an ellipse
  SoftFont = 7,     // typing with a soft font
};

// Why the mode action runs.
enum class ActionCause { Key, Movement, Jump };

class Pointer {
 public:
  using Action = std::function<void(const ui::KeyValue& key, ActionCause cause)>;
  // The prompts of the range choosers.
  static constexpr const char* kUpperLeft =
      "Move the pointer to the upper left corner\r\n  and press ENTER. Press Esc to Escape.\r\n"
      "  (press Alt-C to clear this message)";
  static constexpr const char* kLowerRight =
      "Move the pointer to the lower right corner\r\n  and press ENTER. Press Esc to Escape.\r\n"
      "  (press Alt-C to clear this message)";
  static constexpr const char* kRangeSize =
      "Move the pointer to the range size\r\nand press ENTER. Press Esc to Escape.\r\n"
      "(press Alt-C to clear this message)";
  static constexpr int kStartX = 128;
  static constexpr int kStartY = 80;

  Pointer(display::View& view, platform::VideoHardware& hardware, const display::ScreenDescriptor& screen,
          core::PageStore& page, ui::KeyRoutine& keys, ui::ScreenText& text, ui::Sound& sound, ui::Help& help)
      : m_view(view), m_hw(hardware), m_screen(screen), m_page(page), m_keys(keys), m_text(text),
        m_sound(sound), m_help(help) {}

  // The shared loop: returns the key that ended it (Enter, Esc or F2). The
  // action runs after keys as the mode says; modes 1 (highlight) and 0 have
  // their own.
  ui::KeyValue loop(PointerMode mode, const Action& action = {});

  // Take a point: false on Esc. With F2 nothing is stored; `f2` tells.
  bool take_point(bool* f2 = nullptr);
  // Choose a range: the key that ended it (the caller goes on only on Enter).
  ui::KeyValue choose_range();
  ui::KeyValue choose_range_and_size();
  Range range() const;  // from the start and end corners

  // Pointer in screen pels; its place in the page.
  int x = kStartX;
  int y = kStartY;
  PagePoint position() const;

  PagePoint start;
  PagePoint end;
  PagePoint size_point;
  struct Remembered {
    std::uint32_t origin = 0;
    int x = kStartX;
    int y = kStartY;
  };
  Remembered last_start;
  Remembered last_end;
  void remember_start() { last_start = {m_view.origin(), x, y}; }
  void remember_end() { last_end = {m_view.origin(), x, y}; }

  bool floating = false;
  // Switches the floating range on with the start corner where it is now:
  // from here on it keeps its present offset from the pointer.
  void start_floating();
  bool location_display = false;

  // Draws the finger at the pointer (removing it from where it was).
  void draw();
  // Takes the finger off the screen if it is there.
  void remove();
  void show_location();
  // Prompt lines over the picture at the top left.
  void prompt(const char* text);
  // Puts the pointer back on the screen, scrolling the view as needed.
  void clamp_and_scroll();

  // The finger and its three variants: 24 rows of 4 bytes.
  using Bitmap = std::array<std::uint8_t, 96>;
  static const Bitmap& finger(bool mirrored, bool upside_down);

 private:
  bool move(const ui::KeyValue& key);  // true when the key was a movement key
  void follow();                       // page position, floating start
  void draw_highlight();
  void xor_bitmap(const Bitmap& bitmap, int left, int top);
  void invert_rect(int left_byte, int top, int right_byte, int bottom);

  display::View& m_view;
  platform::VideoHardware& m_hw;
  const display::ScreenDescriptor& m_screen;
  core::PageStore& m_page;
  ui::KeyRoutine& m_keys;
  ui::ScreenText& m_text;
  ui::Sound& m_sound;
  ui::Help& m_help;

  bool m_drawn = false;
  int m_drawn_x = 0, m_drawn_y = 0;
  std::uint64_t m_drawn_refresh = 0;
  std::uint64_t m_highlight_refresh = 0;
  int m_float_dpel = 0, m_float_dline = 0;
  bool m_highlight = false;
  int m_highlight_rect[4] = {0, 0, 0, 0};
};

}  // namespace veldra::draw
