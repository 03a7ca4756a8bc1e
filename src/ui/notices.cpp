/*
 * Shows boxed messages that wait for a key, and runs the one-line editor that every prompt shares.
 * Each routine places ScreenText by setting its x, y and left margin directly before it draws, and
 * reads keys through KeyRoutine. show() and settings() can end by throwing LeaveMenuLevel, which
 * takes the caller's menu up a level. The editor works in place on the single input buffer:
 * set_input() before edit_field() presets what the user sees, and input_text() afterwards reads
 * the result up to its first zero.
 */
#include "ui/notices.h"

#include <algorithm>
#include <cstring>

#include "core/resume.h"

namespace veldra::ui {

void Notices::show(std::string_view text, int x, int y, NoticeSound sound, AfterNotice after) {
  m_text.left_margin = x;
  m_text.x = x;
  m_text.y = y;
  m_text.draw_notice_box(text);
  m_keys.read();
  if (sound == NoticeSound::Blip) m_sound.blip();
  m_view.refresh();
  // The margin is put back before the optional throw, so a notice that leaves the menu level still
  // restores it.
  m_text.left_margin = 0;
  if (after == AfterNotice::LeaveMenuLevel) throw core::LeaveMenuLevel{};
}

std::string Notices::settings_text(std::string_view title, std::string_view value) {
  auto field = [](std::string_view s, std::size_t n) {
    std::string out(n, ' ');
    // find gives npos when the text has no zero, so the copy length is the least of the text size,
    // the width and the part before any zero. Shorter texts stay padded with the blanks from the
    // constructor.
    const std::size_t len = std::min({s.size(), n, s.find('\0')});
    std::copy_n(s.begin(), len, out.begin());
    return out;
  };
  // Each of the three upper lines comes to 47 characters (3 + 36 + 8, then 9 + 28 + 10, then 38 +
  // 9). The box is therefore 51 cells wide whatever the title and value are.
  std::string text = "   The default setting has been changed        \n";
  text += "     TO: " + field(value, 28) + std::string(10, ' ') + "\n";
  text += field(title, 38) + std::string(9, ' ') + "\n";
  text += "         PRESS ANY KEY TO CONTINUE";
  return text;
}

void Notices::settings(std::string_view title, std::string_view value) {
  show(settings_text(title, value), 64, 48, NoticeSound::Blip, AfterNotice::LeaveMenuLevel);
}

bool Notices::confirm_overwrite(std::string_view name) {
  m_view.refresh();
  m_text.left_margin = 64;
  m_text.x = 64;
  m_text.y = 64;
  m_text.draw_run(std::string(name) + " already exists. Write over it? (y/n)");
  for (;;) {
    // Only Y or N, in either case, ends the wait; every other key is read and ignored.
    const std::uint8_t c = m_keys.read().character();
    if (c == 'Y' || c == 'y') return true;
    if (c == 'N' || c == 'n') return false;
  }
}

KeyValue Notices::page_number_prompt(const std::function<void()>& help) {
  for (;;) {
    m_text.left_margin = 0;
    m_text.x = 0;
    m_text.y = 15;
    m_text.draw_notice_box("Enter Page:     ");
    // The preset is written again on every pass, so after the help the field starts over at 1.
    set_input("1");
    // With the box at x 0, x 112 is cell 14: one frame cell, one blank, the 11 cells of "Enter
    // Page:" and one more blank. The first text row lies one font height below the top frame, so
    // the four cells fill the spaces after the label.
    const KeyValue key = edit_field(112, 15 + m_text.font_height(), 4);
    if (key.scan() != 0x3B) return key;
    if (help) help();
  }
}

std::string Notices::input_text() const {
  return std::string(m_input.data(), strnlen(m_input.data(), kInputBufferBytes));
}

void Notices::set_input(std::string_view text) {
  m_input.fill(0);
  // No more than 128 bytes are copied after the fill, so the extra last byte of the array stays
  // zero.
  std::copy_n(text.begin(), std::min(text.size(), kInputBufferBytes), m_input.begin());
}

KeyValue Notices::edit_field(int field_x, int field_y, int n) {
  n = std::clamp(n, 0, static_cast<int>(kInputBufferBytes));
  const std::uint16_t saved_attribute = m_text.attribute();
  m_text.set_attribute(kWhiteOnBlack);
  char* buf = m_input.data();

  // The text ends at the first zero or blank; everything after it is cleared.
  int p = 0;
  while (p < n && buf[p] != 0 && buf[p] != ' ') ++p;
  for (int i = p + 1; i < n; ++i) buf[i] = 0;

  auto draw_all = [&] {
    m_text.x = field_x;
    m_text.y = field_y;
    m_text.draw_field(std::string_view(buf, static_cast<std::size_t>(n)), n);
  };
  auto draw_cell = [&](int at) {
    m_text.x = field_x + 8 * at;
    m_text.y = field_y;
    m_text.draw_char(at < n ? static_cast<std::uint8_t>(buf[at] ? buf[at] : ' ') : ' ');
  };
  auto delete_at = [&](int at) {
    // This shifts the rest of the field left by one. At the last cell it reads buf[n], which is
    // the array's extra zero byte when n is 128.
    for (int i = at; i < n; ++i) buf[i] = buf[i + 1];
    buf[n] = 0;
    draw_all();
  };
  draw_all();

  // This counts the reads since the cursor last moved; it gates mouse-driven left and right moves.
  int keys_since_move = 0;
  for (;;) {
    m_text.x = field_x + 8 * p;
    m_text.y = field_y;
    // The cursor is one inverted cell at p. It is drawn before each read and erased by the redraw
    // right after it.
    m_text.invert_cells(1);
    const KeyValue key = m_keys.read();
    ++keys_since_move;
    draw_cell(p);
    const std::uint8_t scan = key.scan();
    if (scan == 0x3B || key.key_class == kEsc || key.key_class == kEnter) {
      // The caller's attribute is restored only on these exits; the edited text stays in the
      // buffer for input_text().
      m_text.set_attribute(saved_attribute);
      return key;
    }
    // Mouse movement moves the cursor one cell per eight reports.
    if ((key.key_class == kLeft || key.key_class == kRight) && !key.from_keyboard &&
        keys_since_move < 8)
      continue;
    if (scan == 0x53) {
      delete_at(p);
    } else if (key.character() == 0x08) {
      if (p > 0) {
        --p;
        delete_at(p);
      } else {
        m_sound.blop();
      }
    } else if (key.key_class == kLeft) {
      if (p > 0) {
        --p;
        keys_since_move = 0;
      } else {
        m_sound.blop();
      }
    } else if (key.key_class == kRight) {
      // The cursor may stand one cell past the last character but never on a later empty cell, so
      // typing cannot leave gaps of zeros.
      if (p < n && buf[p] != 0) {
        ++p;
        keys_since_move = 0;
      } else {
        m_sound.blop();
      }
    } else if (scan == 0x4F) {
      // This key empties the whole field and puts the cursor back on the first cell.
      std::fill_n(buf, n, 0);
      draw_all();
      p = 0;
    } else if (scan == 0x47) {
      // This key only moves the cursor to the first cell and leaves the text as it is.
      p = 0;
    } else if (p >= n) {
      m_sound.blop();
    } else {
      // Typing overwrites the cell under the cursor rather than inserting, and the character is
      // spoken first.
      const char c = static_cast<char>(key.character());
      m_sound.say(c);
      buf[p] = c;
      draw_cell(p);
      ++p;
    }
  }
}

}  // namespace veldra::ui
