/*
 * Copies each printer field of the configuration record into a fresh PrintSettings, converting the
 * record's enumerations. Nothing is cached, so each call sees the record as it is now.
 */
#include "print/leaves/printer_settings.h"

#include "print/printer_drivers.h"

namespace veldra::print {

PrintSettings printer_settings(const core::ConfigRecord& config) {
  PrintSettings s;
  s.model = model_from_number(static_cast<unsigned>(config.printer_model()));
  s.band_height = static_cast<std::uint8_t>(config.band_height());
  s.density = static_cast<std::uint8_t>(config.print_density());
  s.orientation = static_cast<std::uint8_t>(config.orientation());
  // Any polarity but Negative prints positive, and any pass setting but Two prints one pass.
  s.negative = config.print_polarity() == core::Polarity::Negative;
  s.two_pass = config.print_passes() == core::PrintPasses::Two;
  s.port = static_cast<PrinterPort>(config.printer_port());
  s.baud_code = config.baud_code();
  s.framing_code = static_cast<std::uint8_t>(config.parity());
  return s;
}

}  // namespace veldra::print
