/*
 * Builds and runs the file-name prompt. A directory listing is read into 32-byte text records,
 * drawn ten rows at a time inside a notice box, and walked with keys until a file is chosen or
 * deleted, or until the filespec is edited. run() loops over list, draw_browser and either browse
 * or edit_filespec, and lists again after every delete or filespec change. m_selection and m_top
 * give the highlighted record and the first record on the page; show, invert_row, page_up and
 * page_down all read and set them.
 */
#include "files/browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "files/boxes.h"

namespace veldra::files {

// Splitting the size into two halves keeps each %04u exactly four characters wide. For example,
// 1234567 gives 0123 and 4567, so the field is "01234567", which blanking turns into " 1234567".
std::string size_field(std::uint32_t size) {
  // The clamp keeps the first half to four digits, so the field never grows past eight characters.
  if (size > 99999999u) size = 99999999u;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u%04u", size / 10000u, size % 10000u);
  // Only the eight digit characters are kept; snprintf's terminator is left out.
  std::string field(digits, 8);
  // Up to seven leading zeros are blanked: a size of 0 keeps its last zero.
  for (std::size_t i = 0; i < 7 && field[i] == '0'; ++i) field[i] = ' ';
  return field;
}

// The name goes in columns 0–12, the date in 13–20, the size in 22–29, and a zero byte in 31, with
// blanks between them. The substr cuts stop a long name or date from running into the next field.
std::string directory_record(const platform::DirEntry& entry) {
  std::string record(kRecordBytes, ' ');
  const std::string name = entry.name.substr(0, 13);
  std::copy(name.begin(), name.end(), record.begin());
  const std::string date = entry.date_text().substr(0, 8);
  std::copy(date.begin(), date.end(), record.begin() + 13);
  const std::string size = size_field(entry.size);
  std::copy(size.begin(), size.end(), record.begin() + 22);
  record[31] = '\0';
  return record;
}

// For example, "b:\PICS\*.MAC" gives drive 'B', directory "\PICS" and pattern "*.MAC". "X.MAC"
// keeps the current drive and an empty directory. "C:\X.MAC" cuts at position 0, so its directory
// is also empty.
Filespec split_filespec(std::string_view typed, char current_drive) {
  Filespec parts;
  parts.drive = current_drive;
  if (typed.size() >= 2 && typed[1] == ':') {
    parts.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
    typed.remove_prefix(2);
  }
  const std::size_t cut = typed.rfind('\\');
  std::string_view file = typed;
  if (cut != std::string_view::npos) {
    parts.directory = std::string(typed.substr(0, cut));
    file = typed.substr(cut + 1);
  }
  parts.pattern = file.empty() ? "*.*" : std::string(file);
  return parts;
}

// Only the fixed wording is built here. The path field and the ten record rows are drawn over the
// box afterwards, at positions counted from kBoxY in font heights.
std::string FilePrompt::browser_text() {
  std::string text =
      "      Use Up and Down Arrows to View Files\n"
      "         Return to Select, Esc to exit\n"
      "\n";
  text += std::string(48, ui::glyphs::kHorizontal) + "\n";
  text += "             No Matching Files\n";
  for (int i = 0; i < 9; ++i) text += "\n";
  text += "Press F10 to change Disk, Directory or Filespec";
  return text;
}

// The list is rebuilt from nothing on each call. It stops at kMaxRecords even when more entries
// match.
void FilePrompt::list(const std::string& path) {
  m_records.clear();
  auto& dos = m_layer.dos();
  for (auto entry = dos.find_first(path); entry && m_records.size() < kMaxRecords; entry = dos.find_next())
    m_records.push_back(directory_record(*entry));
}

// Row 0 of the list sits five font heights below the box top, and each later row one font height
// lower.
int FilePrompt::line_y(int row) const { return kBoxY + (5 + row) * m_text.font_height(); }

void FilePrompt::draw_browser(const std::string& path) {
  draw_box(m_text, browser_text(), kBoxX, kBoxY);
  m_text.x = kPathX;
  m_text.y = kBoxY + 3 * m_text.font_height();
  m_text.draw_field(path, kPathCells);
}

// Rows past the end of the list are blanked, so a short last page does not keep records left over
// from the previous page.
void FilePrompt::draw_page() {
  for (int row = 0; row < kPageRows; ++row) {
    m_text.x = kRecordX;
    m_text.y = line_y(row);
    const std::size_t at = m_top + static_cast<std::size_t>(row);
    if (at < m_records.size()) {
      m_text.draw_field(m_records[at], static_cast<int>(kRecordBytes));
    } else {
      m_text.draw_blanks(static_cast<int>(kRecordBytes));
    }
  }
}

// Inverting the same cells twice restores them, so one call both draws and erases the bar. It
// expects m_selection to lie within the ten rows that start at m_top.
void FilePrompt::invert_row() {
  m_text.x = kRecordX;
  m_text.y = line_y(static_cast<int>(m_selection - m_top));
  m_text.invert_cells(static_cast<int>(kRecordBytes));
}

// When the page is redrawn, the redraw wipes the old bar, so only the new one is inverted.
void FilePrompt::show(std::size_t selection, std::size_t top, Redraw redraw) {
  if (redraw == Redraw::IfPageMoved && top == m_top) {
    // The same page: only the bar moves.
    invert_row();
    m_selection = selection;
    invert_row();
    return;
  }
  m_selection = selection;
  m_top = top;
  draw_page();
  invert_row();
}

// Ten records back, the highlight keeping its row, so that the bar always
// marks the record Enter and Del act on; a move that would pass the first
// record selects it, in row 0.
void FilePrompt::page_up() {
  // For example, selection 14 with top 10 becomes selection 4 with top 0. Selection 7 goes to
  // selection 0 with top 0.
  if (m_selection < static_cast<std::size_t>(kPageRows)) {
    show(0, 0, Redraw::Always);
  } else {
    show(m_selection - kPageRows, m_top >= static_cast<std::size_t>(kPageRows) ? m_top - kPageRows : 0,
         Redraw::Always);
  }
}

// Ten records on with the highlight in its row; where fewer than ten
// follow, the last record, on the last page.
void FilePrompt::page_down() {
  const std::size_t count = m_records.size();
  // With 25 records, selection 12 at top 10 moves to 22 at top 20, a page of five records and five
  // blank rows. Selection 17 moves to record 24 at top 15.
  if (m_selection + kPageRows < count) {
    show(m_selection + kPageRows, m_top + kPageRows, Redraw::Always);
  } else {
    show(count - 1, count > static_cast<std::size_t>(kPageRows) ? count - kPageRows : 0, Redraw::Always);
  }
}

FilePrompt::Outcome FilePrompt::edit_filespec() {
  // The typed text is applied to the layer even when Esc ends the edit, so later prompts start
  // from the new drive, directory and pattern.
  const ui::KeyValue key = m_notices.edit_field(kPathX, kBoxY + 3 * m_text.font_height(), kPathCells);
  const Filespec parts = split_filespec(m_notices.input_text(), m_layer.drive());
  m_layer.set_drive(parts.drive);
  m_layer.set_directory(parts.directory);
  m_layer.set_pattern(parts.pattern);
  if (key.key_class == ui::kEsc) {
    m_view.refresh();
    // draw_box set the margin to the box's x, so it is put back to 0 for the rest of the screen.
    m_text.left_margin = 0;
    return Outcome::Esc;
  }
  return Outcome::ListAgain;
}

FilePrompt::Outcome FilePrompt::confirm_delete() {
  // Only Esc and Enter end the wait; every other key is ignored.
  draw_box(m_text, kDeleteText, kDeleteX, kDeleteY);
  for (;;) {
    const ui::KeyValue key = m_keys.read();
    if (key.key_class == ui::kEsc) {
      // Back to the list, from its first record.
      m_view.refresh();
      // The refresh removes the whole browser, so the box and path field are drawn again before
      // the list.
      draw_browser(m_layer.name());
      show(0, 0, Redraw::Always);
      return Outcome::KeepBrowsing;
    }
    if (key.key_class == ui::kEnter) {
      m_view.refresh();
      // The file name is the record up to its first blank.
      const std::string& record = m_records[m_selection];
      // The result is not examined: the list is built again either way.
      m_layer.dos().remove(m_layer.path_of(record.substr(0, record.find(' '))));
      return Outcome::ListAgain;
    }
  }
}

FilePrompt::Outcome FilePrompt::browse() {
  // Each browse starts with the bar on the first record.
  show(0, 0, Redraw::Always);
  for (;;) {
    const ui::KeyValue key = m_keys.read();
    const bool vertical = key.key_class == ui::kUp || key.key_class == ui::kDown;
    if (vertical && key.from_mouse && !key.from_keyboard) {
      // The pointer device reports small steps; it would race through the list.
      if (++m_mouse_reports < kMouseReportsPerStep) continue;
      m_mouse_reports = 0;
    }
    const std::size_t count = m_records.size();
    switch (key.key_class) {
      case ui::kEnter: {
        m_view.refresh();
        m_text.left_margin = 0;
        const std::string& record = m_records[m_selection];
        m_layer.set_name(m_layer.path_of(record.substr(0, record.find(' '))));
        return Outcome::Enter;
      }
      case ui::kEsc:
        m_view.refresh();
        m_text.left_margin = 0;
        return Outcome::Esc;
      case ui::kDown:
        if (m_selection + 1 < count) {
          const std::size_t next = m_selection + 1;
          // For example, with top 10 and selection 19, next is 20, which is ten rows past the top,
          // so the page scrolls to start at 20 with the bar in row 0.
          show(next, next - m_top >= static_cast<std::size_t>(kPageRows) ? next : m_top, Redraw::IfPageMoved);
        }
        break;
      case ui::kUp:
        // Up from the first row of a page pages back a full page. At record 0 with top 0, page_up
        // simply redraws at record 0.
        if (m_selection == m_top) {
          page_up();
        } else {
          show(m_selection - 1, m_top, Redraw::IfPageMoved);
        }
        break;
      case ui::kPgUp: page_up(); break;
      case ui::kPgDn: page_down(); break;
      case ui::kHome: show(0, 0, Redraw::Always); break;
      case ui::kEnd: {
        // Ten places before the end, redrawn from there: the last page.
        const std::size_t first = count > static_cast<std::size_t>(kPageRows) ? count - kPageRows : 0;
        show(first, first, Redraw::Always);
        break;
      }
      case ui::kF10:
      case ui::kSlash: return edit_filespec();
      default:
        if (key.scan() == 0x53) {  // Del
          // Esc from the confirmation returns KeepBrowsing and stays in this loop; a confirmed
          // delete returns so that run lists again.
          if (confirm_delete() == Outcome::ListAgain) return Outcome::ListAgain;
        }
        break;
    }
  }
}

// Each pass lists the layer's pattern and makes that path the current name. Enter or Esc ends the
// loop; ListAgain, from a delete or a new filespec, goes round again.
bool FilePrompt::run() {
  for (;;) {
    const std::string path = m_layer.path_of(m_layer.pattern());
    m_layer.set_name(path);
    list(path);
    const std::string& pattern = m_layer.pattern();
    const bool wildcards = pattern.find_first_of("?*") != std::string::npos;
    // A new name, typed whole, is taken at once (how SAVE gets new names).
    if (m_records.empty() && !wildcards) return true;
    draw_browser(path);
    // With no records there is nothing to browse, so the filespec editor opens at once.
    const Outcome outcome = m_records.empty() ? edit_filespec() : browse();
    if (outcome == Outcome::Enter) return true;
    if (outcome == Outcome::Esc) return false;
  }
}

}  // namespace veldra::files
