#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/bios_keys.h"
#include "platform/key_translation.h"

namespace veldra::platform {

namespace {

// How long one wait for events lasts before the program gets to look again.
constexpr std::uint32_t kWaitMilliseconds = 10;

std::runtime_error sdl_failure(const char* what) {
  return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// The libraries under SDL (ALSA, JACK, PulseAudio, Wayland) print their own
// complaints on standard error while SDL tries them one after the other; a
// machine without a sound card gets a screen of them. While one of these is
// alive they go nowhere, and the program says in one line what matters.
class QuietStandardError {
 public:
  QuietStandardError() {
#ifndef _WIN32
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_saved >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
#endif
  }
  ~QuietStandardError() {
#ifndef _WIN32
    if (m_saved < 0) return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
#endif
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int m_saved = -1;
};

// Drivers that draw nowhere. SDL falls back to them when there is no
// display, and a window nobody can see would wait for keys forever, so they
// are taken only when the user names one in SDL_VIDEODRIVER.
bool invisible_video_driver(const char* name) {
  return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
                  std::strcmp(name, "evdev") == 0);
}

// Before the window is on the desktop its frame is not known; a title bar
// is a fair guess.
constexpr int kTitleBarGuess = 30;

// The BIOS shift flag byte, with the real left and right Shift keys.
std::uint8_t bios_flags(Uint16 mod) {
  std::uint8_t flags = 0;
  if (mod & KMOD_RSHIFT) flags |= kRightShift;
  if (mod & KMOD_LSHIFT) flags |= kLeftShift;
  if (mod & KMOD_CTRL) flags |= kCtrl;
  if (mod & KMOD_ALT) flags |= kAlt;
  return flags;
}

// Grey keys and function keys, by the names the key tables know them by.
const char* named_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Esc";
    case SDLK_TAB: return "Tab";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_SPACE: return "Space";
    case SDLK_UP: return "Up";
    case SDLK_DOWN: return "Down";
    case SDLK_LEFT: return "Left";
    case SDLK_RIGHT: return "Right";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_PAGEUP: return "PgUp";
    case SDLK_PAGEDOWN: return "PgDn";
    case SDLK_INSERT: return "Ins";
    case SDLK_DELETE: return "Del";
    case SDLK_F1: return "F1";
    case SDLK_F2: return "F2";
    case SDLK_F3: return "F3";
    case SDLK_F4: return "F4";
    case SDLK_F5: return "F5";
    case SDLK_F6: return "F6";
    case SDLK_F7: return "F7";
    case SDLK_F8: return "F8";
    case SDLK_F9: return "F9";
    case SDLK_F10: return "F10";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    default: return nullptr;
  }
}

// The keypad's digit keys, by the digit they type with NumLock.
struct KeypadPlace {
  SDL_Scancode code;
  char digit;
};

constexpr KeypadPlace kKeypad[] = {
    {SDL_SCANCODE_KP_7, '7'}, {SDL_SCANCODE_KP_8, '8'}, {SDL_SCANCODE_KP_9, '9'},
    {SDL_SCANCODE_KP_4, '4'}, {SDL_SCANCODE_KP_5, '5'}, {SDL_SCANCODE_KP_6, '6'},
    {SDL_SCANCODE_KP_1, '1'}, {SDL_SCANCODE_KP_2, '2'}, {SDL_SCANCODE_KP_3, '3'},
    {SDL_SCANCODE_KP_0, '0'}, {SDL_SCANCODE_KP_PERIOD, '.'},
};

struct KeypadOperator {
  SDL_Scancode code;
  char ch;
};

constexpr KeypadOperator kKeypadOperators[] = {
    {SDL_SCANCODE_KP_DIVIDE, '/'},
    {SDL_SCANCODE_KP_MULTIPLY, '*'},
    {SDL_SCANCODE_KP_MINUS, '-'},
    {SDL_SCANCODE_KP_PLUS, '+'},
};

// The character a main key carries on a US keyboard, for layouts whose key
// codes are not ASCII (Cyrillic, Greek, ...): the program only knows the US
// keyboard, so the key's position decides.
char us_char_for_scancode(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<char>('a' + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<char>('1' + (code - SDL_SCANCODE_1));
  switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
  }
}

bool is_alt_key(SDL_Keycode sym) { return sym == SDLK_LALT || sym == SDLK_RALT; }

// The PC key an SDL key event stands for.
PcKey pc_key_of(const SDL_Keysym& keysym) {
  const SDL_Keycode sym = keysym.sym;
  const SDL_Scancode code = keysym.scancode;
  PcKey pc;
  if (sym == SDLK_PAUSE || code == SDL_SCANCODE_PAUSE || sym == SDLK_CANCEL) {
    pc.kind = PcKey::Kind::Pause;
    return pc;
  }
  if (is_alt_key(sym)) {
    pc.kind = PcKey::Kind::Alt;
    return pc;
  }
  for (const KeypadPlace& k : kKeypad)
    if (k.code == code) {
      pc.kind = PcKey::Kind::Keypad;
      pc.keypad = keypad_index(k.digit);
      return pc;
    }
  for (const KeypadOperator& op : kKeypadOperators)
    if (op.code == code) {
      pc.kind = PcKey::Kind::KeypadOperator;
      pc.ch = op.ch;
      return pc;
    }
  if (const char* name = named_key(sym)) {
    pc.kind = PcKey::Kind::Named;
    pc.name = name;
    return pc;
  }
  // A key that types a character: the key code gives the character on the
  // key without Shift.
  const char c = sym > 0x20 && sym < 0x7F ? static_cast<char>(sym) : us_char_for_scancode(code);
  if (c != 0) {
    pc.kind = PcKey::Kind::Character;
    pc.ch = c;
  }
  return pc;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window

// Pels on the monitors of the day were not square. Each mode is shown at a
// size where its pels get the shape they had on a 4:3 monitor, as far as
// whole factors allow, and the window is a whole multiple of that size:
//   200-line modes (640x200, 320x200)  -> 640x400: lines doubled, and the
//                                         320-pel mode's pels doubled too;
//   348/350-line modes (720x348 Hercules, 640x350 EGA, 720x350 text)
//                                      -> stretched to 4:3 (720x540, 640x480);
//   everything else (640x480, 640x400, 1280x800, 720x512, ...) as it is.
// The stretch to 4:3 is not a whole factor, nor is a window the user sized
// by hand. There draw() blows the picture up by whole factors first and
// smooths only the last, fractional step: pel edges stay sharp, and where a
// line cannot get a whole number of screen lines it is blended across the
// boundary instead of coming out twice as thick as its neighbour.
SdlHost::Size SdlHost::display_size(Size image) {
  Size display = image;
  if (image.height <= 200) {
    display.height = image.height * 2;
    if (image.width <= 320) display.width = image.width * 2;
  } else if (image.height == 348 || image.height == 350) {
    display.height = image.width * 3 / 4;
  }
  return display;
}

SdlHost::SdlHost(VideoHardware& video, Keyboard& keyboard, Mouse& mouse, int scale)
    : m_video(video), m_keyboard(keyboard), m_mouse(mouse), m_requested_scale(std::max(0, scale)) {
  // Alt-F4 is one of the program's keys, not a request to close.
  SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
  // The close button arrives as a window event and asks first (see
  // handle_event); SDL_QUIT then only stands for a signal to end.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdl_failure("cannot start SDL video");
  }

  try {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (invisible_video_driver(SDL_GetCurrentVideoDriver()) && !(asked && *asked))
      throw std::runtime_error("no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");

    const ScreenImage image = m_video.render();
    const std::uint64_t generation = m_video.generation();
    const Size display = display_size({image.width, image.height});
    const int factor = choose_scale(display);
    m_window = SDL_CreateWindow("VELDRA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                display.width * factor, display.height * factor,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!m_window) throw sdl_failure("cannot create the window");
    // No vsync: the program presents from inside long operations (the busy
    // indicator) and must not be held up by the monitor's refresh.
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) throw sdl_failure("cannot create a renderer");

    m_targets_supported = SDL_RenderTargetSupported(m_renderer) == SDL_TRUE;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m_renderer, &info) == 0) {
      m_max_texture_width = info.max_texture_width;
      m_max_texture_height = info.max_texture_height;
    }
    SDL_SetWindowMinimumSize(m_window, 160, 100);
    // Keys are read as key presses; text input would only bring up input
    // method windows.
    SDL_StopTextInput();

    m_display = display;
    // Now that the window manager has framed the window, the scale can be
    // chosen for the frame it really has.
    fit_window_to(display);
    upload(image);
    m_shown_generation = generation;
    m_shown_once = true;
    draw();
  } catch (...) {
    release();
    throw;
  }
}

SdlHost::~SdlHost() { release(); }

void SdlHost::drop_textures() {
  if (m_sharp) SDL_DestroyTexture(m_sharp);
  if (m_texture) SDL_DestroyTexture(m_texture);
  m_sharp = nullptr;
  m_texture = nullptr;
  m_image = {};
  m_sharp_size = {};
}

void SdlHost::release() {
  drop_textures();
  if (m_renderer) SDL_DestroyRenderer(m_renderer);
  if (m_window) SDL_DestroyWindow(m_window);
  m_renderer = nullptr;
  m_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int SdlHost::choose_scale(Size display) const {
  if (m_requested_scale > 0) return m_requested_scale;
  if (display.width <= 0 || display.height <= 0) return 1;
  int index = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
  if (index < 0) index = 0;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(index, &bounds) != 0 && SDL_GetDisplayBounds(index, &bounds) != 0)
    return 1;
  // The usable area leaves out panels and docks. The title bar and the
  // frame's bottom edge must fit in it too; the side edges, a pixel or two
  // if any, may go past it, so a 1280-pel picture fits a 1280-pel desktop.
  const Frame frame = window_frame();
  const int width = bounds.w;
  const int height = bounds.h - frame.top - frame.bottom;
  return std::max(1, std::min(width / display.width, height / display.height));
}

SdlHost::Frame SdlHost::window_frame() const {
  Frame frame{kTitleBarGuess, 0, 0, 0};
  Frame known;
  if (m_window && SDL_GetWindowBordersSize(m_window, &known.top, &known.left, &known.bottom, &known.right) == 0)
    frame = known;
  return frame;
}

void SdlHost::fit_window_to(Size display) {
  const Uint32 flags = SDL_GetWindowFlags(m_window);
  // A window the user maximised or made full screen stays as it is; the
  // picture is fitted into it.
  if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
  const int factor = choose_scale(display);
  const int width = display.width * factor;
  const int height = display.height * factor;
  SDL_SetWindowSize(m_window, width, height);

  // A window that grew should not hang off the desktop.
  int index = SDL_GetWindowDisplayIndex(m_window);
  if (index < 0) index = 0;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(index, &bounds) != 0) return;
  const Frame frame = window_frame();
  int x = 0, y = 0;
  SDL_GetWindowPosition(m_window, &x, &y);
  const int new_x = std::max(bounds.x, std::min(x, bounds.x + bounds.w - width));
  const int new_y = std::max(bounds.y + frame.top, std::min(y, bounds.y + bounds.h - frame.bottom - height));
  if (new_x != x || new_y != y) SDL_SetWindowPosition(m_window, new_x, new_y);
}

void SdlHost::upload(const ScreenImage& image) {
  const Size size{image.width, image.height};
  if (size.width <= 0 || size.height <= 0) return;
  if (!m_texture || size != m_image) {
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  size.width, size.height);
    if (!m_texture) {
      m_image = {};
      return;  // nothing to show this time; the next change tries again
    }
    SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeNearest);
    m_image = size;
  }
  SDL_UpdateTexture(m_texture, nullptr, image.rgb.data(), image.width * 3);

  const Size display = display_size(size);
  if (display != m_display) {
    m_display = display;
    fit_window_to(display);
  }
}

void SdlHost::draw() {
  m_redraw = false;
  if (!m_texture || m_display.width <= 0 || m_display.height <= 0) return;
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;

  // The display size times the largest whole number that fits, centred in a
  // black border: every pel of the mode gets the same number of screen
  // pixels however the window is sized. Only a window smaller than the
  // display size itself gets a picture shrunk to fit.
  SDL_Rect dest;
  const int whole_fit = std::min(out_w / m_display.width, out_h / m_display.height);
  if (whole_fit >= 1) {
    dest.w = m_display.width * whole_fit;
    dest.h = m_display.height * whole_fit;
  } else {
    const double fit = std::min(static_cast<double>(out_w) / m_display.width,
                                static_cast<double>(out_h) / m_display.height);
    dest.w = std::clamp(static_cast<int>(std::lround(m_display.width * fit)), 1, out_w);
    dest.h = std::clamp(static_cast<int>(std::lround(m_display.height * fit)), 1, out_h);
  }
  dest.x = (out_w - dest.w) / 2;
  dest.y = (out_h - dest.h) / 2;

  SDL_Texture* source = m_texture;
  const bool whole = dest.w % m_image.width == 0 && dest.h % m_image.height == 0;
  if (!whole && m_targets_supported) {
    // Whole factors with hard pel edges first, then one smooth step down to
    // the window (see display_size).
    int fx = std::max(1, (dest.w + m_image.width - 1) / m_image.width);
    int fy = std::max(1, (dest.h + m_image.height - 1) / m_image.height);
    if (m_max_texture_width > 0)
      while (fx > 1 && m_image.width * fx > m_max_texture_width) --fx;
    if (m_max_texture_height > 0)
      while (fy > 1 && m_image.height * fy > m_max_texture_height) --fy;
    const Size sharp{m_image.width * fx, m_image.height * fy};
    if (!m_sharp || sharp != m_sharp_size) {
      if (m_sharp) SDL_DestroyTexture(m_sharp);
      m_sharp = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  sharp.width, sharp.height);
      m_sharp_size = m_sharp ? sharp : Size{};
      if (m_sharp) SDL_SetTextureScaleMode(m_sharp, SDL_ScaleModeLinear);
    }
    if (m_sharp && SDL_SetRenderTarget(m_renderer, m_sharp) == 0) {
      SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
      SDL_SetRenderTarget(m_renderer, nullptr);
      source = m_sharp;
    }
  }

  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  SDL_RenderCopy(m_renderer, source, nullptr, &dest);
  SDL_RenderPresent(m_renderer);

  // Mouse motion arrives in window coordinates, which may differ from the
  // renderer's pixels on high-density screens.
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(m_window, &win_w, &win_h);
  if (win_w > 0 && win_h > 0) {
    const double points_w = static_cast<double>(dest.w) * win_w / out_w;
    const double points_h = static_cast<double>(dest.h) * win_h / out_h;
    m_pels_per_point_x = m_image.width / points_w;
    m_pels_per_point_y = m_image.height / points_h;
  }
}

void SdlHost::present() {
  if (m_shown_once && SDL_GetTicks() - m_last_present < 40) {
    pump();  // keep the window answering while the program is busy
    return;
  }
  present_now();
}

void SdlHost::present_now() {
  m_last_present = SDL_GetTicks();
  const std::uint64_t generation = m_video.generation();
  if (!m_shown_once || !m_texture || generation != m_shown_generation) {
    upload(m_video.render());
    m_shown_generation = generation;
    m_shown_once = true;
    m_redraw = true;
  }
  if (m_redraw) draw();
}

void SdlHost::handle_events(const SDL_Event* first) {
  if (first) handle_event(*first);
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(event);
  // Uncovered or resized: show the same picture again at once, even in the
  // middle of a long operation that only polls the keyboard.
  if (m_redraw) draw();
}

void SdlHost::wait_events(std::uint32_t milliseconds) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)))
    handle_events(&event);
  else
    handle_events(nullptr);
}

void SdlHost::pump() { handle_events(nullptr); }

void SdlHost::wait_for_input() {
  present_now();
  wait_events(kWaitMilliseconds);
}

void SdlHost::tick() {
  present_now();
  // A timed wait counts on each step taking a little real time, not on the
  // next event; a key cuts the step short so the wait can end at once.
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent >= kWaitMilliseconds || m_keyboard.has_key()) return;
    wait_events(kWaitMilliseconds - spent);
  }
}

int SdlHost::clock_seconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return std::min(local.tm_sec, 59);  // a leap second counts as the 59th
}

void SdlHost::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: throw EndRequested{};
    case SDL_KEYDOWN: handle_key_down(event.key); break;
    case SDL_KEYUP: handle_key_up(event.key); break;
    case SDL_MOUSEMOTION:
      if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) {
        mouse_moved(event.motion.x, event.motion.y);
      } else {
        // Passing over a window one is not working in steers nothing.
        m_pointer_known = false;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (focusing_click(event.button)) break;
      if (event.button.button == SDL_BUTTON_LEFT) m_mouse.press(0);
      else if (event.button.button == SDL_BUTTON_RIGHT) m_mouse.press(1);
      else if (event.button.button == SDL_BUTTON_MIDDLE) m_mouse.press(2);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: m_redraw = true; break;
        case SDL_WINDOWEVENT_CLOSE: m_keyboard.request_close(); break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE: m_pointer_known = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          m_pointer_known = false;
          m_focus_seen = true;
          m_focus_gained_at = event.window.timestamp;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          m_pointer_known = false;
          m_keys.forget_alt_code();  // Alt-Tab away: no character to type
          break;
        default: break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET: m_redraw = true; break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device; build them anew.
      drop_textures();
      m_shown_once = false;
      present();
      break;
    default: break;
  }
}

void SdlHost::mouse_moved(int x, int y) {
  // The pointer moves on the desktop; the program wants the mouse's own
  // motion counts. The difference between two positions over the window,
  // in the mode's pels, stands in for them. Fractions are kept so slow
  // movements add up.
  if (!m_pointer_known) {
    m_pointer_known = true;
    m_pointer_x = x;
    m_pointer_y = y;
    return;
  }
  m_motion_x += (x - m_pointer_x) * m_pels_per_point_x;
  m_motion_y += (y - m_pointer_y) * m_pels_per_point_y;
  m_pointer_x = x;
  m_pointer_y = y;
  const int dx = static_cast<int>(m_motion_x);
  const int dy = static_cast<int>(m_motion_y);
  m_motion_x -= dx;
  m_motion_y -= dy;
  if (dx != 0 || dy != 0) m_mouse.move(dx, dy);
}

// The left button is Enter to the program, so the click that merely brings
// the window to the front must not reach it.
bool SdlHost::focusing_click(const SDL_MouseButtonEvent& button) const {
  constexpr std::uint32_t kFocusClickMilliseconds = 100;
  if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS)) return true;
  if (m_focus_seen && button.timestamp - m_focus_gained_at < kFocusClickMilliseconds) return true;
  // The window manager may have reported the focus after the click.
  SDL_Event pending[16];
  const int count = SDL_PeepEvents(pending, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i)
    if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED) return true;
  return false;
}

void SdlHost::push_key(std::uint16_t key, std::uint8_t flags) { m_keyboard.push(key, flags); }

void SdlHost::handle_key_up(const SDL_KeyboardEvent& key) {
  // Letting go of Alt after digits on the keypad types the character with
  // that code, as the BIOS does.
  const KeyOutcome outcome = m_keys.key_up(pc_key_of(key.keysym), bios_flags(key.keysym.mod));
  for (const BiosKey& k : outcome.keys) push_key(k.key, k.shift);
}

void SdlHost::handle_key_down(const SDL_KeyboardEvent& key) {
  const Uint16 mod = key.keysym.mod;
  const LockState locks{(mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
  const KeyOutcome outcome = m_keys.key_down(pc_key_of(key.keysym), bios_flags(mod), locks, key.repeat != 0);
  // Ctrl-Break; Ctrl-F12 as well, for keyboards without a Pause key.
  if (outcome.ctrl_break) {
    m_keyboard.request_break();
    return;
  }
  for (const BiosKey& k : outcome.keys) push_key(k.key, k.shift);
}

// ---------------------------------------------------------------------------
// The speaker

SdlSpeaker::SdlSpeaker(bool mute) {
  if (mute) return;
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound: stay silent
  m_audio_initialised = true;

  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // small, so a sound ends soon after its last sample
  want.callback = nullptr;
  SDL_AudioSpec have;
  SDL_zero(have);
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (m_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audio_initialised = false;
    return;
  }
  m_rate = have.freq > 0 ? have.freq : want.freq;
  m_device_buffer_frames = have.samples;
  SDL_PauseAudioDevice(m_device, 0);
}

SdlSpeaker::~SdlSpeaker() {
  if (m_device) SDL_CloseAudioDevice(m_device);
  if (m_audio_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (m_audio_initialised && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SdlSpeaker::begin(const std::string&) {
  if (m_device) m_wave.begin(m_rate);
}

void SdlSpeaker::tone(double hertz, double seconds) {
  if (m_device) m_wave.tone(hertz, seconds);
}

void SdlSpeaker::states(const std::vector<std::uint8_t>& states, double per_second) {
  if (m_device) m_wave.states(states, per_second);
}

void SdlSpeaker::end() {
  if (!m_device || m_wave.empty()) return;
  if (SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) {
    // The device went away (unplugged): carry on without sound.
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_wave.finish();
    return;
  }

  const std::vector<float> samples = m_wave.finish();
  const std::size_t count = samples.size();
  std::vector<Sint16> pcm(count);
  for (std::size_t i = 0; i < count; ++i) pcm[i] = static_cast<Sint16>(std::lround(samples[i] * 32767.0));
  if (SDL_QueueAudio(m_device, pcm.data(), static_cast<Uint32>(pcm.size() * sizeof(Sint16))) != 0) return;

  // The program's sounds set its pace: wait until this one has been heard.
  // A device that stops taking samples must not hang the program.
  const Uint32 length_ms = static_cast<Uint32>(count * 1000 / static_cast<std::size_t>(m_rate));
  const Uint32 start = SDL_GetTicks();
  while (SDL_GetQueuedAudioSize(m_device) > 0) {
    if (SDL_GetTicks() - start > length_ms + 1000) return;
    SDL_Delay(2);
  }
  // The last samples are now in the device's own buffer.
  SDL_Delay(static_cast<Uint32>(m_device_buffer_frames * 1000 / m_rate));
}

}  // namespace veldra::platform
