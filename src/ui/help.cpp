/*
 * Draws the help screen as a binder of text cells, lets the user move a highlighted marker between
 * six tabs with the keyboard, and shows one of five fixed text panels in the binder's text area;
 * it also places the start-up logo into the page and shows the banner notice. make_binder builds
 * the frame and tab drawing once, binder caches it as C strings, and Help::show draws it row by
 * row through ScreenText before draw_marker and draw_panel paint over it. The marker is an
 * inversion of a tab's four letter cells, so m_marked must name the tab that is currently inverted
 * for the next move to undo it. Banner::show writes logo rows straight into page memory, refreshes
 * the view, then draws the notice box and clears the page.
 */
#include "ui/help.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

extern const unsigned char veldra_data_logo[];
extern const std::size_t veldra_data_logo_size;

namespace veldra::ui {

namespace {

// Each panel array has kPanelRows entries, one per text-area row from binder row 1 down; an empty
// string still blanks its row because draw_panel writes every row as a field of kPanelLineColumns.
constexpr const char* kCursPanel[Help::kPanelRows] = {
    "       VIEW MODE CURSOR CONTROLS HELP PANEL",
    "",
    " The Cursor controls on the numeric keypad control the",
    " movement of picture on the screen whenever the menu",
    " is not visible. The keys have the following functions:",
    "     -  The up key moves you up through the picture.",
    "         It moves the picture down.",
    "     -  The down key is the opposite of the up key.",
    "     -  The left key moves you through the picture",
    "         towards the left (the picture moves right).",
    "     -  The right key is the opposite of the left key.",
    " Home -  The home key moves to the upper left corner",
    "  End -  The End key moves to the lower right corner",
    " PgUp -  Moves up in chunks.",
    " PgDn -  Moves down in chunks.",
    " Ctrl -  The Ctrl key along with left and right moves",
    "         to the left or right margin.",
    " Esc, / and F9 get the menu back. Alt-L is Line drawing.",
    "Alt-G - Turns on the GRID.  Alt-T - Enters \"TYPE\" mode.",
    "Alt-F1 - Alt-F4 & Alt-F10 -Font selection while typing.",
};
constexpr const char* kRangPanel[Help::kPanelRows] = {
    "               SETTING RANGE HELP PANEL",
    "",
    " Many functions require that a range be set to select",
    " an area of the screen. You will be shown a pointer and",
    " you will have to move it around. Some DRAW functions",
    " don't need a range but just want you to point. The tip",
    " of the finger is the point that counts. Move the finger",
    " by using the cursor controls. If you try to move out of",
    " the range of the page VELDRA will make a blop sound.",
    " Using the shift and the right and left arrows will let",
    " the finger move only one dot at a time for very fine",
    " movements. (Draw only). The F2 key selects the entire",
    " picture. The F7 key will move you to the last starting",
    " range selected and the F8 key will move you to the last",
    " ending range selected. The Esc key exits. The Del key",
    " will toggle the floating range feature.",
    " Move the finger to the start of the range and then",
    " anchor the finger by pressing enter or \".\". As you move",
    " the finger to select the range the area selected will",
    " be highlighted. Press enter to make the selection.",
};
constexpr const char* kMenuPanel[Help::kPanelRows] = {
    "               MENU SELECTION HELP PANEL",
    "",
    " VELDRA uses a menu \"tree\" for selection of its options.",
    " You may traverse the tree by moving the left and right",
    " arrows to the selection you want. The selection will be",
    " highlighted and a short description of the funtion will",
    " be displayed under the menu. Press the return key to",
    " select this item. Most of the time you will be shown",
    " another menu, but if you are at the bottom of the tree",
    " VELDRA will do what you have asked it to do. You may",
    " use the Esc key to back out of wherever you are. If you",
    " back out too far you will get into VIEW mode. You may",
    " press the / key or F9 or Esc to get the menu back.",
    " Once you learn your way through the menus you can use",
    " the first letter of the selection instead of the arrows",
    " and the return key. This is much faster. The F10 key",
    " is the quick way out of the menus and into the VIEW",
    " MODE. In the future comprehensive help on each menu",
    " item will be available.",
    "",
};
constexpr const char* kFilePanel[Help::kPanelRows] = {
    "             FILE NAME        HELP PANEL",
    "",
    " In order to load or save files you have to enter a file",
    " name. VELDRA will do a quick DIR on the current drive",
    " and directory to help you out by showing you what is",
    " there. You do not have to enter the extension if it is",
    " the default extension. For PC paintbrush you do have to",
    " enter .PCC if you want the file with that extension",
    " instead of .PCX. For PC PAINT+ use the CGA BLOAD to get",
    " the file but use the .PIC extension instead of .BAS.",
    " A file name can be its first name, or first name +",
    " extension or it can be the full disk and path name of",
    " the file. If a file has no extension just follow the",
    " filename with a dot (.) to tell VELDRA not to use the",
    " default extension. For listing files, do it exactly as",
    " if you were doing a dir command. For changing disks and",
    " directories enter the new disk and path as though you",
    " were entering a CHDIR command or changing default",
    " disks. VELDRA will change directories and disks, but",
    " forgets where you came from.",
};
// The KEYS panel is also what panel_text returns for QUIT and for any other number.
constexpr const char* kKeysPanel[Help::kPanelRows] = {
    "             FUNCTION KEYS    HELP PANEL",
    "",
    " Function keys are used in VIEW, MENU and RANGE modes",
    " to speed up certain things. Some modes don't use all of",
    " the function keys (yet). These are some functions and",
    " when they are active:",
    "   F1 - HELP. Always active. (except in help.)",
    "   F2 - SELECT WHOLE PICTURE. RANGE mode only.",
    "   F3 - TOGGLE COLORS. VIEW mode only.",
    "   F4 - TOGGLE PALETTE. VIEW mode only.",
    "   F5 - CGA High Resolution black and white.",
    "   F6 - CGA Medium Resolution color.",
    "   F7 - Last start range. RANGE mode only.",
    "   F8 - Last ending range. RANGE mode only.",
    "   F9 - Get menu. View mode only.",
    "   F10 - Exit or return to view mode.",
    " Ctrl-Break stops anything. mode.",
    " Alt-1 to Alt-9 are keyboard macros.",
    " Alt-G will toggle the grid. Del toggles floating range.",
    " Alt-C will clear the screen when in range mode.",
};

// The tabs: their letters run down one column of the binder.
struct Tab {
  // Four characters, one per row from first_row down; make_binder and draw_marker each read
  // exactly four.
  const char* label;
  // Binder row of the first letter; the tab's box spans rows first_row - 1 to first_row + 4.
  int first_row;
  // Binder column of the letters; a column left of the frame's left edge puts the tab on the left
  // side.
  int column;
};
// Indices match the HelpPanel values and the letter string in show: 0 to 2 sit on the left and 3
// to 5 on the right at the same three row bands, which is why adding 3 modulo 6 crosses to the
// facing tab. Columns change by one from tab to tab, giving the stepped look.
constexpr Tab kTabs[6] = {{"CURS", 3, 4},  {"RANG", 9, 3},  {"MENU", 15, 2},
                          {"FILE", 3, 66}, {"QUIT", 9, 65}, {"KEYS", 15, 64}};

// Box characters of the IBM PC set.
constexpr char kDoubleTopLeft = '\xC9', kDoubleTopRight = '\xBB', kDoubleBottomLeft = '\xC8',
               kDoubleBottomRight = '\xBC', kDoubleHorizontal = '\xCD', kDoubleVertical = '\xBA';
constexpr char kSingleHorizontal = '\xC4', kSingleVertical = '\xB3', kSingleTopLeft = '\xDA',
               kSingleTopRight = '\xBF', kSingleBottomLeft = '\xC0', kSingleBottomRight = '\xD9';
constexpr char kDoubleVerticalSingleLeft = '\xB6', kDoubleVerticalSingleRight = '\xC7';

// The binder: a double frame around the text area with three tabs sticking
// out on each side, stepped like the index of a real binder.
std::array<std::string, Help::kRows> make_binder() {
  std::array<std::string, Help::kRows> rows;
  // Every row is blank-filled to kColumns first, so each later index write lands inside the string
  // and show can read kColumns characters from every row.
  for (auto& row : rows) row.assign(Help::kColumns, ' ');
  // With kTextColumn 7 and kTextColumns 56 the frame runs from column 6 to column 63 and from row
  // 0 to row 22, one cell outside the text area on each side.
  const int left = Help::kTextColumn - 1, right = Help::kTextColumn + Help::kTextColumns, bottom = Help::kRows - 1;
  for (int c = left; c <= right; ++c) rows[0][c] = rows[bottom][c] = kDoubleHorizontal;
  for (int r = 1; r < bottom; ++r) rows[r][left] = rows[r][right] = kDoubleVertical;
  rows[0][left] = kDoubleTopLeft;
  rows[0][right] = kDoubleTopRight;
  rows[bottom][left] = kDoubleBottomLeft;
  rows[bottom][right] = kDoubleBottomRight;
  for (const Tab& tab : kTabs) {
    const bool on_left = tab.column < left;
    // For CURS (row 3, column 4): on_left holds since 4 < 6, top is 2, end is 7, outer is 3, so
    // single lines run along rows 2 and 7 from column 3 to 6 and the letters fill column 4 of rows
    // 3 to 6. For FILE (column 66) outer is 67 and the lines run from the frame at 63 out to 67.
    const int top = tab.first_row - 1, end = tab.first_row + 4;
    const int outer = on_left ? tab.column - 1 : tab.column + 1;
    const int from = on_left ? outer : right, to = on_left ? left : outer;
    for (int c = from; c <= to; ++c) rows[top][c] = rows[end][c] = kSingleHorizontal;
    for (int r = tab.first_row; r < end; ++r) {
      rows[r][outer] = kSingleVertical;
      rows[r][tab.column] = tab.label[r - tab.first_row];
    }
    rows[top][outer] = on_left ? kSingleTopLeft : kSingleTopRight;
    rows[end][outer] = on_left ? kSingleBottomLeft : kSingleBottomRight;
    const char joint = on_left ? kDoubleVerticalSingleLeft : kDoubleVerticalSingleRight;
    // The joints overwrite the frame's double vertical where the tab's edges meet it, so the frame
    // must be drawn before this loop.
    rows[top][on_left ? left : right] = rows[end][on_left ? left : right] = joint;
  }
  return rows;
}

}  // namespace

const char* const* Help::binder() {
  // Built on the first call and kept for the program's run; the pointers below point into these
  // strings, so both stay static together.
  static const std::array<std::string, kRows> rows = make_binder();
  static const std::array<const char*, kRows> pointers = [] {
    std::array<const char*, kRows> p{};
    for (int i = 0; i < kRows; ++i) p[i] = rows[i].c_str();
    return p;
  }();
  // Yields kRows pointers, each to a string of exactly kColumns characters.
  return pointers.data();
}

const char* const* Help::panel_text(int panel) {
  switch (panel) {
    case kHelpCursor: return kCursPanel;
    case kHelpRange: return kRangPanel;
    case kHelpMenu: return kMenuPanel;
    case kHelpFile: return kFilePanel;
    // QUIT and any out-of-range number land here and show the KEYS text.
    default: return kKeysPanel;
  }
}

void Help::draw_marker(int panel) {
  // panel indexes kTabs directly, so it must be 0 to 5.
  const Tab& tab = kTabs[panel];
  for (int i = 0; i < 4; ++i) {
    // A character cell is 8 pels wide and 8 high; for CURS this inverts the cells at x 80 (48 + 8
    // × 4), y 24 to 48.
    m_text.x = kLeftPel + 8 * tab.column;
    m_text.y = 8 * (tab.first_row + i);
    m_text.invert_cells(1);
  }
}

void Help::draw_panel(int panel) {
  const char* const* rows = panel_text(panel);
  // Text starts at x 104 (48 + 8 × 7); row r goes at binder row r + 1, just under the top frame,
  // so the 20 rows fill binder rows 1 to 20.
  m_text.left_margin = kLeftPel + 8 * kTextColumn;
  for (int r = 0; r < kPanelRows; ++r) {
    m_text.x = m_text.left_margin;
    m_text.y = 8 * (r + 1);
    // Every row is written whole, so no part of an earlier panel remains.
    m_text.draw_field(rows[r], kPanelLineColumns);
  }
}

void Help::show(int panel) {
  // The caller's font is saved here and put back at the end; the help screen is drawn in font 1
  // with no vertical scaling, matching the 8 by 8 cell arithmetic used for every position.
  const int font = m_text.current_font();
  m_text.set_current_font(1);
  m_text.vertical_scale = 1;
  m_text.left_margin = kLeftPel;
  const char* const* rows = binder();
  for (int r = 0; r < kRows; ++r) {
    m_text.x = kLeftPel;
    m_text.y = 8 * r;
    // The explicit length makes each binder row read exactly kColumns characters.
    m_text.draw_field(std::string_view(rows[r], kColumns), kColumns);
  }
  // m_marked is set before the first draw_marker so it records the tab that is now inverted.
  m_marked = panel;
  draw_marker(m_marked);
  draw_panel(panel);

  auto move_marker = [this](int to) {
    draw_marker(m_marked);  // inverting again removes the old marker
    // Adding 6 before the modulo turns -1 (Up from CURS) into 5, and 6 (Down from KEYS) wraps to
    // 0.
    m_marked = (to + 6) % 6;
    draw_marker(m_marked);
  };
  for (bool done = false; !done;) {
    const KeyValue key = m_keys.read();
    const int c = std::toupper(key.character());
    switch (key.key_class) {
      case kEsc: done = true; continue;
      // Enter on the QUIT tab leaves; on any other tab it shows that tab's panel, so arrow keys
      // only move the marker and Enter commits.
      case kEnter:
        if (m_marked == kHelpQuit) {
          done = true;
          continue;
        }
        draw_panel(m_marked);
        continue;
      case kUp: move_marker(m_marked - 1); continue;
      case kDown: move_marker(m_marked + 1); continue;
      case kLeft:
      // Left and right both cross to the facing tab on the other side: 1 (RANG) becomes 4 (QUIT)
      // and 4 becomes 7 % 6 = 1.
      case kRight: move_marker(m_marked + 3); continue;
      case kHome: move_marker(kHelpCursor); continue;
      case kEnd: move_marker(kHelpKeys); continue;
      // PgUp goes to the top tab of the marker's side, PgDn to the bottom tab of that side.
      case kPgUp: move_marker(m_marked < 3 ? kHelpCursor : kHelpFile); continue;
      case kPgDn: move_marker(m_marked < 3 ? kHelpMenu : kHelpKeys); continue;
      // Keys of any other class fall through to the letter checks below with their character,
      // which is 0 for keys that have none and so matches nothing.
      default: break;
    }
    // Q ends the screen from any tab, unlike Enter, which needs QUIT marked.
    if (c == 'Q') {
      done = true;
      continue;
    }
    // Letters are indexed like kTabs; the blank at index 4 keeps QUIT from being picked by letter.
    const char* letters = "CRMF K";
    for (int p = 0; p < 6; ++p) {
      if (letters[p] != ' ' && c == letters[p]) {
        // A letter moves the marker and shows the panel in one step, unlike the arrow keys.
        move_marker(p);
        draw_panel(p);
      }
    }
  }
  m_text.set_current_font(font);
  // After the saved font is back, the view is refreshed over the help screen.
  m_view.refresh();
}

const std::uint8_t* Banner::logo() {
  // The linked logo data is used only when it holds at least kLogoBytes × kLogoLines = 79 × 94 =
  // 7426 bytes; otherwise show draws the notice box with no logo.
  return veldra_data_logo_size >= static_cast<std::size_t>(kLogoBytes * kLogoLines) ? veldra_data_logo : nullptr;
}

void Banner::show() {
  const std::uint8_t* picture = logo();
  // Mode ids 10h to 12h count as colour and get the four-lines-per-row placement below.
  const bool colour = m_screen.mode_id >= 0x10 && m_screen.mode_id <= 0x12;
  // The logo starts at byte column 2 on 80-byte lines and at 6 otherwise.
  const std::uint32_t column = m_screen.bytes_per_line == 80 ? 2 : 6;
  const std::uint32_t width = m_page.width();
  // Place a row into the page, inside the placement window of the logo.
  const std::uint32_t window_right = 90, window_bottom = colour ? 600 : 150;
  // Writes one logo row into page line `line`, XOR-ing each byte with invert and xor_mask, and
  // skips or clips anything past the window, the page length or the page width; with column 6 the
  // bytes go to 6 to 84, all left of the edge at 90.
  auto place = [&](std::uint32_t line, const std::uint8_t* row, std::uint8_t invert, std::uint8_t xor_mask) {
    if (line >= window_bottom || line >= m_page.length()) return;
    std::uint8_t* out = m_page.line(core::Cursor::Two, line);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kLogoBytes); ++i) {
      const std::uint32_t at = column + i;
      if (at >= window_right || at >= width) break;
      out[at] = static_cast<std::uint8_t>((row[i] ^ invert) ^ xor_mask);
    }
  };
  if (picture) {
    if (colour) {
      m_view.refresh();
      for (int y = 0; y < kLogoLines; ++y) {
        const std::uint8_t* row = picture + y * kLogoBytes;
        const std::uint32_t line = 112 + 4 * static_cast<std::uint32_t>(y);
        // The first of the four lines is the row inverted, the next two are the row unchanged and
        // the fourth is the row XOR 0x55.
        place(line, row, 0xFF, 0);
        place(line + 1, row, 0, 0);
        place(line + 2, row, 0, 0);
        place(line + 3, row, 0, 0x55);
      }
      // Shown once in colour: the four page lines behind each screen line
      // become its four colour planes.
      const std::uint16_t planes = m_screen.planes;
      // planes is 4 only for this one refresh and is then restored, so later refreshes use the
      // screen's own plane count.
      m_screen.planes = 4;
      m_view.refresh();
      m_screen.planes = planes;
    } else {
      // In monochrome each logo row takes one page line, 28 to 121, inside the 150-line window.
      for (int y = 0; y < kLogoLines; ++y) place(28 + static_cast<std::uint32_t>(y), picture + y * kLogoBytes, 0, 0);
      m_view.refresh();
    }
  }
  const bool small = m_screen.mode_id <= 0x06;  // mode ids 80h and above count as high here
  m_text.set_current_font(small ? 1 : 0);
  m_text.vertical_scale = 1;
  // The notice box goes at x 128, y 124 in every mode; only the font depends on the mode.
  m_text.x = 128;
  m_text.y = 124;
  m_text.left_margin = 128;
  m_text.draw_notice_box(kText);
  // The page is cleared after the box so the logo bytes written above do not stay in the picture.
  m_page.clear_at_startup();
}

}  // namespace veldra::ui
