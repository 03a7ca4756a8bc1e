#pragma once
// A notice box drawn and left on the screen (the next refresh removes it),
// for the notices that wait for particular keys or for none at all.

#include <string_view>

#include "ui/screen_text.h"

namespace veldra::files {

inline void draw_box(ui::ScreenText& text, std::string_view lines, int x, int y) {
  text.left_margin = x;
  text.x = x;
  text.y = y;
  text.draw_notice_box(lines);
}

}  // namespace veldra::files
