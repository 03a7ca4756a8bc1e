#pragma once
// The printer settings as printing reads them. The configuration record keeps
// these values; the menu leaves fill a PrintSettings from it before every
// print job, serial set-up or print menu action. Each field holds the value
// the record stores, with the meaning given beside it.

#include <cstdint>

namespace veldra::print {

// The printer model number as the configuration record stores it.
enum class PrinterModel : std::uint16_t {
  Bj80 = 0,     // MODEL/DOT/BJ80: Canon Bubble Jet 80 or IBM graphics printer
  Hplj = 1,     // MODEL/LASER/HPLJ: Hewlett Packard LaserJet
  Ricoh = 2,    // MODEL/LASER/RICOH: Ricoh LP4080R
  EscK = 3,     // MODEL/DOT/ESC K: printers using ESC K, L or Z (Epson and others)
  Itoh8510 = 4, // MODEL/DOT/8510: C.Itoh 8510 or NCR 6411-8510
  CanonLb = 5,  // MODEL/LASER/CANONLB: Canon LaserBeam LBP-8A2
  Toshiba = 6,  // MODEL/DOT/TOSHIBA: Toshiba P321
  Gemini = 7,   // MODEL/DOT/GEMINI: Gemini 10X or 15X
  Oki = 8,      // MODEL/DOT/OKI: Okidata ML92 or ML93
  Centrx = 9,   // MODEL/DOT/CENTRX: Centronics 354 and compatible printers
  Proprt = 10,  // MODEL/DOT/PROPRT: IBM Proprinter
  Nec = 11,     // MODEL/DOT/NEC: NEC Pinwriter P6 or P7, 24-pin graphics
};

inline constexpr int kPrinterModels = 12;

// The port number as the configuration record stores it.
enum class PrinterPort : std::uint16_t {
  Lpt1 = 0, Lpt2 = 1, Lpt3 = 2,  // BIOS printer service, printer 0..2
  Com1 = 3, Com2 = 4, Com3 = 5,  // BIOS serial service, port 0..2
};

struct PrintSettings {
  // 0..11. A value outside the table is printed as model 0 (BJ80).
  PrinterModel model = PrinterModel::Bj80;
  // Rows per band pass, stored together with the model (the model's own band
  // height from the driver table). 0 is taken as the model's own height.
  std::uint8_t band_height = 8;
  // DENSITY/1 .. DENSITY/6 stored as 0..5; values above 5 print as 5.
  std::uint8_t density = 0;
  // ORIENT/PORTR 0, ORIENT/LAND 1. Stored and shown; no driver reads it.
  std::uint8_t orientation = 0;
  // NEGATE/NEGATE 1 (on), NEGATE/POSIT 0: with it on every graphics data
  // byte is inverted, so page bits that are 0 become dots.
  bool negative = true;
  // STRIKES/ONE 0, STRIKES/TWO 1: each band is printed twice over the same
  // paper line (dot-matrix models only; the laser models send each band once).
  bool two_pass = false;
  // PORT/LPT/1..3 = 0..2, PORT/COM/1..3 = 3..5.
  PrinterPort port = PrinterPort::Lpt1;
  // PORT/COM/BAUD: 1200 0x80, 2400 0xA0, 4800 0xC0, 9600 0xE0 (initial 0x00).
  std::uint8_t baud_code = 0x00;
  // PORT/COM/PARITY: N,8,1 0x03, E,7,1 0x1A, I,7,1 0x02 (initial 0).
  std::uint8_t framing_code = 0x00;
};

}  // namespace veldra::print
