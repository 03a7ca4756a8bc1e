#pragma once
// The help screen (a binder with six tabs and a text area showing one of
// five panels) and the banner shown once at start-up.

#include <cstdint>

#include "core/page_store.h"
#include "display/screen_descriptor.h"
#include "display/view.h"
#include "ui/keys.h"
#include "ui/screen_text.h"

namespace veldra::ui {

enum HelpPanel : int { kHelpCursor = 0, kHelpRange = 1, kHelpMenu = 2, kHelpFile = 3, kHelpQuit = 4, kHelpKeys = 5 };

class Help {
 public:
  static constexpr int kRows = 23;
  static constexpr int kColumns = 70;
  static constexpr int kLeftPel = 48;         // pel x of the binder's first column
  static constexpr int kTextColumn = 7;    // first column of the text area
  static constexpr int kTextColumns = 56;  // width of the text area
  // A panel line is written one character wider than the text area, so it
  // also blanks the frame's right column beside it.
  static constexpr int kPanelLineColumns = kTextColumns + 1;
  static constexpr int kPanelRows = 20;    // title, blank and text rows

  Help(ScreenText& text, KeyRoutine& keys, display::View& view) : m_text(text), m_keys(keys), m_view(view) {}

  // Shows the help screen with a panel; returns after the screen was
  // refreshed.
  void show(int panel);

  // The binder drawing, one string of kColumns characters a row.
  static const char* const* binder();
  // The rows of a panel's text (kPanelRows, blank rows empty).
  static const char* const* panel_text(int panel);

  int marked() const { return m_marked; }

 private:
  void draw_marker(int panel);
  void draw_panel(int panel);

  ScreenText& m_text;
  KeyRoutine& m_keys;
  display::View& m_view;
  int m_marked = 0;
};

// The start-up banner: the logo in the page and on the screen, with a box
// naming the program, release and version; the page is cleared again after.
class Banner {
 public:
  static constexpr int kLogoBytes = 79;
  static constexpr int kLogoLines = 94;
  static constexpr const char* kText =
      "  VELDRA  monochrome picture editor  \n"
      "  Release 1 for Linux, 2026\n"
      "  Version 1.00";

  Banner(core::PageStore& page, display::View& view, display::ScreenDescriptor& screen, ScreenText& text)
      : m_page(page), m_view(view), m_screen(screen), m_text(text) {}

  void show();
  static const std::uint8_t* logo();

 private:
  core::PageStore& m_page;
  display::View& m_view;
  display::ScreenDescriptor& m_screen;
  ScreenText& m_text;
};

}  // namespace veldra::ui
