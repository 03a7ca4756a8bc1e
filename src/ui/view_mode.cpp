/*
 * VIEW mode draws the prompt once, then loops forever: read a key, handle it, redraw. handle
 * checks the Alt-T, Alt-Z and Alt-L hooks by key code before it dispatches on key class to
 * scrolls, jumps, colour and palette toggles and mode switches. It is left only by exceptions:
 * EnterRootMenu on slash or F9, AbortToView after F5, F6 and F10, and AbandonLeaf on Esc when
 * entered from a leaf.
 */
#include "ui/view_mode.h"

#include "core/resume.h"

namespace veldra::ui {

void ViewMode::run(ViewEntry entry) {
  m_view.refresh();
  m_text.vertical_scale = 1;
  // The prompt starts with CR LF, so it is written one text line below y 32, and its lines return
  // to pel 64.
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 32;
  m_text.draw_run(kPrompt);
  for (;;) {
    const KeyValue key = m_keys.read();
    handle(key, entry);
    m_view.refresh();
  }
}

void ViewMode::handle(const KeyValue& key, ViewEntry entry) {
  const std::uint32_t w = m_page.width();
  switch (key.key) {
    case keycodes::kAltT:
      if (on_type) on_type();
      return;
    case keycodes::kAltZ:
      if (on_fat_bits_editor) on_fat_bits_editor();
      return;
    case keycodes::kAltL:
      if (on_line) on_line();
      return;
    default: break;
  }
  switch (key.key_class) {
    case kEsc:
      m_sound.blip();
      m_sound.blop();
      if (entry == ViewEntry::FromLeaf) throw core::AbandonLeaf{};
      return;
    case kEnter:
      m_sound.blip();
      m_sound.blop();
      return;
    case kLeft:
    case kRight: {
      // Counts are bytes of eight pels: Shift moves 1 byte, a repeat of 2 moves 24, any other
      // press 8.
      const int bytes = key.shifted() ? 1 : key.repeat == 2 ? 24 : 8;
      if (key.key_class == kLeft)
        m_view.scroll_left(bytes);
      else
        m_view.scroll_right(bytes);
      return;
    }
    case kUp:
    case kDown: {
      // Lines become bytes through the page width: at 128 bytes a line, four lines scroll 512
      // bytes.
      const std::uint32_t lines = key.shifted() ? 1 : key.repeat == 2 ? 16 : 4;
      if (key.key_class == kUp)
        m_view.scroll_up(lines * w);
      else
        m_view.scroll_down(lines * w);
      return;
    }
    case kPgUp: m_view.scroll_up(16384); return;
    case kPgDn: m_view.scroll_down(16384); return;
    case kCtrlPgUp: m_view.scroll_up(28672); return;
    case kCtrlPgDn: m_view.scroll_down(28672); return;
    case kHome: m_view.home(); return;
    case kEnd: m_view.end(); return;
    case kCtrlHome: m_view.top_same_column(); return;
    case kCtrlEnd: m_view.bottom_same_column(); return;
    case kCtrlLeft: m_view.screen_left(); return;
    case kCtrlRight: m_view.screen_right(); return;
    case kSlash:
    case kF9: throw core::EnterRootMenu{};
    case kF1:
      if (on_help) on_help();
      return;
    case kF3: m_modes.toggle_colours(); return;
    case kF4: m_modes.toggle_palette(); return;
    case kF5:
      m_modes.enter(0x06);
      throw core::AbortToView{};
    case kF6:
      m_modes.enter(0x04);
      throw core::AbortToView{};
    case kF10:
      if (on_quit_menu) on_quit_menu();
      throw core::AbortToView{};
    default: return;
  }
}

}  // namespace veldra::ui
