#include "platform/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <string_view>

#include "platform/bios_keys.h"
#include "platform/key_translation.h"

// The page's side (web/veldra-page.js) is reached through Module.veldra*:
// the canvas, the speaker and the browser's storage are the page's.
EM_JS(void, veldra_js_show, (const std::uint8_t* rgba, int width, int height), {
  if (Module.veldraShow) Module.veldraShow(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// Lets the browser run for up to `milliseconds`, or until veldra_js_wake()
// (input arrived). A wait of 0 only lets the browser's queued events run:
// through a message rather than a timer, which browsers hold back to 4 ms
// when timers follow one another.
EM_ASYNC_JS(void, veldra_js_wait, (int milliseconds), {
  await new Promise((resolve) => {
    let timer = 0;
    const finish = () => {
      if (Module.veldraWake === finish) Module.veldraWake = null;
      if (timer) clearTimeout(timer);
      resolve();
    };
    Module.veldraWake = finish;
    if (milliseconds > 0) {
      timer = setTimeout(finish, milliseconds);
    } else {
      const channel = new MessageChannel();
      channel.port1.onmessage = finish;
      channel.port2.postMessage(0);
    }
  });
});
EM_JS(void, veldra_js_wake, (), {
  if (Module.veldraWake) Module.veldraWake();
});
EM_JS(int, veldra_js_focusing_click, (), {
  return Module.veldraFocusingClick && Module.veldraFocusingClick() ? 1 : 0;
});
EM_JS(void, veldra_js_sync_files, (), {
  if (Module.veldraSyncFiles) Module.veldraSyncFiles();
});
EM_JS(int, veldra_js_audio_rate, (), {
  return Module.veldraAudioRate ? Module.veldraAudioRate() : 0;
});
EM_JS(double, veldra_js_play, (const float* samples, int count, int rate), {
  return Module.veldraPlay ? Module.veldraPlay(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), rate) : 0;
});

namespace veldra::platform {

namespace {

// How long one wait for input lasts at most before the program gets to look
// again; input ends it at once.
constexpr int kWaitMilliseconds = 50;
// One step of a timed wait.
constexpr int kTickMilliseconds = 10;
// Long operations present at most this often (the busy indicator).
constexpr double kPresentMilliseconds = 40;
// Besides after every change the DOS file layer reports, drive C: goes to
// the browser's storage this often while the program waits for keys: the
// printer ports and the boards write their files past that layer.
constexpr double kSyncMilliseconds = 2000;

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void* host) {
  return static_cast<WebHost*>(host)->key_down(e->code, e->key, e->shiftKey, e->ctrlKey, e->altKey, e->repeat)
             ? EM_TRUE
             : EM_FALSE;
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* e, void* host) {
  static_cast<WebHost*>(host)->key_up(e->code, e->shiftKey, e->ctrlKey, e->altKey);
  return EM_FALSE;
}

EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent* e, void* host) {
  // The motion in CSS pixels, turned into the mode's pels by the size the
  // canvas is shown at.
  double shown_w = 0, shown_h = 0;
  int pels_w = 0, pels_h = 0;
  if (emscripten_get_element_css_size("#screen", &shown_w, &shown_h) != EMSCRIPTEN_RESULT_SUCCESS) return EM_FALSE;
  if (emscripten_get_canvas_element_size("#screen", &pels_w, &pels_h) != EMSCRIPTEN_RESULT_SUCCESS) return EM_FALSE;
  if (shown_w <= 0 || shown_h <= 0) return EM_FALSE;
  static_cast<WebHost*>(host)->mouse_motion(e->movementX * pels_w / shown_w, e->movementY * pels_h / shown_h);
  return EM_FALSE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* e, void* host) {
  // The DOM counts left, middle, right; the mouse driver left, right, middle.
  static constexpr int kDriverButton[3] = {0, 2, 1};
  if (e->button < 0 || e->button > 2) return EM_FALSE;
  // The click that gives the screen the keyboard is not a button press of
  // the program's (the page takes the focus when it is over).
  if (veldra_js_focusing_click()) return EM_FALSE;
  static_cast<WebHost*>(host)->mouse_button(kDriverButton[e->button]);
  return EM_TRUE;
}

// The DOM's `code` of a key (its place on the keyboard) as the PC key at
// that place.
PcKey pc_key_of_dom(std::string_view code, std::string_view key) {
  struct Named {
    std::string_view code;
    const char* name;
  };
  static constexpr Named kNamed[] = {
      {"Enter", "Enter"},         {"NumpadEnter", "Enter"}, {"Escape", "Esc"},      {"Tab", "Tab"},
      {"Backspace", "Backspace"}, {"Space", "Space"},       {"ArrowUp", "Up"},      {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},      {"ArrowRight", "Right"},  {"Home", "Home"},       {"End", "End"},
      {"PageUp", "PgUp"},         {"PageDown", "PgDn"},     {"Insert", "Ins"},      {"Delete", "Del"},
      {"F1", "F1"},               {"F2", "F2"},             {"F3", "F3"},           {"F4", "F4"},
      {"F5", "F5"},               {"F6", "F6"},             {"F7", "F7"},           {"F8", "F8"},
      {"F9", "F9"},               {"F10", "F10"},           {"F11", "F11"},         {"F12", "F12"},
  };
  struct Place {
    std::string_view code;
    char ch;
  };
  static constexpr Place kPunctuation[] = {
      {"Minus", '-'},     {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
      {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Backquote", '`'},
      {"Comma", ','},     {"Period", '.'},    {"Slash", '/'},       {"IntlBackslash", '\\'},
  };
  PcKey pc;
  if (code == "AltLeft" || code == "AltRight") {
    pc.kind = PcKey::Kind::Alt;
    return pc;
  }
  // Ctrl+Pause reaches the page as "Cancel" on some systems.
  if (code == "Pause" || key == "Pause" || key == "Cancel") {
    pc.kind = PcKey::Kind::Pause;
    return pc;
  }
  for (const Named& n : kNamed)
    if (n.code == code) {
      pc.kind = PcKey::Kind::Named;
      pc.name = n.name;
      return pc;
    }
  if (code.starts_with("Numpad")) {
    const std::string_view rest = code.substr(6);
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') {
      pc.kind = PcKey::Kind::Keypad;
      pc.keypad = keypad_index(rest[0]);
    } else if (rest == "Decimal") {
      pc.kind = PcKey::Kind::Keypad;
      pc.keypad = keypad_index('.');
    } else if (rest == "Divide" || rest == "Multiply" || rest == "Subtract" || rest == "Add") {
      pc.kind = PcKey::Kind::KeypadOperator;
      pc.ch = rest == "Divide" ? '/' : rest == "Multiply" ? '*' : rest == "Subtract" ? '-' : '+';
    }
    return pc;
  }
  // The letters as the user's layout has them (AZERTY's A is where QWERTY
  // has Q), everything else by its place on a US keyboard.
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
    pc.kind = PcKey::Kind::Character;
    pc.ch = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return pc;
  }
  if (code.size() == 4 && code.starts_with("Key")) {
    pc.kind = PcKey::Kind::Character;
    pc.ch = static_cast<char>(std::tolower(static_cast<unsigned char>(code[3])));
    return pc;
  }
  if (code.size() == 6 && code.starts_with("Digit")) {
    pc.kind = PcKey::Kind::Character;
    pc.ch = code[5];
    return pc;
  }
  for (const Place& p : kPunctuation)
    if (p.code == code) {
      pc.kind = PcKey::Kind::Character;
      pc.ch = p.ch;
      return pc;
    }
  return pc;
}

// The BIOS shift byte. The DOM tells Shift but not which one; the key
// being pressed tells it when it is a Shift key itself.
std::uint8_t dom_shift_flags(std::string_view code, bool shift, bool ctrl, bool alt) {
  std::uint8_t flags = 0;
  if (shift) flags |= code == "ShiftRight" ? kRightShift : kLeftShift;
  if (ctrl) flags |= kCtrl;
  if (alt) flags |= kAlt;
  return flags;
}

}  // namespace

void rgba_of(const ScreenImage& image, std::vector<std::uint8_t>& rgba) {
  const std::size_t pels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  rgba.resize(pels * 4);
  for (std::size_t i = 0; i < pels; ++i) {
    rgba[i * 4] = image.rgb[i * 3];
    rgba[i * 4 + 1] = image.rgb[i * 3 + 1];
    rgba[i * 4 + 2] = image.rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 0xFF;
  }
}

WebHost::WebHost(VideoHardware& video, Keyboard& keyboard, Mouse& mouse)
    : m_video(video), m_keyboard(keyboard), m_mouse(mouse) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_up);
  emscripten_set_mousemove_callback("#screen", this, EM_TRUE, on_mouse_move);
  emscripten_set_mousedown_callback("#screen", this, EM_TRUE, on_mouse_down);
  present_now();
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback("#screen", nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, nullptr);
  sync_files();
}

void WebHost::sleep(int milliseconds) {
  // The browser runs its events (keys, clicks, the test's questions) while
  // the program sleeps; the program's stack is kept by Asyncify.
  veldra_js_wait(milliseconds);
}

void WebHost::input_arrived() { veldra_js_wake(); }

void WebHost::sync_files() {
  m_files_dirty = false;
  m_last_sync = emscripten_get_now();
  veldra_js_sync_files();
}

bool WebHost::idle() const { return m_waiting && !m_keyboard.has_key() && !m_mouse.has_events(); }

void WebHost::wait_for_input() {
  present_now();
  const double now = emscripten_get_now();
  if (m_files_dirty || now - m_last_sync > kSyncMilliseconds) sync_files();
  if (m_keyboard.has_key() || m_mouse.has_events()) return;
  m_waiting = true;
  sleep(kWaitMilliseconds);
  m_waiting = false;
}

void WebHost::tick() {
  present_now();
  if (!m_keyboard.has_key()) sleep(kTickMilliseconds);
}

void WebHost::pump() {
  // Long work looks at the keyboard often; the browser gets a turn now and
  // then so that keys (Ctrl-Break) reach the program at all.
  const double now = emscripten_get_now();
  if (now - m_last_present >= kPresentMilliseconds) {
    present_now();
    sleep(0);
  }
}

void WebHost::present() {
  if (m_shown_once && emscripten_get_now() - m_last_present < kPresentMilliseconds) return;
  present_now();
  sleep(0);
}

void WebHost::present_now() {
  m_last_present = emscripten_get_now();
  const std::uint64_t generation = m_video.generation();
  if (m_shown_once && generation == m_shown_generation) return;
  const ScreenImage image = m_video.render();
  m_shown_generation = generation;
  m_shown_once = true;
  rgba_of(image, m_rgba);
  veldra_js_show(m_rgba.data(), image.width, image.height);
}

int WebHost::clock_seconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::min(local.tm_sec, 59);
}

void WebHost::push_key(std::uint16_t key, std::uint8_t flags) {
  m_keyboard.push(key, flags);
  input_arrived();
}

void WebHost::request_close() {
  m_keyboard.request_close();
  input_arrived();
}

void WebHost::mouse_motion(double dx, double dy) {
  m_motion_x += dx;
  m_motion_y += dy;
  const int whole_x = static_cast<int>(m_motion_x);
  const int whole_y = static_cast<int>(m_motion_y);
  m_motion_x -= whole_x;
  m_motion_y -= whole_y;
  if (whole_x != 0 || whole_y != 0) {
    m_mouse.move(whole_x, whole_y);
    input_arrived();
  }
}

void WebHost::mouse_button(int button) {
  m_mouse.press(button);
  input_arrived();
}

bool WebHost::key_down(const char* code, const char* key, bool shift, bool ctrl, bool alt, bool repeat) {
  const std::string_view typed(key);
  const PcKey pc = pc_key_of_dom(code, key);
  // The browser applies the lock keys to what it reports as typed: a
  // letter whose case Shift does not explain has Caps Lock on; a keypad key
  // that types a digit has NumLock on (Shift turned around).
  LockState locks;
  if (typed.size() == 1 && std::isalpha(static_cast<unsigned char>(typed[0])))
    locks.caps = (std::isupper(static_cast<unsigned char>(typed[0])) != 0) != shift;
  if (pc.kind == PcKey::Kind::Keypad) {
    const bool digit = typed.size() == 1 && (std::isdigit(static_cast<unsigned char>(typed[0])) || typed[0] == '.');
    locks.num = digit != shift;
  }
  const KeyOutcome outcome = m_translator.key_down(pc, dom_shift_flags(code, shift, ctrl, alt), locks, repeat);
  for (const BiosKey& k : outcome.keys) push_key(k.key, k.shift);
  if (outcome.ctrl_break) {
    m_keyboard.request_break();
    input_arrived();
  }
  return outcome.taken;
}

void WebHost::key_up(const char* code, bool shift, bool ctrl, bool alt) {
  const KeyOutcome outcome = m_translator.key_up(pc_key_of_dom(code, ""), dom_shift_flags(code, shift, ctrl, alt));
  for (const BiosKey& k : outcome.keys) push_key(k.key, k.shift);
}

void WebHost::focus_lost() { m_translator.forget_alt_code(); }

// ---------------------------------------------------------------------------
// The speaker

void WebSpeaker::begin(const std::string&) {
  const int rate = veldra_js_audio_rate();
  m_playing = rate > 0;
  if (m_playing) m_wave.begin(rate);
}

void WebSpeaker::tone(double hertz, double seconds) {
  if (m_playing) m_wave.tone(hertz, seconds);
}

void WebSpeaker::states(const std::vector<std::uint8_t>& states, double per_second) {
  if (m_playing) m_wave.states(states, per_second);
}

void WebSpeaker::end() {
  if (!m_playing || m_wave.empty()) return;
  m_playing = false;
  const std::vector<float> samples = m_wave.finish();
  // The program's sounds set its pace: it goes on when this one has been
  // heard, the page running meanwhile.
  const double milliseconds =
      veldra_js_play(samples.data(), static_cast<int>(samples.size()), m_wave.rate());
  // A key pressed meanwhile ends a sleep early; the sound goes on all the same.
  const double until = emscripten_get_now() + milliseconds;
  for (double left = milliseconds; left > 0; left = until - emscripten_get_now())
    m_host.sleep(static_cast<int>(std::ceil(left)));
}

}  // namespace veldra::platform
