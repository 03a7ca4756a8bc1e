#include "print/print_engine.h"

#include <cstring>
#include <vector>

namespace veldra::print {

std::uint32_t band_height(const PrintSettings& settings) {
  return settings.band_height != 0 ? settings.band_height : driver_info(settings.model).band_height;
}

bool prints_two_passes(const PrintSettings& settings) {
  // A laser page takes each row once: its job start announces the row count.
  return settings.two_pass && driver_info(settings.model).dot_matrix;
}

std::uint32_t band_passes(const PrintSettings& settings, std::uint32_t height_lines) {
  const std::uint32_t b = band_height(settings);
  const std::uint32_t bands = (height_lines + b - 1) / b;
  return prints_two_passes(settings) ? 2 * bands : bands;
}

PrintStatus print_range(const PrintSettings& settings, RowProvider& rows, std::int32_t width_bytes,
                        std::int32_t height_lines, PrintOutput& out) {
  if (width_bytes <= 0 || height_lines <= 0) return PrintStatus::InvalidRange;
  const auto w = static_cast<std::uint32_t>(width_bytes);
  const auto h = static_cast<std::uint32_t>(height_lines);

  const PrinterDriver driver(settings.model, settings.density, settings.negative, w, h);
  const std::uint32_t depth = driver.info().rows_read;
  const std::uint32_t b = band_height(settings);
  const bool two = prints_two_passes(settings);
  Sender sender(out);

  // A row with no page behind it: after the inversion of negative printing
  // it asks for no dots.
  const std::uint8_t blank = settings.negative ? 0xFF : 0x00;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(depth) * w);
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(depth) * w * 2 + 64);

  driver.job_start(bytes);
  if (!sender.send(bytes)) return PrintStatus::Aborted;

  std::uint32_t top = 0;
  const bool one_row_bands = depth == 1 && !two;
  if (one_row_bands) {
    // A band of one row (the laser printers): each band is its band start,
    // its row and its band end, and only the row part changes from band to
    // band. The bands between two busy steps (at most 8) are laid out in
    // one buffer, encoded straight from the page's rows and sent together.
    constexpr std::uint32_t kStepBands = 8;
    bytes.clear();
    driver.band_start(bytes);
    const std::size_t row_at = bytes.size();
    bytes.resize(row_at + w);
    driver.band_end(bytes);
    const std::size_t record = bytes.size();
    bytes.resize(kStepBands * record);
    for (std::uint32_t k = 1; k < kStepBands; ++k) std::memcpy(bytes.data() + k * record, bytes.data(), record);
    std::memset(band.data(), blank, w);
    for (std::uint32_t remaining = band_passes(settings, h); remaining > 0;) {
      if (remaining % kStepBands == 0) out.step();
      const std::uint32_t n = remaining % kStepBands != 0 ? remaining % kStepBands : kStepBands;
      for (std::uint32_t k = 0; k < n; ++k, top += b) {
        const std::uint8_t* row = rows.row(top);
        driver.encode_row(row != nullptr ? row : band.data(), bytes.data() + k * record + row_at);
      }
      if (!sender.send(bytes.data(), n * record)) return PrintStatus::Aborted;
      remaining -= n;
    }
  }

  bool second_pass_next = false;
  for (std::uint32_t remaining = one_row_bands ? 0 : band_passes(settings, h); remaining > 0; --remaining) {
    if (remaining % 8 == 0) out.step();
    bytes.clear();
    driver.band_start(bytes);
    for (std::uint32_t r = 0; r < depth; ++r) {
      std::uint8_t* dst = band.data() + static_cast<std::size_t>(r) * w;
      const std::uint8_t* src = rows.row(top + r);
      if (src != nullptr) {
        std::memcpy(dst, src, w);
      } else {
        std::memset(dst, blank, w);
      }
    }
    driver.encode_band(band.data(), bytes);
    if (two) {
      second_pass_next = !second_pass_next;
      if (second_pass_next) {
        // The same band again over the same paper line.
        if (!sender.send(bytes)) return PrintStatus::Aborted;
        continue;
      }
    }
    driver.band_end(bytes);
    if (!sender.send(bytes)) return PrintStatus::Aborted;
    top += b;
  }

  bytes.clear();
  driver.job_end(bytes);
  if (!sender.send(bytes)) return PrintStatus::Aborted;
  return PrintStatus::Done;
}

std::span<const std::uint8_t> action_bytes(PrintAction action) {
  static constexpr std::uint8_t kFormFeed[] = {0x0C};
  static constexpr std::uint8_t kLineFeed[] = {0x0D, 0x0A};
  static constexpr std::uint8_t kSpace[] = {0x20};
  switch (action) {
    case PrintAction::PageEject:
      return kFormFeed;
    case PrintAction::LineFeed:
      return kLineFeed;
    case PrintAction::Space:
      return kSpace;
  }
  return {};
}

PrintStatus send_action(PrintAction action, PrintOutput& out) {
  Sender sender(out);
  return sender.send(action_bytes(action)) ? PrintStatus::Done : PrintStatus::Aborted;
}

std::optional<SerialInit> serial_init(const PrintSettings& settings) {
  const auto port = static_cast<unsigned>(settings.port);
  if (port < 3 || port > 5) return std::nullopt;
  return SerialInit{static_cast<int>(port - 3),
                    static_cast<std::uint8_t>(settings.baud_code | settings.framing_code)};
}

bool initialise_serial_port(const PrintSettings& settings, PrinterPorts& ports) {
  const auto init = serial_init(settings);
  if (!init) return false;
  ports.initialise_serial(init->serial_port, init->parameters);
  return true;
}

}  // namespace veldra::print
