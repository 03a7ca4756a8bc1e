#include "platform/headless/headless_host.h"

namespace veldra::platform {

void HeadlessHost::wait_for_input() {
  // Type the next scripted input only when the program looks for a key and
  // has nothing waiting, as a person would.
  if (m_keyboard.has_key() || m_mouse.has_events()) return;
  if (!type_next()) throw ScriptEnded{};
}

void HeadlessHost::pump() {
  if (m_next >= m_script.size() || m_script[m_next].kind != ScriptEvent::Kind::Busy) return;
  if (m_keyboard.has_key() || m_mouse.has_events()) return;
  if (++m_busy_looks < m_script[m_next].count) return;
  type_next();
}

bool HeadlessHost::type_next() {
  while (m_next < m_script.size()) {
    const ScriptEvent& e = m_script[m_next++];
    switch (e.kind) {
      case ScriptEvent::Kind::Snap:
        if (m_snap) m_snap(e.file);
        continue;  // not input: go on to the next event
      case ScriptEvent::Kind::Busy:
        // Waiting for a key before the busy work came: type what follows now.
        m_busy_looks = 0;
        continue;
      case ScriptEvent::Kind::Keys:
        for (int i = 0; i < e.count; ++i) m_keyboard.push(e.key, e.shift);
        return true;
      case ScriptEvent::Kind::MouseButton: m_mouse.press(e.button); return true;
      case ScriptEvent::Kind::MouseMove: m_mouse.move(e.dx, e.dy); return true;
      case ScriptEvent::Kind::Break: m_keyboard.request_break(); return true;
      case ScriptEvent::Kind::Close: m_keyboard.request_close(); return true;
    }
  }
  return false;
}

}  // namespace veldra::platform
