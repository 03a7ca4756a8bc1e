#pragma once
// The settings leaves: each stores a value in the configuration record (or
// a setting that lasts until the program ends) and confirms it; KEEP writes
// the record to CONFIG.VX, DISPLAY and SHOW list the settings. Also the
// screen mode, macro entry, breakpoint and erase leaves.

#include <cstdint>
#include <string>

#include "core/config_record.h"
#include "core/page_store.h"
#include "display/video_modes.h"
#include "display/view.h"
#include "platform/dos_files.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::ui {

// Settings that are not kept in the configuration file.
struct SessionSettings {
  int apply_mode = 0;    // 0..5, punch
  int skew_angle = 0;    // 0..2
  int line_width = 0;    // 1..8; 0 draws like 1
  int fill_pattern = 0;  // 0..17, white
};

class Settings {
 public:
  static constexpr const char* kConfigFile = "CONFIG.VX";

  Settings(core::ConfigRecord& config, SessionSettings& session, MenuEngine& menu, Notices& notices,
           ScreenText& text, Sound& sound, KeyRoutine& keys, display::VideoModes& modes,
           display::View& view, core::PageStore& page, platform::DosFiles& files,
           const display::ScreenDescriptor& screen)
      : m_config(config), m_session(session), m_menu(menu), m_notices(notices), m_text(text),
        m_sound(sound), m_keys(keys), m_modes(modes), m_view(view), m_page(page),
        m_files(files), m_screen(screen) {}

  // Registers the handlers of every leaf this class owns.
  void install();

  // Start-up: reads CONFIG.VX over the record. A missing file leaves the
  // defaults; a short one replaces only its first bytes. False when there
  // was no file.
  static bool load(platform::DosFiles& files, core::ConfigRecord& config);
  // Puts fields that would be out of range back to their defaults, so that
  // a damaged or foreign file cannot lead anywhere unsafe.
  static void sanitize(core::ConfigRecord& config);

  // The texts of the DISPLAY and SHOW notices for the current settings.
  std::string display_text() const;
  std::string jlaser_text() const;
  // KEEP: true when the file was written.
  bool keep();

  // Value texts, also used by the displays.
  static const char* model_text(int model);

 private:
  void settings_leaf(const std::string& id, const std::function<void()>& store, const char* title,
                     const char* value);
  void macro_entry(int slot);

  core::ConfigRecord& m_config;
  SessionSettings& m_session;
  MenuEngine& m_menu;
  Notices& m_notices;
  ScreenText& m_text;
  Sound& m_sound;
  KeyRoutine& m_keys;
  display::VideoModes& m_modes;
  display::View& m_view;
  core::PageStore& m_page;
  platform::DosFiles& m_files;
  const display::ScreenDescriptor& m_screen;
};

}  // namespace veldra::ui
