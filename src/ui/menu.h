#pragma once
// The menu engine: one level of the tree at a time as a bar of 8-character
// labels with the highlighted item's description under it, walked with the
// arrows, the mouse or the first letter of a label.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/breakpoints.h"
#include "display/screen_descriptor.h"
#include "display/view.h"
#include "platform/host.h"
#include "ui/keys.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::ui {

// One node of the menu tree: a menu with its items, or a leaf. Nodes are
// shared where the same submenu stands in several places.
struct MenuNode {
  std::string id;                // path of labels from the root: "ENVIRN/CONFIG/TALK/YES"
  std::string labels;            // a menu's labels, 8 characters each; empty for a leaf
  std::string_view description;
  std::vector<const MenuNode*> children;  // a null child has no node at all
  bool installed = true;         // false: an item with neither children nor handler

  bool is_menu() const { return !children.empty(); }
  int item_count() const { return static_cast<int>(children.size()); }
  std::string_view label(int i) const {
    const std::size_t at = static_cast<std::size_t>(i) * 8;
    return at < labels.size() ? std::string_view(labels).substr(at, 8) : std::string_view{};
  }
};

class MenuEngine {
 public:
  static constexpr const char* kNotInstalledText =
      "VELDRA is an evolving program. As such\n"
      "some features have not been installed\n"
      "yet. You have chosen an item which, as\n"
      "of this release, is not complete. The\n"
      "feature will be included as soon as it\n"
      "is finished. Please refer DOC files\n"
      "for information on how to receive the\n"
      "latest release of VELDRA.\n"
      "    Thank you for your patience.\n"
      "     PRESS ANY KEY TO CONTINUE";

  MenuEngine(ScreenText& text, KeyRoutine& keys, Sound& sound, Notices& notices,
             display::View& view, platform::VideoHardware& hardware,
             const display::ScreenDescriptor& screen, platform::Host& host,
             const core::Breakpoints& breakpoints)
      : m_text(text), m_keys(keys), m_sound(sound), m_notices(notices), m_view(view),
        m_hw(hardware), m_screen(screen), m_host(host), m_breakpoints(breakpoints) {}

  // The handler of a leaf, by the leaf's path. A leaf without one shows the
  // not-installed notice.
  void set_handler(const std::string& id, std::function<void()> handler) {
    m_handlers[id] = std::move(handler);
  }
  bool has_handler(const std::string& id) const { return m_handlers.count(id) != 0; }
  void set_help(std::function<void()> help) { m_help = std::move(help); }

  // Shows the node's items and handles keys until the level is left.
  void run_level(const MenuNode& node, int item);
  // True while a leaf handler runs (abandoning it then shows its level).
  bool leaf_running() const { return m_leaf_depth > 0; }
  // The level whose bar waits for a key now, or nullptr.
  const MenuNode* waiting_level() const { return m_waiting; }

  // Position of the marker bar under the highlighted item, in pels.
  int marker() const { return m_marker; }

 private:
  void draw_level(const MenuNode& node, int highlight);
  void draw_marker();
  KeyValue wait_key();
  KeyValue wait_level_key(const MenuNode& node);
  void choose(const MenuNode& node, int item);
  void not_installed();

  ScreenText& m_text;
  KeyRoutine& m_keys;
  Sound& m_sound;
  Notices& m_notices;
  display::View& m_view;
  platform::VideoHardware& m_hw;
  const display::ScreenDescriptor& m_screen;
  platform::Host& m_host;
  const core::Breakpoints& m_breakpoints;
  std::unordered_map<std::string, std::function<void()>> m_handlers;
  std::function<void()> m_help;
  int m_marker = 0;
  int m_leaf_depth = 0;
  const MenuNode* m_waiting = nullptr;
};

}  // namespace veldra::ui
