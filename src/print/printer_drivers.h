#pragma once
// The twelve printer drivers. A driver turns one print job (a range W bytes
// wide and H lines high) into its printer's byte stream: a job start, then
// per band a band start, the bytes of every byte column of the band and a
// band end, then a job end. The values that depend on W, H and the density
// are worked out once, when the driver is made for a job.
//
// The drivers only produce bytes (appended to a vector); the print engine
// decides when each piece is sent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "print/print_settings.h"

namespace veldra::print {

using Bytes = std::vector<std::uint8_t>;

// How a column encoder turns the rows of a band into bytes.
enum class ColumnEncoding {
  Raw,            // one byte per byte column: the page byte of the band's top row
  Pins8TopBit7,   // 8 bytes per byte column, one per pel column, top row in bit 7
  Pins8TopBit0,   // as above, top row in bit 0
  Pins24Bytes3,   // 24 rows as 3 bytes per pel column, top rows first, bit 7 top
  Pins24Bytes4x6, // 24 rows as 4 bytes of 6 rows per pel column, bit 5 top
};

struct DriverInfo {
  PrinterModel model;
  const char* label;        // the MODEL leaf's label
  std::uint8_t band_height; // rows the engine moves down after each band
  std::uint8_t rows_read;   // rows the column encoder reads from the band top
  ColumnEncoding encoding;
  bool dot_matrix;          // the head can strike a band twice (two-pass printing)
};

// The driver table row of a model (model 0 for a number outside the table).
const DriverInfo& driver_info(PrinterModel model);
PrinterModel model_from_number(unsigned number);

// Number forms of the sequences.
void append_decimal(Bytes& out, std::uint32_t value);          // "0", "17", "1052700"
void append_four_digits(Bytes& out, std::uint32_t value);      // "0024", "8192"
void append_laserjet_count(Bytes& out, std::uint32_t value);   // "05", "99", "0128"

class PrinterDriver {
 public:
  PrinterDriver(PrinterModel model, std::uint8_t density, bool negative, std::uint32_t width_bytes,
                std::uint32_t height_lines);

  const DriverInfo& info() const { return *m_info; }
  std::uint32_t width_bytes() const { return m_width; }

  void job_start(Bytes& out) const;
  void band_start(Bytes& out) const;
  // `band` holds info().rows_read rows of width_bytes() bytes each, one after
  // the other, the band's top row first. Appends the bytes of all byte
  // columns, left to right, each data byte inverted when printing negative.
  void encode_band(const std::uint8_t* band, Bytes& out) const;
  // A band of one row read (info().rows_read == 1, the laser printers):
  // writes its width_bytes() data bytes at `dst`, as encode_band appends
  // them. Lets the job keep one buffer of band start, row and band end and
  // fill only the row part for each band.
  void encode_row(const std::uint8_t* row, std::uint8_t* dst) const;
  void band_end(Bytes& out) const;
  void job_end(Bytes& out) const;

 private:
  const DriverInfo* m_info;
  std::uint8_t m_density;  // 0..5
  bool m_negative;
  std::uint32_t m_width;
  std::uint32_t m_height;
  // Worked out at job start.
  Bytes m_job_start;
  Bytes m_band_start;
};

}  // namespace veldra::print
