#pragma once
// The file-name prompt that comes before every file command: a directory
// browser listing the files that match the browser pattern, ten at a time,
// with a filespec editor for changing the drive, the directory and the
// pattern. FILE/LIST is the same prompt on its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/view.h"
#include "files/file_layer.h"
#include "platform/dos_files.h"
#include "ui/keys.h"
#include "ui/notices.h"
#include "ui/screen_text.h"

namespace veldra::files {

// One line of the list: the name padded to 13 characters, the date as
// MM/DD/YY and a blank, the size in eight places (leading zeros blank), a
// blank and a zero byte: 32 bytes.
inline constexpr std::size_t kRecordBytes = 32;
// The list lives in the 32 KB I/O buffer: 1024 records. A directory with
// more matching files shows its first 1024.
inline constexpr std::size_t kMaxRecords = 32768 / kRecordBytes;
inline constexpr int kPageRows = 10;

std::string directory_record(const platform::DirEntry& entry);
// Eight places: size / 10,000 in four digits, then size mod 10,000 in four,
// with up to seven leading zeros blanked. Sizes past 99,999,999 show as
// 99999999.
std::string size_field(std::uint32_t size);

// What a typed filespec ("B:\PICS\*.MAC", "PICS\X.MAC", "X.MAC", "") makes
// of the drive, the directory and the pattern.
struct Filespec {
  char drive = 'C';
  std::string directory;  // without its last backslash; empty for the root
  std::string pattern;    // *.* when nothing follows the last backslash
};
Filespec split_filespec(std::string_view typed, char current_drive);

class FilePrompt {
 public:
  static constexpr const char* kDeleteText = "Confirm Delete, Return=Delete, Esc=Abort";
  static constexpr int kBoxX = 64;
  static constexpr int kBoxY = 32;
  static constexpr int kRecordX = 128;
  static constexpr int kPathX = 80;
  static constexpr int kPathCells = 45;
  static constexpr int kDeleteX = 32;
  static constexpr int kDeleteY = 100;
  // Mouse movement moves the selection once every this many reports.
  static constexpr int kMouseReportsPerStep = 8;

  FilePrompt(FileLayer& layer, ui::Notices& notices, ui::ScreenText& text, ui::KeyRoutine& keys,
             display::View& view)
      : m_layer(layer), m_notices(notices), m_text(text), m_keys(keys), m_view(view) {}

  // The browser notice, one line a row.
  static std::string browser_text();

  // Runs the prompt with the layer's pattern. True for Enter: the current
  // file name is then the full path chosen or typed. False for Esc.
  bool run();

  // The list as it was last built.
  const std::vector<std::string>& records() const { return m_records; }
  std::size_t selection() const { return m_selection; }
  std::size_t top() const { return m_top; }

 private:
  enum class Outcome { Enter, Esc, ListAgain, KeepBrowsing };
  enum class Redraw { IfPageMoved, Always };

  void list(const std::string& path);
  int line_y(int row) const;
  void draw_browser(const std::string& path);
  void draw_page();
  void invert_row();
  // Moves the selection and the first record shown; redraws as needed.
  void show(std::size_t selection, std::size_t top, Redraw redraw);
  Outcome browse();
  Outcome edit_filespec();
  Outcome confirm_delete();
  void page_up();
  void page_down();

  FileLayer& m_layer;
  ui::Notices& m_notices;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  display::View& m_view;
  std::vector<std::string> m_records;
  std::size_t m_selection = 0;
  std::size_t m_top = 0;
  int m_mouse_reports = 0;
};

}  // namespace veldra::files
