#pragma once
// The one driver behind every FILE command: READ, MERGE, INFO, SAVE and the
// font loads. A leaf names a format row and a direction; the driver asks for
// the range and the file name, opens or creates the file, clears the page
// for a whole picture, runs the row's reader into the page (or the page
// rows out through the row's writer), shows the picture size and ends in
// VIEW mode after a read. FILE/LIST and FILE/CHECK live here too.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/breakpoints.h"
#include "core/config_record.h"
#include "core/drawing_surface.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "display/screen_descriptor.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "files/browser.h"
#include "files/file_layer.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/page_placer.h"
#include "formats/table/format_table.h"
#include "platform/video.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/notices.h"
#include "ui/screen_text.h"
#include "ui/sound.h"

namespace veldra::files {

enum class FileCommand { Read, Merge, Info, Save, LoadFont, FontInfo };

// The host's own formats some leaves read or write through the platform's
// libraries instead of a row's reader or writer: PNG and netpbm's PBM (a
// lit page dot is white in both), and TIFF written as Group 4.
enum class HostFormat { None, Png, Pbm, Tiff };

// One FILE leaf: its path under FILE/READ (also FILE/MERGE and FILE/INFO)
// or FILE/SAVE, and the row and leaf parameter it names. A leaf of a host
// format names the row it stands beside (TIFF's, or GUESS for PNG and PBM,
// which have no row); `host` says which format it really is.
struct FileLeaf {
  std::string_view path;
  formats::FormatId id;
  int variant = 0;
  HostFormat host = HostFormat::None;
};
// The leaves under FILE/READ, FILE/MERGE and FILE/INFO (FONTS only under
// READ and INFO), and under FILE/SAVE.
std::span<const FileLeaf> read_leaves();
std::span<const FileLeaf> save_leaves();

// The notice texts and where they stand.
namespace texts {
constexpr const char* kBadName = "Bad file name, press any key to continue";
constexpr const char* kOpenError = "Error opening file, Press any key to continue.";
constexpr const char* kErrorFile = "Error file = ";
constexpr const char* kHeaderError = "Error reading file header or unsupported file type";
constexpr const char* kBadHeaderQuestion =
    "This file has an invalid file header. Press Esc to\n"
    "quit now, or press enter to attempt to load the file";
constexpr const char* kPressAnyKey = "Press any key to continue";
constexpr int kErrorX = 8, kErrorY = 52;
constexpr int kInfoX = 80, kInfoY = 16;
constexpr int kQuestionX = 32, kQuestionY = 64;
constexpr int kCheckX = 20, kCheckY = 32;
}  // namespace texts

// The notice of a range larger than a fixed-size format holds:
// "MacPaint holds 576 x 720 pels;" / "the range is W x H." and the key prompt.
std::string too_large_text(std::string_view format, const formats::SizeLimit& limit,
                           const formats::PictureSize& range);

// "File information:", the height and the width (8 x the bytes of a line),
// four digits each; larger numbers show all their digits.
std::string information_text(const formats::PictureSize& size);

// The standard EGA palette registers, and the overscan register.
std::array<std::uint8_t, 17> standard_ega_palette();

struct FileDriverParts {
  FileLayer& layer;
  FilePrompt& prompt;
  core::PageStore& page;
  display::View& view;
  display::ScreenDescriptor& screen;
  platform::VideoHardware& video;
  draw::Pointer& pointer;
  ui::Notices& notices;
  ui::ScreenText& text;
  ui::KeyRoutine& keys;
  ui::Sound& sound;
  ui::Help& help;
  core::Progress& busy;
  const core::Breakpoints& breakpoints;
  const core::ConfigRecord& config;
};

class FileDriver final : public formats::Questions {
 public:
  explicit FileDriver(const FileDriverParts& parts);

  // The readers that draw (text, fonts, slides) draw through this; null
  // while the program has none.
  void set_drawing_surface(core::DrawingSurface* drawing) { m_drawing = drawing; }

  // Sets the handlers of every FILE leaf whose row has a reader (READ,
  // MERGE, INFO) or a writer (SAVE), and of LIST and CHECK.
  void install(ui::MenuEngine& menu);

  // The commands. Reads end in VIEW mode (core::AbortToView) once a file was
  // opened; Esc before that returns. A save returns to the menu; a failed
  // one plays four blops.
  void run(FileCommand command, formats::FormatId id, int variant);
  // The same for a leaf of a host format.
  void run_host(FileCommand command, HostFormat host);
  void list();
  void check();

  // A picture the program was started with: placed as READ places it (the
  // page cleared, the whole-page window, palette and planes applied). False
  // with a message when the reader refuses the header.
  bool open_picture(formats::FormatId id, std::span<const std::uint8_t> bytes, std::string& error);
  void open_bitmap(const formats::Bitmap& bitmap);

  // formats::Questions: MacPaint's bad header, DCX's page.
  bool load_despite_bad_header() override;
  std::optional<std::string> page_number() override;

  // The palette registers as the readers last left them.
  const std::array<std::uint8_t, 17>& palette() const { return m_palette; }
  // The whole-page window READ places into: every byte column but the last,
  // every line but the last.
  core::Range whole_page_window() const;

 private:
  // A PCX of 8 bits per pel opened from the command line: read whole and
  // made one bit as PNG input is (the threshold), then placed.
  void open_deep_colour(const formats::FormatRow& row, std::span<const std::uint8_t> bytes,
                        const formats::ReadSettings& settings);
  enum class Direction { Read, Write };
  // Asks for the file name until a file is open (true) or Esc (false).
  bool name_step(const formats::FormatRow& row, Direction direction);
  void read_command(FileCommand command, const formats::FormatRow& row, int variant);
  void save_command(const formats::FormatRow& row, int variant);
  // Header, information notice and body; false when the header was refused
  // (the message has been shown).
  void read_flow(formats::Reader& reader, std::size_t header_length, formats::ByteSource& source,
                 const core::Range& window, int variant, bool info_only);
  void apply_header(const formats::HeaderInfo& info);
  void header_error();
  formats::ReadSettings settings_for(const core::Range& window, int variant) const;

  FileDriverParts m_parts;
  core::DrawingSurface* m_drawing = nullptr;
  std::array<std::uint8_t, 17> m_palette;
};

}  // namespace veldra::files
