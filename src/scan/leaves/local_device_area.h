/*
 * Declares LocalDeviceArea, a DeviceAreaAccess that holds the area and the resolution code itself
 * instead of forwarding to the print leaves. It borrows the pointer, view, screen text, keys and
 * sound by reference, so those must outlive it. The area starts default-built, the resolution code
 * starts at kResolution75, and no release runs until set_before_leaving() supplies one.
 */
#pragma once
// The device area kept by the scanning leaves themselves, for as long as
// printing does not provide one to share.

#include "display/view.h"
#include "draw/pointer.h"
#include "scan/leaves/device_area_access.h"
#include "ui/keys.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::scan {

class LocalDeviceArea final : public DeviceAreaAccess {
 public:
  LocalDeviceArea(draw::Pointer& pointer, display::View& view, ui::ScreenText& text, ui::KeyRoutine& keys,
                  ui::Sound& sound)
      : m_pointer(pointer), m_view(view), m_text(text), m_keys(keys), m_sound(sound) {}

  void range() override;
  void locate() override;
  print::AreaWindow prepare() override;
  [[noreturn]] void device_notice(std::string_view boxed_text) override;
  void set_before_leaving(std::function<void()> release) override { m_release = std::move(release); }
  print::DeviceArea& area() override { return m_area; }
  std::uint8_t resolution_code() const override { return m_resolution; }
  void set_resolution_code(std::uint8_t code) override { m_resolution = code; }

  static const std::string& start_location_prompt();
  static const std::string& area_message();

 private:
  draw::Pointer& m_pointer;
  display::View& m_view;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  ui::Sound& m_sound;
  print::DeviceArea m_area;
  std::uint8_t m_resolution = print::kResolution75;
  std::function<void()> m_release;
};

}  // namespace veldra::scan
