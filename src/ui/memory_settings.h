#pragma once
// The page size leaves: the page width, the expanded memory added to the
// page, and the memory display.

#include <string>

#include "core/config_record.h"
#include "core/expanded_memory.h"
#include "core/page_store.h"
#include "display/view.h"
#include "ui/menu.h"
#include "ui/notices.h"

namespace veldra::ui {

class MemorySettings {
 public:
  MemorySettings(core::PageStore& page, core::ExpandedMemory& expanded, core::ConfigRecord& config,
                 display::View& view, Notices& notices, MenuEngine& menu)
      : m_page(page), m_expanded(expanded), m_config(config), m_view(view), m_notices(notices), m_menu(menu) {}

  void install();

  // Page width leaves: 128, 256, 512 or 1024 bytes a line; clears the page.
  void set_width(std::uint16_t bytes);
  // EMS leaves; size_kb < 0 asks for all the free expanded memory.
  void allocate(std::int32_t size_kb, const char* value_text);
  void unallocate();
  std::string memory_display_text() const;

 private:
  void notice(const char* text);
  void after_page_change();

  core::PageStore& m_page;
  core::ExpandedMemory& m_expanded;
  core::ConfigRecord& m_config;
  display::View& m_view;
  Notices& m_notices;
  MenuEngine& m_menu;
};

}  // namespace veldra::ui
