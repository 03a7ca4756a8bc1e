/*
 * Connects the configuration and drawing menu leaves to stores into the configuration record or
 * the session, and builds the texts that report those values. install() registers handlers by menu
 * path. Most go through settings_leaf(), which runs a store closure and then the settings notice,
 * whose LeaveMenuLevel throw takes the menu up a level. load() copies the configuration file over
 * the record, sanitize() resets fields outside their allowed values, and keep() writes the record
 * back. display_text() and jlaser_text() turn the record into fixed-width lines using the same
 * text tables the leaves show.
 */
#include "ui/settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "core/resume.h"

namespace veldra::ui {

namespace {

using C = core::ConfigRecord;

// Value texts by the value stored.
constexpr const char* kModelTexts[12] = {
    "  BJ80 or IBM graphics", "Hewlett Packard LaserJet", "  Ricoh LP4080R", "  Esc K (Epson etc.)",
    "  C.Itoh 8051", "  Canon LBP-8A2", "  Toshiba P3x1", "  GEMINI 10x or 15x",
    "  Okidata 92 or 93", "  Centronix Model 354", "  IBM Proprinter     ", "  NEC Pinwriter P6/P7"};
// This table is indexed by the stored port word: LPT1 to LPT3 are 0 to 2, and COM1 to COM3 are 3
// to 5.
constexpr const char* kPortTexts[6] = {"LPT1 selected", "LPT2 selected", "LPT3 selected",
                                       "COM1 selected", "COM2 selected", "COM3 selected"};
// The display indexes this table with the stored baud rate minus one.
constexpr const char* kBaudTexts[4] = {"1200 baud set", "2400 baud set", "4800 baud set", "9600 baud set"};
constexpr const char* kParityTexts[3] = {"Parity = NONE,8,1  ", "Parity = EVEN,7,1  ", "Parity = IGNORE,7,1"};
// The parity leaves store these codes by position, and display_text() finds the stored code here
// to choose the parity text.
constexpr std::uint8_t kFramingCodes[3] = {0x03, 0x1A, 0x02};
constexpr const char* kDensityTexts[6] = {"Lowest Print Density", "Medium Print Density",
                                          "High Print Density",   "Higher Print Density",
                                          "Even Higher Print Density", "Highest Print Density"};
constexpr const char* kBreakTexts[10] = {"Break points cleared", "Break point 1 set", "Break point 2 set",
                                         "Break point 3 set",    "Break point 4 set", "Break point 5 set",
                                         "Break point 6 set",    "Break point 7 set", "Break point 8 set",
                                         "Break point 9 set"};
constexpr const char* kAttributeTexts[8] = {"White on Black",       "Black on White",
                                            "White on Black - OR",  "Black on White - OR",
                                            "White on Black - AND", "Black on White - AND",
                                            "White on Black - XOR", "Black on White - XOR"};
constexpr const char* kScaleTexts[4] = {"Scale set to HALF", "Scale set to NORMAL", "Scale set to DOUBLE",
                                        "Scale set to QUAD"};
constexpr const char* kPageWidthTexts[4] = {"Virtual page size 1024", "Virtual page size 2048",
                                            "Virtual page size 4096", "Virtual page size 8192"};
constexpr const char* kVoiceOn = " ***ON****";
constexpr const char* kVoiceOff = " ***OFF***";
constexpr const char* kResolutionTexts[6] = {"300 x 300      ", "600 x 300      ", "600 x 600      ",
                                             "1200 x 600     ", "1200 x 1200    ", "300 x 300 Sharp"};
constexpr const char* kTrayTexts[3] = {"Manual Feed", "Upper tray ", "Lower tray "};
constexpr const char* kOriginalsTexts[6] = {"Print 1 copy   ", "Print 2 copies ", "Print 3 copies ",
                                            "Print 4 copies ", "Print 5 copies ", "Print 10 copies"};
constexpr const char* kPaperTexts[4] = {"Letter size 8-1/2 x 11  ", "Legal size 8-1/2 x 14   ",
                                        "Tabloid size 10 x 15    ", "Newspaper size 13 x 21.5"};

// This maps the stored scales 0, 1, 2 and 4 to table rows 0 to 3. Any other value gives -1, which
// pick() turns into an empty text.
int scale_index(std::uint16_t scale) {
  switch (scale) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return -1;
  }
}

// Widths 128, 256 and 512 give rows 0 to 2; everything else gives row 3. Example: width 256 shows
// "Virtual page size 2048". The index therefore never leaves the table.
int page_width_index(std::uint16_t w) {
  switch (w) {
    case 128: return 0;
    case 256: return 1;
    case 512: return 2;
    default: return 3;
  }
}

// A line of a display notice: blanks to a width, with texts put in at columns.
class Line {
 public:
  explicit Line(std::string text, std::size_t width) : m_text(std::move(text)) { m_text.resize(width, ' '); }
  // This overwrites exactly field cells starting at column, filling any part the value does not
  // reach with blanks. It never grows the line past its width. Example: .at(8, text, 22) rewrites
  // columns 8 to 29.
  Line& at(std::size_t column, std::string_view value, std::size_t field) {
    for (std::size_t i = 0; i < field && column + i < m_text.size(); ++i)
      m_text[column + i] = i < value.size() ? value[i] : ' ';
    return *this;
  }
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

template <std::size_t N>
const char* pick(const char* const (&texts)[N], int index) {
  // An index outside the table yields an empty text instead of reading past the array.
  return index >= 0 && index < static_cast<int>(N) ? texts[index] : "";
}

template <std::size_t N, typename Enum>
  requires std::is_enum_v<Enum>
const char* pick(const char* const (&texts)[N], Enum value) {
  // Enum values index the table directly, so the order of each table must follow the enum's
  // numbering.
  return pick(texts, static_cast<int>(value));
}

}  // namespace

const char* Settings::model_text(int model) { return pick(kModelTexts, model); }

bool Settings::load(platform::DosFiles& files, core::ConfigRecord& config) {
  const int handle = files.open(kConfigFile);
  // A zero handle counts as failure to open, and the record is left as it was.
  if (!handle) return false;
  std::array<std::uint8_t, core::ConfigRecord::kSize> bytes{};
  const long got = files.read(handle, bytes.data(), bytes.size());
  files.close(handle);
  // Only the bytes actually read are copied, so a short file replaces just the front of the
  // record. Read failure or an empty file still returns true.
  if (got > 0) std::copy_n(bytes.begin(), got, config.bytes().begin());
  return true;
}

void Settings::sanitize(core::ConfigRecord& c) {
  // word_in resets a word to a fallback unless it is in the allowed set. word_max resets a word
  // above its maximum to 0. byte_max resets a byte above its maximum to the given fallback.
  auto word_in = [&](std::size_t field, std::initializer_list<std::uint16_t> allowed, std::uint16_t fallback) {
    if (std::find(allowed.begin(), allowed.end(), c.word(field)) == allowed.end()) c.set_word(field, fallback);
  };
  auto word_max = [&](std::size_t field, std::uint16_t max) {
    if (c.word(field) > max) c.set_word(field, 0);
  };
  auto byte_max = [&](std::size_t field, std::uint8_t max, std::uint8_t fallback) {
    if (c.byte(field) > max) c.set_byte(field, fallback);
  };
  word_max(C::kTextAttribute, 7);
  byte_max(C::kBreakpoint, 9, 0);
  word_in(C::kPageWidth, {128, 256, 512, 1024}, 128);
  word_in(C::kCharacterScale, {0, 1, 2, 4}, 1);
  word_max(C::kPrinterModel, 11);
  word_max(C::kPort, 5);
  byte_max(C::kDensity, 5, 0);
  byte_max(C::kOrientation, 1, 0);
  // The band height must be 1 to 24; zero or anything larger becomes 8.
  if (c.byte(C::kBandHeight) == 0 || c.byte(C::kBandHeight) > 24) c.set_byte(C::kBandHeight, 8);
  word_max(C::kJlaserResolution, 5);
  // Originals may be 0 to 4 or 9, the values the ORIG leaves store.
  if (c.word(C::kJlaserOriginals) > 4 && c.word(C::kJlaserOriginals) != 9) c.set_word(C::kJlaserOriginals, 0);
  word_max(C::kJlaserPaper, 3);
  word_max(C::kJlaserTray, 2);
  if (c.byte(C::kPlanes) != 1 && c.byte(C::kPlanes) != 4) c.set_byte(C::kPlanes, 1);
}

void Settings::settings_leaf(const std::string& id, const std::function<void()>& store, const char* title,
                             const char* value) {
  // title and value are captured as pointers to static strings. The store runs before the notice,
  // and the notice's throw ends the handler.
  m_menu.set_handler(id, [this, store, title, value] {
    store();
    m_notices.settings(title, value);
  });
}

std::string Settings::display_text() const {
  const std::size_t w = 49;
  const std::string rule(w, static_cast<char>(0xC4));
  // The index is 3 when the stored code is not in the table, which selects "Parity not set".
  const int framing = static_cast<int>(std::find(std::begin(kFramingCodes), std::end(kFramingCodes),
                                                 static_cast<std::uint8_t>(m_config.parity())) -
                                       std::begin(kFramingCodes));
  const int baud_index = static_cast<int>(m_config.baud_rate()) - 1;
  char mode[3];
  // The mode id is printed as two hex digits, and the buffer holds those two plus the terminator.
  std::snprintf(mode, sizeof mode, "%02X", m_screen.mode_id);
  const int scale = scale_index(static_cast<std::uint16_t>(m_config.character_scale()));

  std::vector<std::string> lines;
  lines.push_back("           CONFIGURATION OPTIONS DISPLAY");
  lines.push_back(rule);
  lines.push_back(Line("        Printer Setup Information", w).str());
  lines.push_back(Line("Printer Model:", w).at(18, pick(kModelTexts, m_config.printer_model()), 31).str());
  lines.push_back(Line("Printer Port:", w).at(18, pick(kPortTexts, m_config.printer_port()), 31).str());
  lines.push_back(Line("Printer Density:", w).at(18, pick(kDensityTexts, m_config.print_density()), 31).str());
  lines.push_back(Line("Parity:", w)
                      .at(8, framing < 3 ? kParityTexts[framing] : "Parity not set     ", 22)
                      .at(30, "Baud:", 5)
                      .at(36, baud_index >= 0 && baud_index < 4 ? kBaudTexts[baud_index] : "Not set      ", 13)
                      .str());
  lines.push_back(Line("Negative/Positive:", w)
                      .at(18, m_config.print_polarity() == core::Polarity::Positive ? "Positive (inverse of screen)"
                                                                                    : "Negative (normal)",
                          31)
                      .str());
  lines.push_back(rule);
  lines.push_back(Line("         Miscellaneous Options", w).str());
  lines.push_back(Line("Video Mode:", w)
                      .at(12, mode, 2)
                      .at(15, "Page width:", 11)
                      .at(27, kPageWidthTexts[page_width_index(m_page.width())], 22)
                      .str());
  lines.push_back(Line("Breakpoint:", w).at(12, pick(kBreakTexts, m_config.breakpoint()), 37).str());
  lines.push_back(Line("Voice:", w).at(12, m_config.voice_on() ? kVoiceOn : kVoiceOff, 37).str());
  lines.push_back(Line("Type Attribute:", w).at(17, pick(kAttributeTexts, m_text.attribute()), 32).str());
  lines.push_back(Line("Character Scale:", w).at(17, pick(kScaleTexts, scale), 32).str());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  // Dropping the final line feed keeps the notice box from gaining an empty last row.
  text.pop_back();
  return text;
}

std::string Settings::jlaser_text() const {
  const std::size_t w = 38;
  const int originals = m_config.jlaser_originals();
  std::string text;
  text += Line("      Current JLASER Settings", w).str() + "\n";
  text += Line("Resolution:", w).at(11, pick(kResolutionTexts, m_config.jlaser_resolution()), 27).str() + "\n";
  text += Line("Tray:", w).at(11, pick(kTrayTexts, m_config.jlaser_tray()), 27).str() + "\n";
  text += Line("Originals:", w).at(11, pick(kOriginalsTexts, originals == 10 ? 5 : originals - 1), 27).str() + "\n";
  text += Line("Paper:", w).at(9, pick(kPaperTexts, m_config.jlaser_paper()), 29).str() + "\n";
  text += "     PRESS ANY KEY TO CONTINUE";
  return text;
}

bool Settings::keep() {
  // The current screen mode is put into the record first, so the saved file carries it.
  m_config.set_screen_mode(m_screen.mode_id);
  // An existing file is written over only after the user answers Y; N returns false without
  // touching it.
  if (m_files.exists(kConfigFile) && !m_notices.confirm_overwrite(kConfigFile)) return false;
  const int handle = m_files.create(kConfigFile);
  if (!handle) return false;
  const long written = m_files.write(handle, m_config.bytes().data(), C::kSize);
  const bool closed = m_files.close(handle);
  // The result is true only when all kSize bytes were written and the close succeeded.
  return written == static_cast<long>(C::kSize) && closed;
}

void Settings::macro_entry(int slot) {
  m_text.vertical_scale = 1;
  m_text.left_margin = 0;
  m_text.x = 0;
  // The 8-character prompt ends at x 64, where the 72-cell field starts on the same line.
  m_text.y = 100;
  m_text.draw_run("MACRO>> ");
  // The field starts with whatever the shared input buffer already holds.
  const KeyValue end = m_notices.edit_field(64, 100, 72);
  const std::string text = m_notices.input_text();
  // Esc or an empty field leaves the menu level without storing anything.
  if (end.key_class == kEsc || text.empty()) throw core::LeaveMenuLevel{};
  // input_text() reads up to 128 bytes, and bytes past the 72-cell field are never cleared by the
  // editor, so the text is cut to the field's width.
  m_config.set_macro(slot, text.substr(0, 72));
  m_notices.settings("         Macro string Activated", "Use Alt-Number to start");
}

void Settings::install() {
  auto byte_field = [this](std::size_t field, int value) {
    // Each call returns a closure that holds its own field and value, so every leaf stores a fixed
    // number.
    return [this, field, value] { m_config.set_byte(field, static_cast<std::uint8_t>(value)); };
  };
  auto word_field = [this](std::size_t field, int value) {
    return [this, field, value] { m_config.set_word(field, static_cast<std::uint16_t>(value)); };
  };
  // Labels and texts pair up by position, so texts must have at least as many entries as labels.
  // Each leaf's path is the menu path, a slash and the label.
  auto group = [this](const std::string& menu, std::initializer_list<const char*> labels,
                      const std::function<std::function<void()>(int)>& store_for, const char* title,
                      std::initializer_list<const char*> texts) {
    int i = 0;
    for (const char* label : labels) {
      settings_leaf(menu + "/" + label, store_for(i), title, texts.begin()[i]);
      ++i;
    }
  };

  // Printers.
  const std::string printer = "ENVIRN/CONFIG/PRINTER";
  using core::PrinterModel;
  struct Model {
    const char* leaf;
    PrinterModel model;
    int band;  // page lines a pass of the head prints
  };
  const Model models[] = {
      {"DOT/BJ80", PrinterModel::Bj80, 8},
      {"DOT/ESC K", PrinterModel::EscK, 8},
      {"DOT/8510", PrinterModel::CItoh8510, 8},
      {"DOT/TOSHIBA", PrinterModel::ToshibaP3x1, 24},
      {"DOT/GEMINI", PrinterModel::Gemini, 6},
      {"DOT/OKI", PrinterModel::Okidata92, 7},
      {"DOT/CENTRX", PrinterModel::Centronics354, 6},
      {"DOT/PROPRT", PrinterModel::Proprinter, 8},
      {"DOT/NEC", PrinterModel::NecPinwriter, 24},
      {"LASER/HPLJ", PrinterModel::LaserJet, 1},
      {"LASER/RICOH", PrinterModel::RicohLp4080, 1},
      {"LASER/CANONLB", PrinterModel::CanonLbp8, 1},
  };
  for (const Model& m : models) {
    settings_leaf(printer + "/MODEL/" + m.leaf,
                  [this, m] {
                    // The band height is stored together with the model; the laser models use 1.
                    m_config.set_printer_model(m.model);
                    m_config.set_band_height(m.band);
                  },
                  " New Printer Driver Selected", pick(kModelTexts, m.model));
  }
  // LPT leaves store ports 0 to 2 and COM leaves 3 to 5, the same rows kPortTexts uses.
  group(printer + "/PORT/LPT", {"1", "2", "3"}, [&](int i) { return word_field(C::kPort, i); },
        "  Parallel printer selected", {kPortTexts[0], kPortTexts[1], kPortTexts[2]});
  group(printer + "/PORT/COM", {"1", "2", "3"}, [&](int i) { return word_field(C::kPort, 3 + i); },
        "    Serial printer selected", {kPortTexts[3], kPortTexts[4], kPortTexts[5]});
  // The stored code is 0x80 plus 0x20 per step: 1200 gives 0x80 and 9600 gives 0xE0.
  group(printer + "/PORT/COM/BAUD", {"1200", "2400", "4800", "9600"},
        [&](int i) { return byte_field(C::kBaudCode, 0x80 + 0x20 * i); }, "         New Baud rate set",
        {kBaudTexts[0], kBaudTexts[1], kBaudTexts[2], kBaudTexts[3]});
  group(printer + "/PORT/COM/PARITY", {"N,8,1", "E,7,1", "I,7,1"},
        [&](int i) { return byte_field(C::kFraming, kFramingCodes[i]); }, "   Initialization Parity Set",
        {kParityTexts[0], kParityTexts[1], kParityTexts[2]});
  group(printer + "/DENSITY", {"1", "2", "3", "4", "5", "6"}, [&](int i) { return byte_field(C::kDensity, i); },
        "  Printer Density Selected",
        {kDensityTexts[0], kDensityTexts[1], kDensityTexts[2], kDensityTexts[3], kDensityTexts[4], kDensityTexts[5]});
  // NEGATE stores 1 and POSIT stores 0.
  group(printer + "/NEGATE", {"NEGATE", "POSIT"}, [&](int i) { return byte_field(C::kNegative, 1 - i); },
        "  Print picture in negative", {"Negative (normal)", "Positive (inverse of screen)"});
  group(printer + "/STRIKES", {"ONE", "TWO"}, [&](int i) { return byte_field(C::kTwoPass, i); },
        "Number of print head passes", {"One pass of print head", "Two passes of print head"});
  // Orientation only means something to the LaserJet: there the leaf stays
  // on its menu, elsewhere it goes back up without a word.
  int orientation = 0;
  for (const char* label : {"PORTR", "LAND"}) {
    // orientation is captured by value before it is incremented, so PORTR stores 0 and LAND stores
    // 1.
    m_menu.set_handler(printer + "/ORIENT/" + label, [this, orientation] {
      m_config.set_orientation(core::Orientation{static_cast<std::uint8_t>(orientation)});
      if (m_config.printer_model() == core::PrinterModel::LaserJet) {
        m_sound.blip();
        return;
      }
      throw core::LeaveMenuLevel{};
    });
    ++orientation;
  }

  // Sounds.
  group("ENVIRN/CONFIG/TALK", {"YES", "NO"}, [&](int i) { return byte_field(C::kTalkOff, 1 - i); },
        "      VOICE ON/OFF OPTION", {kVoiceOff, kVoiceOn});
  // ON stores 0 and QUIET stores 1.
  group("ENVIRN/CONFIG/BLIP", {"ON", "QUIET"}, [&](int i) { return byte_field(C::kBlipOff, i); },
        "      TONE ON/OFF OPTION", {kVoiceOn, kVoiceOff});

  // Screen.
  int planes_index = 0;
  for (const char* label : {"1", "4"}) {
    // Label "1" selects 1 plane and label "4" selects 4, in the order of the label list.
    const std::uint8_t planes = planes_index == 0 ? 1 : 4;
    settings_leaf(std::string("ENVIRN/CONFIG/SCREEN/IBM/PLANES/") + label,
                  [this, planes] { m_modes.set_planes_setting(planes); }, "    EGA/VGA Color Planes",
                  planes == 1 ? " 1  plane (no color)" : " 4  planes ");
    ++planes_index;
  }
  const std::string screen = "ENVIRN/CONFIG/SCREEN";
  const std::pair<const char*, std::uint8_t> modes[] = {
      {"IBM/CGA/COLOR", 0x04},  {"IBM/CGA/MONO", 0x06},      {"IBM/EGA/MONO", 0x0F},
      {"IBM/EGA/COLOR", 0x10},  {"IBM/VGA/MCGA", 0x11},      {"IBM/VGA/640*480", 0x12},
      {"TSENG/640*480", 0x25},  {"NEC/640*480", 0x25},       {"AT&T", 0x40},
      {"HERC", 0x43},           {"STB/HERC", 0x43},          {"PARADSE/640*480", 0x50},
      {"OTHERS/ATI VIP", 0x53}, {"OTHERS/GENOA/720*512", 0x59}, {"OTHERS/GENOA/640*480", 0x73},
      {"OTHERS/GENOA/512*512", 0x7C}, {"1280/1280", 0x88},   {"1280/640", 0xC8},
      {"OTHERS/MICRO-D", 0x08},
  };
  for (const auto& [leaf, mode] : modes) {
    // Several leaves share a mode id, such as both 640*480 boards on 0x25 and both HERC leaves on
    // 0x43. Every mode leaf ends by going back to the view.
    m_menu.set_handler(screen + "/" + leaf, [this, mode = mode] {
      m_modes.enter(mode);  // a board that is not there changes nothing
      throw core::AbortToView{};
    });
  }
  m_menu.set_handler(screen + "/COMPAQ", [this] {
    m_modes.enter_compaq();
    throw core::AbortToView{};
  });

  // Configuration file.
  m_menu.set_handler("ENVIRN/CONFIG/KEEP", [this] {
    if (keep()) throw core::LeaveMenuLevel{};
    // On failure the menu stays where it is and sounds four blops.
    for (int i = 0; i < 4; ++i) m_sound.blop();
  });
  m_menu.set_handler("ENVIRN/CONFIG/DISPLAY", [this] {
    m_notices.show(display_text(), 64, 32, NoticeSound::Blip, AfterNotice::LeaveMenuLevel);
  });

  // Debugging, macros, erasing.
  for (int n = 0; n <= 9; ++n)
    settings_leaf("ENVIRN/BREAK/" + std::to_string(n), byte_field(C::kBreakpoint, n),
                  "WARNING, Use in debug mode only", kBreakTexts[n]);
  // Slots 1 to 9 each open the macro editor and store into their own slot.
  for (int slot = 1; slot <= 9; ++slot)
    m_menu.set_handler("ENVIRN/MACROS/" + std::to_string(slot), [this, slot] { macro_entry(slot); });
  m_menu.set_handler("ENVIRN/ERASE/NO", [] { throw core::LeaveMenuLevel{}; });
  m_menu.set_handler("ENVIRN/ERASE/YES", [this] {
    // The page is cleared and the view redrawn before the menu goes up a level.
    m_page.clear();
    m_view.refresh();
    throw core::LeaveMenuLevel{};
  });

  // Pictures.
  group("IMAGE/TILT/ANGLE", {"1", "2", "HALF"}, [&](int i) { return [this, i] { m_session.skew_angle = i; }; },
        "  Skew Angle Selected", {"1 for 1 skew ", "2 vert for 1 horiz", "1 vert for 2 horiz"});
  // The eight leaves store attributes 0 to 7 in order, matching the TextAttribute values and
  // kAttributeTexts rows.
  group("DRAW/TEXT/COLOR", {"B on W", "W on B", "1-OR", "2-OR", "3-AND", "4-AND", "5-XOR", "6-XOR"},
        [&](int i) { return word_field(C::kTextAttribute, i); }, " Set Typing Character Attribute",
        {kAttributeTexts[0], kAttributeTexts[1], kAttributeTexts[2], kAttributeTexts[3], kAttributeTexts[4],
         kAttributeTexts[5], kAttributeTexts[6], kAttributeTexts[7]});
  for (int font = 0; font <= 4; ++font) {
    static constexpr const char* kFontTexts[5] = {"Font set to font #0", "Font set to font #1",
                                                  "Font set to font #2", "Font set to font #3",
                                                  "Font set to font #4"};
    m_menu.set_handler("DRAW/TEXT/FONT/" + std::to_string(font), [this, font] {
      // For an empty font slot this gives three blops and no notice, and the menu stays put.
      if (!m_text.select_font(font)) {
        for (int i = 0; i < 3; ++i) m_sound.blop();
        return;
      }
      m_notices.settings("    Default Font Setting", kFontTexts[font]);
    });
  }
  // The fourth leaf stores 4, not 3, which keeps the value inside sanitize()'s allowed set and
  // scale_index()'s mapping.
  group("DRAW/TEXT/SCALE", {"HALF", "1", "2", "4"},
        [&](int i) { return word_field(C::kCharacterScale, i == 3 ? 4 : i); }, "      Character scale set",
        {kScaleTexts[0], kScaleTexts[1], kScaleTexts[2], kScaleTexts[3]});
  for (int width = 1; width <= 8; ++width) {
    static constexpr const char* kWidthTexts[8] = {"Width set to 1 pels", "Width set to 2 pels",
                                                   "Width set to 3 pels", "Width set to 4 pels",
                                                   "Width set to 5 pels", "Width set to 6 pels",
                                                   "Width set to 7 pels", "Width set to 8 pels"};
    // Widths 1 to 8 are stored as they are, and the text row is width - 1.
    settings_leaf("DRAW/WIDTH/" + std::to_string(width), [this, width] { m_session.line_width = width; },
                  "  Line Drawing Width set", kWidthTexts[width - 1]);
  }
  group("DRAW/APPLY", {"PUNCH", "XOR", "OR", "NEG PU", "A-NEGX", "B-NEGO"},
        [&](int i) { return [this, i] { m_session.apply_mode = i; }; }, "   Dot Application method",
        {"Dot Application set to Punch", "Dot Application set to XOR", "Dot Application set to OR",
         "Dot Application set to Negative Punch", "Dot Application set to Negative XOR",
         "Dot Application set to Negative Or"});
  group("DRAW/SHADE", {"WHITE", "BLACK", "GRAY", "HORIZ", "VERT", "DIAG ST", "SM CHKS", "CHECK", "WALL"},
        [&](int i) { return [this, i] { m_session.fill_pattern = i; }; }, "   Color or fill pattern",
        {"Color set to White Dots", "Color set to Black Dots", "Color set to Gray Pattern",
         "Color set to Horizontal Lines", "Color set to Vertical Lines", "Color set to Diagonal Lines",
         "Color set to Small Checks", "Color set to Large Checks", "Color set to Brick Face"});
  // These patterns carry on the numbering of DRAW/SHADE, storing 9 to 17.
  group("DRAW/SHADE/MORE", {"X-HEX", "DOLLAR", "HAPPY", "EYE", "VELDRA", "CONFET", "BONE", "INSECT", "FUTURE"},
        [&](int i) { return [this, i] { m_session.fill_pattern = 9 + i; }; }, "   Color or fill pattern",
        {"Color set to Honeycomb", "Color set to Dollar signs", "Color set to Happy Faces",
         "Color set to Eyeballs", "Color set to Radiating lines", "Color set to Confetti",
         "Color set to Herring Bone", "Color set to Insect", "Color set to Experimental"});

  // Scanning and the JLASER board.
  group("SCAN/IX-12/DEFAULT/NEGATE", {"POSIT", "NEGATE"}, [&](int i) { return byte_field(C::kScanNegative, i); },
        " Scanning Negative/Positive set ", {"Positive       ", "Negative       "});
  const std::string jl = "SCAN/NEWJL/DEFAULT";
  group(jl + "/RESOL", {"300x300", "600x300", "A600DPI", "B12Cx6C", "1200DPI", "SHARP"},
        [&](int i) { return word_field(C::kJlaserResolution, i); }, "    JLASER resolution set ",
        {kResolutionTexts[0], kResolutionTexts[1], kResolutionTexts[2], kResolutionTexts[3],
         kResolutionTexts[4], kResolutionTexts[5]});
  group(jl + "/TRAY", {"MANUAL", "UPPER", "BOTTOM"}, [&](int i) { return word_field(C::kJlaserTray, i); },
        "  JLASER tray set", {kTrayTexts[0], kTrayTexts[1], kTrayTexts[2]});
  // Labels 1 to 5 store 0 to 4, and TEN stores 9.
  group(jl + "/ORIG", {"1", "2", "3", "4", "5", "TEN"},
        [&](int i) { return word_field(C::kJlaserOriginals, i == 5 ? 9 : i); },
        "JLASER print count of original copies",
        {kOriginalsTexts[0], kOriginalsTexts[1], kOriginalsTexts[2], kOriginalsTexts[3], kOriginalsTexts[4],
         kOriginalsTexts[5]});
  group(jl + "/PAPER", {"LETTER", "G-LEGAL", "TABLOID", "NEWSLET"},
        [&](int i) { return word_field(C::kJlaserPaper, i); }, "  JLASER Paper size Altered",
        {kPaperTexts[0], kPaperTexts[1], kPaperTexts[2], kPaperTexts[3]});
  m_menu.set_handler(jl + "/SHOW", [this] {
    // This notice shows the record's JLASER values at (64, 48) and ends by leaving the menu level.
    m_notices.show(jlaser_text(), 64, 48, NoticeSound::Blip, AfterNotice::LeaveMenuLevel);
  });
}

}  // namespace veldra::ui
