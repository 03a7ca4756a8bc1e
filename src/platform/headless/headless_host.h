#pragma once
// The host without a window: virtual time, input from a key script, and a
// clean end when the script has been typed and the program waits for more.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/key_script.h"
#include "platform/host.h"

namespace veldra::platform {

class HeadlessHost : public Host {
 public:
  HeadlessHost(Keyboard& keyboard, Mouse& mouse, std::vector<ScriptEvent> script)
      : m_keyboard(keyboard), m_mouse(mouse), m_script(std::move(script)) {}

  // Called for <Snap FILE>.
  void on_snap(std::function<void(const std::string&)> snap) { m_snap = std::move(snap); }

  void wait_for_input() override;
  // Types the next scripted input; false when there is none.
  bool type_next();
  void tick() override { ++m_clock; }
  // A look at the keyboard during long work: types the input that follows
  // a <Busy N> once N such looks have passed.
  void pump() override;
  void present() override {}
  int clock_seconds() override { return static_cast<int>(m_clock % 60); }
  bool headless() const override { return true; }

  bool script_done() const { return m_next >= m_script.size(); }

 private:
  Keyboard& m_keyboard;
  Mouse& m_mouse;
  std::vector<ScriptEvent> m_script;
  std::size_t m_next = 0;
  std::function<void(const std::string&)> m_snap;
  long long m_clock = 0;  // virtual seconds
  int m_busy_looks = 0;   // looks counted towards the <Busy N> that is next
};

// A speaker that plays nothing.
class SilentSpeaker : public Speaker {
 public:
  void begin(const std::string&) override {}
  void tone(double, double) override {}
  void states(const std::vector<std::uint8_t>&, double) override {}
  void end() override {}
};

// Passes sounds on to another speaker and writes each one's name to a log.
class LoggingSpeaker : public Speaker {
 public:
  LoggingSpeaker(Speaker& inner, std::function<void(const std::string&)> log)
      : m_inner(inner), m_log(std::move(log)) {}
  void begin(const std::string& name) override {
    m_log(name);
    m_inner.begin(name);
  }
  void tone(double hertz, double seconds) override { m_inner.tone(hertz, seconds); }
  void states(const std::vector<std::uint8_t>& s, double rate) override { m_inner.states(s, rate); }
  void end() override { m_inner.end(); }

 private:
  Speaker& m_inner;
  std::function<void(const std::string&)> m_log;
};

}  // namespace veldra::platform
