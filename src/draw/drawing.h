#pragma once
// Drawing into the page: dots through the fill pattern and apply mode, the
// one-pel line walk, lines of a width, boxes and ellipses, the rubber bands
// XORed onto the screen while the second point is chosen, and the LINE, BOX
// and ELLIPSE dialogues.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/breakpoints.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "display/screen_descriptor.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "platform/video.h"
#include "ui/settings.h"

namespace veldra::draw {

enum ApplyMode : int { kPunch = 0, kXor = 1, kOr = 2, kNegativePunch = 3, kNegativeXor = 4, kNegativeOr = 5 };

using Pattern = std::array<std::uint8_t, 16>;
const std::array<Pattern, 18>& fill_patterns();

// The one-pel line walk from p2 towards p1 (p1 itself is not visited): plot
// gets each dot; the walk stops at p1 or where `inside` says no.
void walk_line(PagePoint p1, PagePoint p2, const std::function<void(int, int)>& plot,
               const std::function<bool(int, int)>& inside);
// The dots of an axis-aligned ellipse around (0, 0) with radii rx and ry,
// each once.
std::vector<std::pair<int, int>> ellipse_dots(int rx, int ry);

class Drawing {
 public:
  Drawing(core::PageStore& page, const ui::SessionSettings& settings, display::View& view,
          platform::VideoHardware& hardware, const display::ScreenDescriptor& screen, Pointer& pointer,
          core::Progress& busy, const core::Breakpoints& breakpoints)
      : m_page(page), m_settings(settings), m_view(view), m_hw(hardware), m_screen(screen),
        m_pointer(pointer), m_busy(busy), m_breakpoints(breakpoints) {}

  bool pattern_bit(int x, int y) const;
  void lay_dot(int x, int y);
  // A line of the current width from p1 to p2; p1 is not drawn.
  void line(PagePoint p1, PagePoint p2);
  void box(PagePoint first, PagePoint second);
  // An ellipse around `centre` through the bounding box corner `size`, with
  // the current width growing outwards.
  void ellipse(PagePoint centre, PagePoint size);

  // The dialogues of the DRAW leaves.
  void line_dialogue();
  void box_dialogue();
  void ellipse_dialogue();

 private:
  bool in_page(int x, int y) const;
  void xor_screen_dot(int x, int y);
  bool on_screen(int x, int y) const;
  PagePoint to_screen(PagePoint p) const;
  void band_line(PagePoint p1, PagePoint p2);
  void band_box(PagePoint first, PagePoint second);
  void band_ellipse(PagePoint centre, PagePoint size);
  // Draws a rubber band, taking the previous one off first if it is still
  // on the screen.
  void rubber_band(const std::function<void()>& draw_band);
  std::vector<std::pair<int, int>> ellipse_outline(PagePoint centre, PagePoint size, int width) const;
  void prepare_drawing();
  // The dialogues' two steps: take the first point; drag the second with a
  // rubber band from the first. False on Esc or any key but Enter.
  bool first_point(const char* prompt);
  bool second_point(const char* prompt, PointerMode mode,
                    const std::function<void(PagePoint from, PagePoint to)>& band);

  core::PageStore& m_page;
  const ui::SessionSettings& m_settings;
  display::View& m_view;
  platform::VideoHardware& m_hw;
  const display::ScreenDescriptor& m_screen;
  Pointer& m_pointer;
  core::Progress& m_busy;
  const core::Breakpoints& m_breakpoints;
  std::function<void()> m_band_on_screen;
  std::uint64_t m_band_refresh = 0;
};

}  // namespace veldra::draw
