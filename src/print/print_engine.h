#pragma once
// The print job: a range of the page, band by band, through the driver of
// the chosen printer model into a PrintOutput; and the small actions of the
// print menu (page eject, line feed, space) and the serial port set-up.
//
// The range is read through a RowProvider, so the job runs the same on the
// page store, on a test picture or on anything else that can give rows.

#include <cstdint>
#include <optional>
#include <span>

#include "print/print_output.h"
#include "print/print_settings.h"
#include "print/printer_drivers.h"

namespace veldra::print {

class RowProvider {
 public:
  virtual ~RowProvider() = default;
  // Row y of the range (y = 0 is its top line), the range's width in bytes.
  // The job asks for rows below the range bottom too: a band is read to its
  // full depth (8 rows, 24 for NEC and TOSHIBA). nullptr when the row lies
  // below the last line of the page. The bytes need stay valid only until
  // the next call.
  virtual const std::uint8_t* row(std::uint32_t y) = 0;
};

// The band height the job moves by: the setting, or the model's own when the
// setting is 0.
std::uint32_t band_height(const PrintSettings& settings);
// Whether each band is struck twice: two-pass printing on a dot-matrix model.
bool prints_two_passes(const PrintSettings& settings);
// Band passes of a job of `height_lines` lines: ceil(H / B), doubled for two
// passes.
std::uint32_t band_passes(const PrintSettings& settings, std::uint32_t height_lines);

// GO: prints the range (width in whole bytes, height in lines). A width or
// height of 0 or less sends nothing and answers InvalidRange. Rows below the
// last line of the page print as blank paper whatever the negative setting.
// The busy indicator (out.step()) steps on every pass whose remaining pass
// count is a multiple of 8. On Aborted the rest of the job is not sent (no
// band end, no job end).
PrintStatus print_range(const PrintSettings& settings, RowProvider& rows, std::int32_t width_bytes,
                        std::int32_t height_lines, PrintOutput& out);

// The print menu's one-byte leaves.
enum class PrintAction {
  PageEject,  // PAGE: form feed 0C
  LineFeed,   // LINEF: 0D 0A
  Space,      // SPACE: 20
};
std::span<const std::uint8_t> action_bytes(PrintAction action);
PrintStatus send_action(PrintAction action, PrintOutput& out);

// ENVIRN/CONFIG/PRINTER/PORT/COM/INIT: the serial port and the BIOS
// parameter byte (baud code OR framing code), or nothing for a parallel port
// (the leaf blops).
struct SerialInit {
  int serial_port;          // 0..2 for COM1..COM3
  std::uint8_t parameters;  // baud bits 7-5, parity bits 4-3, stop bit 2, data bits 1-0
};
std::optional<SerialInit> serial_init(const PrintSettings& settings);
// Calls the BIOS serial initialisation; false (nothing called) for a
// parallel port.
bool initialise_serial_port(const PrintSettings& settings, PrinterPorts& ports);

}  // namespace veldra::print
