#pragma once
// Boxed notices over the picture that wait for a key, the settings notice,
// and the one-line text editor used by every prompt.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "display/view.h"
#include "ui/keys.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::ui {

enum class AfterNotice { Return, LeaveMenuLevel };
enum class NoticeSound { Blip, Silent };

class Notices {
 public:
  static constexpr std::size_t kInputBufferBytes = 128;

  Notices(ScreenText& text, KeyRoutine& keys, Sound& sound, display::View& view)
      : m_text(text), m_keys(keys), m_sound(sound), m_view(view) {}

  // Draws the box at (x, y) with the left margin there, waits for any key,
  // sounds, refreshes (which removes the box), sets the margin back to 0 and
  // returns or leaves the current menu level.
  void show(std::string_view text, int x, int y, NoticeSound sound, AfterNotice after);
  // "The default setting has been changed" with a title and a value; ends
  // by leaving the menu level.
  void settings(std::string_view title, std::string_view value);
  static std::string settings_text(std::string_view title, std::string_view value);

  // Asks whether an existing file may be written over: refreshes, writes
  // the name and the question at (64, 64) and waits for Y or N.
  bool confirm_overwrite(std::string_view name);

  // The line editor on the shared input buffer: n cells at (x, y). Returns
  // the key that ended it (Esc, Enter or F1).
  KeyValue edit_field(int x, int y, int n);
  // "Enter Page:" with a four-cell field preset to "1"; F1 shows the help
  // (file name panel) and starts the prompt again. Returns Esc or Enter; the
  // number is in the input buffer.
  KeyValue page_number_prompt(const std::function<void()>& help);

  std::array<char, kInputBufferBytes + 1>& input() { return m_input; }
  std::string input_text() const;
  void set_input(std::string_view text);

 private:
  ScreenText& m_text;
  KeyRoutine& m_keys;
  Sound& m_sound;
  display::View& m_view;
  // One extra zero so that the editor's shift on Delete may read a byte past
  // a full-length field.
  std::array<char, kInputBufferBytes + 1> m_input{};
};

}  // namespace veldra::ui
