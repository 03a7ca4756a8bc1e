#pragma once
// VIEW mode: no menu on the screen, the cursor keys move the picture. It
// never returns; it is left by showing the root menu or by an abort.

#include <functional>

#include "core/page_store.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "ui/keys.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::ui {

enum class ViewEntry { FromMenu, FromLeaf };

class ViewMode {
 public:
  static constexpr const char* kPrompt = "\r\nPress the \"/\" key to return to menu\r\n";

  ViewMode(display::View& view, KeyRoutine& keys, ScreenText& text, Sound& sound,
           display::VideoModes& modes, const core::PageStore& page)
      : m_view(view), m_keys(keys), m_text(text), m_sound(sound), m_modes(modes), m_page(page) {}

  // F10 shows the QUIT menu; F1 the help panels; Alt-T, Alt-Z and Alt-L
  // start typing, the fat-bits editor and a line. Unset hooks do nothing.
  std::function<void()> on_quit_menu;
  std::function<void()> on_help;
  std::function<void()> on_type;
  std::function<void()> on_fat_bits_editor;
  std::function<void()> on_line;

  [[noreturn]] void run(ViewEntry entry);
  // One key of VIEW mode (without the refresh that follows it).
  void handle(const KeyValue& key, ViewEntry entry);

 private:
  display::View& m_view;
  KeyRoutine& m_keys;
  ScreenText& m_text;
  Sound& m_sound;
  display::VideoModes& m_modes;
  const core::PageStore& m_page;
};

}  // namespace veldra::ui
