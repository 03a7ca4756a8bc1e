/*
 * Runs one level of the menu tree at a time: run_level draws the bar and reads keys, and choose
 * either calls run_level again for a submenu or runs the leaf's handler, so each open level is one
 * call on the stack. Levels end by exceptions: LeaveMenuLevel closes the level whose run_level
 * catches it, AbandonLeaf ends only a handler, and AbortToView passes out through every level.
 * m_marker, m_waiting and m_leaf_depth follow these calls for the header's getters.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/resume.h"

namespace veldra::ui {

void MenuEngine::draw_marker() {
  // The next line divides by the bank count.
  if (m_screen.banks == 0) return;
  // The row rounds 13 down to a multiple of the bank count: 1 bank gives 13, and 2, 3 or 4 banks
  // give 12.
  const int line = (13 / m_screen.banks) * m_screen.banks;
  const int s = m_screen.bytes_per_line;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s), 0);
  // Sets 40 pels from the marker, clipped to the line: at marker 64 they fill bytes 8 to 12.
  for (int x = std::max(0, m_marker); x < m_marker + 40 && x < s * 8; ++x)
    bytes[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  m_hw.write_run(m_screen.segment, m_screen.line_offset(line), bytes.data(), bytes.size());
}

void MenuEngine::draw_level(const MenuNode& node, int highlight) {
  // Items are 64 pels apart, so a redraw puts the marker back on its item even after mouse steps
  // left it between items.
  m_marker = 64 * highlight;
  m_text.set_current_font(m_screen.low_resolution() ? 1 : 0);
  if (m_keys.macro_playing()) return;  // nothing is drawn while a macro plays
  m_text.vertical_scale = 1;
  m_text.x = 0;
  m_text.y = 0;
  m_text.draw_field(node.labels, 79);
  m_text.x = 64 * highlight;
  m_text.y = 0;
  m_text.invert_cells(7);
  draw_marker();
  m_text.x = 0;
  m_text.y = 16;
  const MenuNode* child = node.children[static_cast<std::size_t>(highlight)];
  m_text.draw_field(child ? child->description : "Feature not yet installed - I am working on it!", 79);
}

KeyValue MenuEngine::wait_key() {
  for (;;) {
    // A playing macro drives the menu too, so that a command tail can walk
    // any path of the tree.
    if (m_keys.macro_playing()) return m_keys.read();
    if (m_keys.mouse_present()) {
      if (auto key = m_keys.poll_mouse()) return *key;
    }
    if (auto key = m_keys.poll_keyboard()) return *key;
    m_host.wait_for_input();
  }
}

KeyValue MenuEngine::wait_level_key(const MenuNode& node) {
  // Restored however the wait ends: a break thrown from it leaves no level
  // waiting.
  struct Waiting {
    const MenuNode*& slot;
    const MenuNode* before;
    ~Waiting() { slot = before; }
  } waiting{m_waiting, m_waiting};
  m_waiting = &node;
  return wait_key();
}

void MenuEngine::not_installed() {
  m_sound.blip();
  m_sound.blop();
  m_sound.blip();
  m_text.left_margin = 100;
  m_text.x = 100;
  m_text.y = 64;
  m_text.draw_notice_box(kNotInstalledText);
  m_keys.read();
  m_view.refresh();
  throw core::LeaveMenuLevel{};
}

void MenuEngine::choose(const MenuNode& node, int item) {
  const MenuNode* child = node.children[static_cast<std::size_t>(item)];
  // not_installed always throws, so past this line child is non-null and installed.
  if (!child || !child->installed) not_installed();
  if (child->is_menu()) {
    run_level(*child, 0);
    return;
  }
  const auto handler = m_handlers.find(child->id);
  if (handler == m_handlers.end()) not_installed();
  m_breakpoints.point(3);
  ++m_leaf_depth;
  try {
    // An AbandonLeaf ends only the handler and the level is redrawn; anything else leaves with the
    // depth restored.
    handler->second();
  } catch (const core::AbandonLeaf&) {
  } catch (...) {
    --m_leaf_depth;
    throw;
  }
  --m_leaf_depth;
}

void MenuEngine::run_level(const MenuNode& node, int item) {
  const int count = node.item_count();
  if (count == 0) return;
  int highlight = std::clamp(item, 0, count - 1);
  try {
    for (;;) {
      draw_level(node, highlight);
      // Keys that change nothing set redraw back to false, and the level waits again without
      // drawing.
      for (bool redraw = false; !redraw;) {
        const KeyValue key = wait_level_key(node);
        redraw = true;
        switch (key.key_class) {
          case kEsc:
            m_text.restore_default_font();
            return;
          case kEnter: choose(node, highlight); break;
          case kLeft:
          case kRight: {
            const int direction = key.key_class == kRight ? 1 : -1;
            if (key.from_mouse) {
              // Sixteen mouse steps move the highlight by one item; the
              // marker shows the way there.
              m_marker += 4 * direction;
              // From marker 64, sixteen steps right reach 128, and only then does the highlight
              // move to item 2.
              if (m_marker % 64 != 0) {
                if (!m_keys.macro_playing()) draw_marker();
                redraw = false;
                break;
              }
            }
            // Wraps both ways: with 6 items, left from item 0 gives item 5.
            highlight = (highlight + direction + count) % count;
            break;
          }
          case kF1:
            if (m_help) m_help();
            break;
          case kF10: throw core::AbortToView{};
          default: {
            const int c = std::toupper(key.character());
            if (!std::isalnum(c)) {
              redraw = false;
              break;
            }
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
              const std::string_view label = node.label(i);
              // The first label whose first character equals the upper-cased key wins, so a label
              // starting with a lower-case letter is never matched.
              if (!label.empty() && static_cast<unsigned char>(label[0]) == c) found = i;
            }
            if (found < 0) {
              redraw = false;
              break;
            }
            m_sound.say(static_cast<char>(c));
            highlight = found;
            draw_level(node, highlight);
            choose(node, highlight);
            break;
          }
        }
      }
    }
  } catch (const core::LeaveMenuLevel&) {
  }
}

}  // namespace veldra::ui
