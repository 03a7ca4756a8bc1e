#pragma once
// The 1024-byte record of durable settings, as it is kept in CONFIG.VX.
// Fields are read and written at their fixed offsets, little-endian.
//
// The raw byte and word access is for the file and for the table of
// settings leaves, which store a value per leaf; everything that acts on a
// setting reads it through the typed accessors below, so that no printer,
// scanner or screen code needs to know where a field lives or how it is
// coded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veldra::core {

// The printer drivers, by the number the record stores.
enum class PrinterModel : std::uint16_t {
  Bj80 = 0,           // BJ80 or IBM graphics
  LaserJet = 1,       // Hewlett Packard LaserJet
  RicohLp4080 = 2,    // Ricoh LP4080R
  EscK = 3,           // Esc K (Epson etc.)
  CItoh8510 = 4,      // C.Itoh 8510
  CanonLbp8 = 5,      // Canon LBP-8A2
  ToshibaP3x1 = 6,    // Toshiba P3x1
  Gemini = 7,         // GEMINI 10x or 15x
  Okidata92 = 8,      // Okidata 92 or 93
  Centronics354 = 9,  // Centronix Model 354
  Proprinter = 10,    // IBM Proprinter
  NecPinwriter = 11,  // NEC Pinwriter P6/P7
};
inline constexpr int kPrinterModels = 12;

enum class PrinterPort : std::uint16_t { Lpt1 = 0, Lpt2 = 1, Lpt3 = 2, Com1 = 3, Com2 = 4, Com3 = 5 };
inline constexpr bool is_serial(PrinterPort port) { return port >= PrinterPort::Com1; }

// Print density 1 (lowest) to 6 (highest); what each means is up to the
// printer driver.
enum class PrintDensity : std::uint8_t { Lowest = 0, Medium, High, Higher, EvenHigher, Highest };

// The serial port's speed, from the top three bits of the baud code (the
// BIOS serial initialisation bits). Codes below 80h were never written by
// the program: not set.
enum class BaudRate { NotSet, Baud1200, Baud2400, Baud4800, Baud9600 };

// The serial framing, stored as its BIOS initialisation bits.
enum class Parity : std::uint8_t {
  NotSet = 0x00,
  None8 = 0x03,    // no parity, 8 data bits, 1 stop bit
  Even7 = 0x1A,    // even parity, 7 data bits, 1 stop bit
  Ignore7 = 0x02,  // parity ignored, 7 data bits, 1 stop bit
};

enum class Orientation : std::uint8_t { Portrait = 0, Landscape = 1 };

// Negative prints (and scans) a lit dot of the screen as ink; positive is
// the inverse of the screen.
enum class Polarity : std::uint8_t { Positive = 0, Negative = 1 };

enum class PrintPasses : std::uint8_t { One = 0, Two = 1 };

// The JLASER board.
enum class JlaserResolution : std::uint16_t {
  Dpi300x300 = 0,
  Dpi600x300 = 1,
  Dpi600x600 = 2,
  Dpi1200x600 = 3,
  Dpi1200x1200 = 4,
  Dpi300x300Sharp = 5,
};
enum class JlaserTray : std::uint16_t { Manual = 0, Upper = 1, Lower = 2 };
enum class JlaserPaper : std::uint16_t { Letter = 0, Legal = 1, Tabloid = 2, Newspaper = 3 };

// How typed characters meet the picture.
enum class TextAttribute : std::uint16_t {
  WhiteOnBlack = 0,
  BlackOnWhite = 1,
  WhiteOnBlackOr = 2,
  BlackOnWhiteOr = 3,
  WhiteOnBlackAnd = 4,
  BlackOnWhiteAnd = 5,
  WhiteOnBlackXor = 6,
  BlackOnWhiteXor = 7,
};

// Typed characters at half (every two glyph rows ORed into one), normal,
// double or quadruple height. The value is the factor, 0 for half.
enum class CharacterScale : std::uint16_t { Half = 0, Normal = 1, Double = 2, Quad = 4 };

class ConfigRecord {
 public:
  static constexpr std::size_t kSize = 1024;
  static constexpr int kMacroSlots = 10;
  static constexpr std::size_t kMacroBytes = 73;  // 72 characters and a zero

  // Field offsets.
  static constexpr std::size_t kTextAttribute = 6;
  static constexpr std::size_t kBaudCode = 8;
  static constexpr std::size_t kBreakpoint = 11;
  static constexpr std::size_t kScreenMode = 12;
  static constexpr std::size_t kFontReference = 13;
  static constexpr std::size_t kHelpFile = 15;
  static constexpr std::size_t kBandHeight = 79;
  static constexpr std::size_t kPort = 80;
  static constexpr std::size_t kOrientation = 82;
  static constexpr std::size_t kNegative = 83;
  static constexpr std::size_t kFraming = 84;
  static constexpr std::size_t kDensity = 85;
  static constexpr std::size_t kPrinterModel = 86;
  static constexpr std::size_t kCharacterScale = 88;
  static constexpr std::size_t kTalkOff = 90;
  static constexpr std::size_t kPageWidth = 91;
  static constexpr std::size_t kMacros = 93;
  static constexpr std::size_t kExpandedKb = 823;
  static constexpr std::size_t kJlaserResolution = 825;
  static constexpr std::size_t kJlaserOriginals = 827;
  static constexpr std::size_t kJlaserPaper = 829;
  static constexpr std::size_t kJlaserTray = 831;
  static constexpr std::size_t kBlipOff = 833;
  static constexpr std::size_t kScanNegative = 834;
  static constexpr std::size_t kTwoPass = 835;
  static constexpr std::size_t kPlanes = 836;

  ConfigRecord() { reset_to_defaults(); }
  void reset_to_defaults();

  // Raw access, for the file and the settings table.
  std::uint8_t byte(std::size_t offset) const { return m_bytes[offset]; }
  void set_byte(std::size_t offset, std::uint8_t value) { m_bytes[offset] = value; }
  std::uint16_t word(std::size_t offset) const {
    return static_cast<std::uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
  }
  void set_word(std::size_t offset, std::uint16_t value) {
    m_bytes[offset] = static_cast<std::uint8_t>(value);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // Printer.
  PrinterModel printer_model() const { return PrinterModel{word(kPrinterModel)}; }
  void set_printer_model(PrinterModel model) { set_word(kPrinterModel, static_cast<std::uint16_t>(model)); }
  PrinterPort printer_port() const { return PrinterPort{word(kPort)}; }
  void set_printer_port(PrinterPort port) { set_word(kPort, static_cast<std::uint16_t>(port)); }
  PrintDensity print_density() const { return PrintDensity{byte(kDensity)}; }
  void set_print_density(PrintDensity density) { set_byte(kDensity, static_cast<std::uint8_t>(density)); }
  Orientation orientation() const { return Orientation{byte(kOrientation)}; }
  void set_orientation(Orientation orientation) { set_byte(kOrientation, static_cast<std::uint8_t>(orientation)); }
  Polarity print_polarity() const { return byte(kNegative) == 0 ? Polarity::Positive : Polarity::Negative; }
  void set_print_polarity(Polarity polarity) { set_byte(kNegative, static_cast<std::uint8_t>(polarity)); }
  PrintPasses print_passes() const { return byte(kTwoPass) == 0 ? PrintPasses::One : PrintPasses::Two; }
  void set_print_passes(PrintPasses passes) { set_byte(kTwoPass, static_cast<std::uint8_t>(passes)); }
  // Page lines printed in one pass of the head (1 for the page printers).
  int band_height() const { return byte(kBandHeight); }
  void set_band_height(int lines) { set_byte(kBandHeight, static_cast<std::uint8_t>(lines)); }

  // Serial printer port.
  std::uint8_t baud_code() const { return byte(kBaudCode); }
  BaudRate baud_rate() const;
  void set_baud_rate(BaudRate rate);
  Parity parity() const;
  void set_parity(Parity parity) { set_byte(kFraming, static_cast<std::uint8_t>(parity)); }

  // JLASER board.
  JlaserResolution jlaser_resolution() const { return JlaserResolution{word(kJlaserResolution)}; }
  void set_jlaser_resolution(JlaserResolution r) { set_word(kJlaserResolution, static_cast<std::uint16_t>(r)); }
  JlaserTray jlaser_tray() const { return JlaserTray{word(kJlaserTray)}; }
  void set_jlaser_tray(JlaserTray tray) { set_word(kJlaserTray, static_cast<std::uint16_t>(tray)); }
  JlaserPaper jlaser_paper() const { return JlaserPaper{word(kJlaserPaper)}; }
  void set_jlaser_paper(JlaserPaper paper) { set_word(kJlaserPaper, static_cast<std::uint16_t>(paper)); }
  // Copies printed of each original: 1 to 5, or 10 (stored as the count
  // less one).
  int jlaser_originals() const { return word(kJlaserOriginals) + 1; }
  void set_jlaser_originals(int copies) { set_word(kJlaserOriginals, static_cast<std::uint16_t>(copies - 1)); }

  // Scanner.
  Polarity scan_polarity() const { return byte(kScanNegative) == 0 ? Polarity::Positive : Polarity::Negative; }
  void set_scan_polarity(Polarity polarity) { set_byte(kScanNegative, static_cast<std::uint8_t>(polarity)); }

  // Screen and page.
  std::uint8_t screen_mode() const { return byte(kScreenMode); }
  void set_screen_mode(std::uint8_t mode_id) { set_byte(kScreenMode, mode_id); }
  // Colour planes of the 16-colour modes: 1 or 4.
  int planes() const { return byte(kPlanes); }
  void set_planes(int planes) { set_byte(kPlanes, static_cast<std::uint8_t>(planes)); }
  // Page width in bytes a line: 128, 256, 512 or 1024.
  std::uint16_t page_width_bytes() const { return word(kPageWidth); }
  void set_page_width_bytes(std::uint16_t bytes) { set_word(kPageWidth, bytes); }
  // Expanded memory added to the page, KB; 0 asks for all there is.
  std::uint16_t expanded_kb() const { return word(kExpandedKb); }
  void set_expanded_kb(std::uint16_t kb) { set_word(kExpandedKb, kb); }

  // Typing.
  TextAttribute text_attribute() const { return TextAttribute{static_cast<std::uint16_t>(word(kTextAttribute) & 7)}; }
  void set_text_attribute(TextAttribute a) { set_word(kTextAttribute, static_cast<std::uint16_t>(a) & 7); }
  CharacterScale character_scale() const { return CharacterScale{word(kCharacterScale)}; }
  void set_character_scale(CharacterScale scale) { set_word(kCharacterScale, static_cast<std::uint16_t>(scale)); }

  // Sounds and debugging.
  bool voice_on() const { return byte(kTalkOff) == 0; }
  bool tones_on() const { return byte(kBlipOff) == 0; }
  // The debug breakpoint number, 0 for none.
  int breakpoint() const { return byte(kBreakpoint); }

  // Macro slot 1..10 (10 is the one started with Alt-0): its text up to the
  // first zero, at most 72 characters.
  std::string macro(int slot) const;
  void set_macro(int slot, const std::string& text);

  std::array<std::uint8_t, kSize>& bytes() { return m_bytes; }
  const std::array<std::uint8_t, kSize>& bytes() const { return m_bytes; }

 private:
  std::array<std::uint8_t, kSize> m_bytes{};
};

}  // namespace veldra::core
