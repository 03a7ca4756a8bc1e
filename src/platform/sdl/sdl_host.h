#pragma once
// The window back end: the emulated monitor in an SDL2 window, the keyboard
// and mouse of the desktop turned into BIOS keys and mouse counts, and the PC
// speaker played through the sound card.
//
// SDL's own headers stay out of here: including SDL.h redefines main on some
// platforms, and the program's main file includes this header.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/input.h"
#include "platform/key_translation.h"
#include "platform/speaker_wave.h"
#include "platform/video.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;
struct SDL_MouseButtonEvent;

namespace veldra::platform {

class SdlHost : public Host {
 public:
  // scale 0 picks the largest whole scale at which the window fits the
  // desktop. Throws std::runtime_error when no window can be opened.
  SdlHost(VideoHardware& video, Keyboard& keyboard, Mouse& mouse, int scale);
  ~SdlHost() override;

  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void wait_for_input() override;
  void tick() override;
  void pump() override;
  // Long operations call this often (the busy indicator); it shows the
  // screen at most every few frames. Waiting for input always shows it.
  void present() override;
  int clock_seconds() override;
  bool headless() const override { return false; }

 private:
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The size the mode's picture is shown at scale 1, with its pels given the
  // shape they had on a 4:3 monitor.
  static Size display_size(Size image);

  void upload(const ScreenImage& image);
  void fit_window_to(Size display);
  int choose_scale(Size display) const;
  // The window manager's frame around the window, in screen pixels.
  struct Frame {
    int top = 0;  // the title bar
    int left = 0;
    int bottom = 0;
    int right = 0;
  };
  Frame window_frame() const;
  void draw();
  void drop_textures();
  void release();
  // Takes the events already queued; `first` is one already taken, if any.
  void handle_events(const SDL_Event* first);
  void handle_event(const SDL_Event& event);
  void handle_key_down(const SDL_KeyboardEvent& key);
  void handle_key_up(const SDL_KeyboardEvent& key);
  void push_key(std::uint16_t key, std::uint8_t flags);
  void mouse_moved(int x, int y);
  bool focusing_click(const SDL_MouseButtonEvent& button) const;
  void wait_events(std::uint32_t milliseconds);

  VideoHardware& m_video;
  Keyboard& m_keyboard;
  Mouse& m_mouse;
  int m_requested_scale;

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;  // the mode's own pels
  SDL_Texture* m_sharp = nullptr;    // the pels blown up by whole factors
  bool m_targets_supported = false;
  int m_max_texture_width = 0;
  int m_max_texture_height = 0;
  Size m_image;
  Size m_sharp_size;
  Size m_display;

  std::uint64_t m_shown_generation = 0;
  bool m_shown_once = false;
  std::uint32_t m_last_present = 0;  // SDL ticks, milliseconds
  void present_now();
  bool m_redraw = false;

  // Where the picture is on the window, in window coordinates, so mouse
  // motion can be counted in the mode's pels.
  double m_pels_per_point_x = 1.0;
  double m_pels_per_point_y = 1.0;
  bool m_pointer_known = false;
  int m_pointer_x = 0;
  int m_pointer_y = 0;
  double m_motion_x = 0.0;
  double m_motion_y = 0.0;
  bool m_focus_seen = false;
  std::uint32_t m_focus_gained_at = 0;  // SDL ticks

  // The PC keyboard's rules (Alt and keypad digits among them).
  PcKeyTranslator m_keys;
};

class SdlSpeaker : public Speaker {
 public:
  // Muted, or without a sound device, every call returns at once. Opening
  // the device prints nothing; has_device() tells whether there is sound.
  explicit SdlSpeaker(bool mute);
  ~SdlSpeaker() override;

  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void begin(const std::string& name) override;
  void tone(double hertz, double seconds) override;
  void states(const std::vector<std::uint8_t>& states, double per_second) override;
  void end() override;

  bool has_device() const { return m_device != 0; }

 private:
  std::uint32_t m_device = 0;  // 0 when silent
  bool m_audio_initialised = false;
  int m_rate = 44100;
  int m_device_buffer_frames = 0;
  SpeakerWave m_wave;
};

}  // namespace veldra::platform
