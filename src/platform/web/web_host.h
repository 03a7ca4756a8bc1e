#pragma once
// The web page's back end: the emulated monitor on a canvas, the browser's
// keyboard and mouse events turned into BIOS keys and mouse counts, and the
// PC speaker through WebAudio. The program's waits for a key give the
// browser its turn through Asyncify (emscripten_sleep), so its nested loops
// and the exceptions that leave them stay as they are natively.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/input.h"
#include "platform/key_translation.h"
#include "platform/speaker_wave.h"
#include "platform/video.h"

namespace veldra::platform {

// The frame as the canvas takes it: the image's pels as RGBA, opaque.
void rgba_of(const ScreenImage& image, std::vector<std::uint8_t>& rgba);

class WebHost : public Host {
 public:
  // Takes the keyboard and mouse events of the page from here on.
  WebHost(VideoHardware& video, Keyboard& keyboard, Mouse& mouse);
  ~WebHost() override;

  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void wait_for_input() override;
  void tick() override;
  void pump() override;
  void present() override;
  int clock_seconds() override;
  bool headless() const override { return false; }

  // True while the program waits for a key and nothing is queued: what a
  // test waits for before it types the next key.
  bool idle() const;
  // A key pressed on the page: the DOM's `code` (the key's place), `key`
  // (what it types in the user's layout) and the modifiers. True when the
  // key is the program's, so the browser should not act on it.
  bool key_down(const char* code, const char* key, bool shift, bool ctrl, bool alt, bool repeat);
  void key_up(const char* code, bool shift, bool ctrl, bool alt);
  // The page lost the keyboard (another window): no Alt code to finish.
  void focus_lost();
  // Mouse motion in the mode's own pels (fractions kept) and button presses
  // (0 left, 1 right, 2 middle, as the mouse driver counts them).
  void mouse_motion(double dx, double dy);
  void mouse_button(int button);
  // The page's close request (the QUIT question, as the window's close
  // button asks it).
  void request_close();
  // Something in drive C: changed; the next wait writes it to the browser's
  // storage.
  void files_changed() {
    m_files_dirty = true;
    input_arrived();
  }
  // Lets the browser run for the time given (a sound being heard).
  void sleep(int milliseconds);

 private:
  void present_now();
  // Ends the current wait, so the program sees the input at once.
  void input_arrived();
  void sync_files();
  void push_key(std::uint16_t key, std::uint8_t flags);

  VideoHardware& m_video;
  Keyboard& m_keyboard;
  Mouse& m_mouse;
  std::uint64_t m_shown_generation = 0;
  bool m_shown_once = false;
  double m_last_present = 0;  // milliseconds of the page's clock
  double m_last_sync = 0;
  bool m_waiting = false;
  bool m_files_dirty = false;
  double m_motion_x = 0.0;
  double m_motion_y = 0.0;
  PcKeyTranslator m_translator;
  std::vector<std::uint8_t> m_rgba;
};

// The speaker through WebAudio. Browsers start sound only after the user
// has pressed a key or clicked; until then, and while the page's mute
// button is down, a sound takes no time, as natively with --mute.
class WebSpeaker : public Speaker {
 public:
  explicit WebSpeaker(WebHost& host) : m_host(host) {}
  void begin(const std::string& name) override;
  void tone(double hertz, double seconds) override;
  void states(const std::vector<std::uint8_t>& states, double per_second) override;
  void end() override;

 private:
  WebHost& m_host;
  bool m_playing = false;  // sound is on for the sound begun
  SpeakerWave m_wave;
};

}  // namespace veldra::platform
