/*
 * Connects the ENVIRN/CONFIG/VIRT menu entries to changes of the page width and the EMS
 * allocation, and builds the memory summary notice. Each handler updates the config record and the
 * page or EMS allocation, calls after_page_change so the view's limits follow the new page, and
 * ends with a settings notice naming the new value. install must run before any of these entries
 * act.
 */
#include "ui/memory_settings.h"

#include "core/resume.h"

namespace veldra::ui {

namespace {

constexpr const char* kNoDriver =
    "Memory cannot be allocated.\nNo EMS working driver found.\n PRESS ANY KEY TO CONTINUE";
constexpr const char* kCannotChange =
    "EMS memory cannot be changed\n   after it is allocated.\nFirst Deallocate EMS Memory.\n PRESS ANY KEY TO CONTINUE";
constexpr const char* kUnable = "Unable to allocate EMS pages\n PRESS ANY KEY TO CONTINUE";
constexpr const char* kEmsTitle = "       EMS memory allocated";

// A number in a field of `digits` characters with leading zeros as blanks.
// A number too big for its field takes the room it needs.
std::string field(std::uint32_t value, int digits) {
  // field(32, 3) gives " 32" and field(12345, 4) gives "12345".
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), ' ');
  return text;
}

}  // namespace

void MemorySettings::notice(const char* text) {
  // Every error notice here shares one placement, no sound and AfterNotice::LeaveMenuLevel.
  m_notices.show(text, 64, 32, NoticeSound::Silent, AfterNotice::LeaveMenuLevel);
}

void MemorySettings::after_page_change() { m_view.recompute_limits(); }

void MemorySettings::set_width(std::uint16_t bytes) {
  // Width, config and view limits change before the page is cleared and the origin reset, so the
  // view already works with the new size; the old picture is lost.
  m_page.set_width(bytes);
  m_config.set_page_width_bytes(bytes);
  after_page_change();
  m_page.clear();
  m_view.set_origin(0);
  // The label is eight times the byte width, 128 bytes giving 1024; any width other than 128, 256
  // or 512 is labelled 8192.
  const char* value = bytes == 128   ? "Virtual page size 1024"
                      : bytes == 256 ? "Virtual page size 2048"
                      : bytes == 512 ? "Virtual page size 4096"
                                     : "Virtual page size 8192";
  m_notices.settings("VIRT. PAGE WIDTH SET, IMAGE CLEARED", value);
}

void MemorySettings::allocate(std::int32_t size_kb, const char* value_text) {
  if (m_expanded.frame_segment() == 0) notice(kNoDriver);
  if (m_page.expanded_pages() > 0) notice(kCannotChange);
  // A negative size, which the ALL entry passes as -1, asks for every free kilobyte.
  if (size_kb < 0) size_kb = m_expanded.all_free_kb();
  // The config keeps kilobytes in 16 bits; the largest menu size, 4096, fits.
  m_config.set_expanded_kb(static_cast<std::uint16_t>(size_kb));
  if (!m_expanded.allocate(size_kb)) notice(kUnable);
  // The new lines come below the picture, which stays as it was.
  after_page_change();
  m_notices.settings(kEmsTitle, value_text);
}

void MemorySettings::unallocate() {
  if (m_expanded.frame_segment() == 0) notice(kNoDriver);
  m_config.set_expanded_kb(0);
  if (m_expanded.release()) m_view.set_origin(m_view.origin_column());
  after_page_change();
  m_notices.settings(kEmsTitle, "EMS allocation set to 0");
}

std::string MemorySettings::memory_display_text() const {
  const std::uint16_t w = m_page.width();
  const char* width = w == 128 ? "1024" : w == 256 ? "2048" : w == 512 ? "4096" : "8192";
  std::string text = "          Memory Allocation\n";
  text += "STACK=8k, I-O Buffer=32k, LZW hash=20k\n";
  // Conventional blocks count 32k each and EMS pages 16k, so 64 pages shows as 1024k.
  text += "  Real Memory=" + field(static_cast<std::uint32_t>(m_page.conventional_blocks()) * 32, 3) +
          "k, EMS Memory=" + field(static_cast<std::uint32_t>(m_page.expanded_pages()) * 16, 4) + "k\n";
  text += std::string("  Page Width=") + width + ", Page Length=" + field(m_page.length(), 4) + "\n";
  text += "       Free EMS Memory=" + field(static_cast<std::uint32_t>(m_expanded.free_pages()) * 16, 4) + "k\n";
  text += "     PRESS ANY KEY TO CONTINUE";
  return text;
}

void MemorySettings::install() {
  const std::string virt = "ENVIRN/CONFIG/VIRT";
  const std::pair<const char*, std::uint16_t> widths[] = {{"1024", 128}, {"2048", 256}, {"4096", 512}, {"8192", 1024}};
  for (const auto& [label, bytes] : widths)
    m_menu.set_handler(virt + "/" + label, [this, bytes = bytes] { set_width(bytes); });
  struct Size {
    const char* label;
    std::int32_t kb;
    const char* text;
  };
  // Each handler copies its Size; -1 selects all free EMS, and the texts are padded to one length.
  const Size sizes[] = {{"ALL", -1, "EMS allocation set to ALL  "},   {"128", 128, "EMS allocation set to 128k "},
                        {"256", 256, "EMS allocation set to 256k "},  {"512", 512, "EMS allocation set to 512k "},
                        {"MEG", 1024, "EMS allocation set to 1024k"}, {"B-1.5M", 1536, "EMS allocation set to 1536k"},
                        {"C-2M", 2048, "EMS allocation set to 2048k"}, {"C-3M", 3072, "EMS allocation set to 3072k"},
                        {"D-4M", 4096, "EMS allocation set to 4096k"}};
  for (const Size& s : sizes)
    m_menu.set_handler(virt + "/EMS/" + s.label, [this, s] { allocate(s.kb, s.text); });
  m_menu.set_handler(virt + "/EMS/UNALLOC", [this] { unallocate(); });
  m_menu.set_handler(virt + "/DISPLAY", [this] {
    m_notices.show(memory_display_text(), 64, 32, NoticeSound::Blip, AfterNotice::LeaveMenuLevel);
  });
}

}  // namespace veldra::ui
