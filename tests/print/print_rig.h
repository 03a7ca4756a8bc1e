#pragma once
// Pictures, row providers and outputs for the print tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "print/print_engine.h"
#include "print/print_output.h"
#include "print/print_settings.h"
#include "stream_decoder.h"

namespace veldra::test {

// A page of `width` bytes by `lines` lines; a range of it reads as rows.
struct TestPage {
  std::uint32_t width = 0;
  std::uint32_t lines = 0;
  std::vector<std::uint8_t> bytes;

  TestPage(std::uint32_t w, std::uint32_t n) : width(w), lines(n), bytes(static_cast<std::size_t>(w) * n, 0) {}

  void fill_random(std::uint32_t seed) {
    std::mt19937 gen(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  }
  bool pel(std::uint32_t x, std::uint32_t y) const {
    return (bytes[static_cast<std::size_t>(y) * width + x / 8] >> (7 - x % 8)) & 1;
  }
};

class RangeRows final : public print::RowProvider {
 public:
  RangeRows(const TestPage& page, std::uint32_t left, std::uint32_t top) : m_page(page), m_left(left), m_top(top) {}
  const std::uint8_t* row(std::uint32_t y) override {
    ++calls;
    const std::uint32_t line = m_top + y;
    if (line >= m_page.lines) return nullptr;
    return m_page.bytes.data() + static_cast<std::size_t>(line) * m_page.width + m_left;
  }
  int calls = 0;

 private:
  const TestPage& m_page;
  std::uint32_t m_left;
  std::uint32_t m_top;
};

// Keeps the bytes, counts busy steps and polls, and can fail a poll or a
// write after a given number of bytes.
class RecordingOutput final : public print::PrintOutput {
 public:
  bool put(const std::uint8_t* data, std::size_t n) override {
    ++puts;
    if (failed) ++puts_after_failure;
    if (fail_write_at >= 0 && bytes.size() + n > static_cast<std::size_t>(fail_write_at)) {
      bytes.insert(bytes.end(), data, data + (static_cast<std::size_t>(fail_write_at) - bytes.size()));
      failed = true;
      return false;
    }
    bytes.insert(bytes.end(), data, data + n);
    return true;
  }
  bool poll() override {
    ++polls;
    return esc_at_poll < 0 || polls < esc_at_poll;
  }
  void step() override {
    steps_at.push_back(bytes.size());
  }

  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> steps_at;  // stream length when each step came
  long long polls = 0;
  long long puts = 0;
  bool failed = false;
  long long puts_after_failure = 0;
  long long esc_at_poll = -1;  // the poll (1-based) that sees Esc
  long long fail_write_at = -1;  // bytes accepted before a write fails
};

inline const char* model_id(print::PrinterModel m) {
  static const char* kIds[] = {"bj80", "hplj", "ricoh", "esck", "8510", "canonlb",
                               "toshiba", "gemini", "oki", "centrx", "proprt", "nec"};
  return kIds[static_cast<int>(m)];
}

inline std::vector<print::PrinterModel> all_models() {
  std::vector<print::PrinterModel> v;
  for (int i = 0; i < print::kPrinterModels; ++i) v.push_back(static_cast<print::PrinterModel>(i));
  return v;
}

inline print::PrintSettings settings_for(print::PrinterModel m, int density, bool negative, bool two_pass) {
  // The band heights the MODEL leaves store, one per model.
  static const std::uint8_t kBand[] = {8, 1, 1, 8, 8, 1, 24, 6, 7, 6, 8, 24};
  print::PrintSettings s;
  s.model = m;
  s.band_height = kBand[static_cast<int>(m)];
  s.density = static_cast<std::uint8_t>(density);
  s.negative = negative;
  s.two_pass = two_pass;
  return s;
}

inline bool is_laser(print::PrinterModel m) {
  return m == print::PrinterModel::Hplj || m == print::PrinterModel::Ricoh || m == print::PrinterModel::CanonLb;
}

// Reads a stream with the decoder of the model's printer language.
inline printstream::Decoded decode_stream(print::PrinterModel m, const std::vector<std::uint8_t>& s,
                                          std::uint32_t width_bytes) {
  using print::PrinterModel;
  switch (m) {
    case PrinterModel::Bj80:
    case PrinterModel::EscK:
    case PrinterModel::Gemini:
    case PrinterModel::Proprt:
    case PrinterModel::Nec:
      return printstream::decode_escp(s);
    case PrinterModel::Hplj:
      return printstream::decode_pcl(s);
    case PrinterModel::Ricoh:
      return printstream::decode_ricoh(s);
    case PrinterModel::CanonLb:
      return printstream::decode_canon(s);
    case PrinterModel::Itoh8510:
      return printstream::decode_8510(s);
    case PrinterModel::Toshiba:
      return printstream::decode_toshiba(s);
    case PrinterModel::Oki:
      return printstream::decode_oki(s, static_cast<int>(8 * width_bytes));
    case PrinterModel::Centrx:
      return printstream::decode_centronics(s, static_cast<int>(8 * width_bytes));
  }
  return {};
}

}  // namespace veldra::test
