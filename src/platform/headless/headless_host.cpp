#include "platform/headless/headless_host.h"

namespace veldra::platform {

void HeadlessHost::wait_for_input() {
  // Type the next scripted input only when the program looks for a key and
  // has nothing waiting, as a person would.
  if (m_keyboard.has_key() || m_mouse.has_events()) return;
  while (m_next < m_script.size()) {
    const ScriptEvent& e = m_script[m_next++];
    switch (e.kind) {
      case ScriptEvent::Kind::Snap:
        if (m_snap) m_snap(e.file);
        continue;  // not input: go on to the next event
      case ScriptEvent::Kind::Keys:
        for (int i = 0; i < e.count; ++i) m_keyboard.push(e.key, e.shift);
        return;
      case ScriptEvent::Kind::MouseButton: m_mouse.press(e.button); return;
      case ScriptEvent::Kind::MouseMove: m_mouse.move(e.dx, e.dy); return;
      case ScriptEvent::Kind::Break: m_keyboard.request_break(); return;
      case ScriptEvent::Kind::Close: m_keyboard.request_close(); return;
    }
  }
  throw ScriptEnded{};
}

}  // namespace veldra::platform
