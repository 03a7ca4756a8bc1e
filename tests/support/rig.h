#pragma once
// Test helpers shared by the unit tests: a scripted host, a speaker that
// records what it was asked to play, and a rig that wires the page store,
// the display, text, sound and the key routine together the way the
// application does, with small sizes that the tests choose.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_record.h"
#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/screen_descriptor.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::test_support {

// A host that hands out one scripted input each time the program waits for
// one, as a person would type, and throws platform::ScriptEnded when the
// script is used up. Checks queued with then() run when the program next
// waits, before the input that follows them is given.
class FakeHost : public platform::Host {
 public:
  FakeHost(platform::Keyboard& keyboard, platform::Mouse& mouse)
      : m_keyboard(keyboard), m_mouse(mouse) {}

  FakeHost& key(std::uint16_t key, std::uint8_t shift = 0, int count = 1);
  // Each character as the key that types it.
  FakeHost& type(std::string_view chars);
  FakeHost& mouse_move(int dx, int dy);
  FakeHost& mouse_button(int button);  // 0 left, 1 right, 2 middle
  FakeHost& then(std::function<void()> check);

  void wait_for_input() override;
  void tick() override { ++m_clock; }
  void pump() override {}
  void present() override { ++m_presents; }
  int clock_seconds() override { return static_cast<int>(m_clock % 60); }
  bool headless() const override { return true; }

  bool script_done() const { return m_steps.empty(); }
  int waits() const { return m_waits; }
  int presents() const { return m_presents; }

 private:
  platform::Keyboard& m_keyboard;
  platform::Mouse& m_mouse;
  std::deque<std::function<bool()>> m_steps;  // true: the step was input
  long long m_clock = 0;
  int m_waits = 0;
  int m_presents = 0;
};

struct PlayedSound {
  std::string name;
  std::vector<double> tone_hz;
  std::vector<double> tone_seconds;
  std::vector<std::uint8_t> states;
  double states_per_second = 0;
};

class RecordingSpeaker : public platform::Speaker {
 public:
  void begin(const std::string& name) override { sounds.push_back({name, {}, {}, {}, 0}); }
  void tone(double hertz, double seconds) override {
    sounds.back().tone_hz.push_back(hertz);
    sounds.back().tone_seconds.push_back(seconds);
  }
  void states(const std::vector<std::uint8_t>& s, double per_second) override {
    sounds.back().states.insert(sounds.back().states.end(), s.begin(), s.end());
    sounds.back().states_per_second = per_second;
  }
  void end() override {}

  std::vector<std::string> names() const;
  int count(std::string_view name) const;
  void clear() { sounds.clear(); }

  std::vector<PlayedSound> sounds;
};

struct RigSetup {
  int conventional_blocks = 10;
  std::uint16_t width = 128;              // bytes per page line
  std::uint16_t ems_driver_pages = 0;     // 0: no EMS driver
  std::int32_t ems_kb = 0;                // expanded memory taken for the page
  platform::Adapter adapter = platform::Adapter::Vga;
  std::uint8_t mode = 0x12;               // 0: no mode entered
};

// The subsystems the unit tests exercise, wired as the application wires
// them. The page is cleared (with its end marker) at the end of set-up.
struct Rig {
  explicit Rig(const RigSetup& setup = {});

  platform::DosMemory memory;
  platform::EmsDriver ems;
  core::PageStore page;
  core::ExpandedMemory expanded;
  platform::VideoHardware video;
  core::ConfigRecord config;
  ui::Fonts fonts;
  RecordingSpeaker speaker;
  ui::Sound sound;
  display::ScreenDescriptor screen;
  display::VideoModes modes;
  display::View view;
  platform::Keyboard keyboard;
  platform::Mouse mouse;
  FakeHost host;
  ui::KeyRoutine keys;
  ui::ScreenText text;
  ui::Notices notices;

  // Display memory as the program addresses it, through the descriptor.
  std::uint8_t screen_byte(int line, int column);
  void set_screen_byte(int line, int column, std::uint8_t value);
  // Fills every byte of the visible screen.
  void fill_screen(const std::function<std::uint8_t(int line, int column)>& value);
  // Every byte of display memory the current mode shows, line by line.
  std::vector<std::uint8_t> screen_bytes();

  // Text read back from the screen: the characters of `font` whose glyphs
  // match the cells at byte-aligned pel x, drawn in attribute 0 at scale 1.
  // A cell that matches no glyph reads as '?'. Only the first `rows` rows
  // are compared when rows > 0 (the menu's marker line crosses the bar).
  std::string read_cells(int x, int y, int cells, int font = 0, int rows = 0);
  // True when the cell shows the glyph of c inverted (a cursor or highlight).
  bool cell_inverted(int x, int y, char c, int font = 0, int rows = 0);

  // Writes every page byte from a function of its line and column.
  void fill_page(const std::function<std::uint8_t(std::uint32_t line, std::uint32_t column)>& value);
  std::uint8_t page_byte(std::uint32_t line, std::uint32_t column);
};

// A page byte that differs from line to line and column to column, so that
// a refresh that shows the wrong line or column is caught.
std::uint8_t pattern_byte(std::uint32_t line, std::uint32_t column);

}  // namespace veldra::test_support
