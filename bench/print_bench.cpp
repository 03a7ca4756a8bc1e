// Speed of printing a whole large page (1024 bytes by 8192 lines, 8 MB of
// noise in the page store) through the HP LaserJet driver and two
// dot-matrix drivers into memory and into a file, beside one fwrite of a
// stream of the same length. Bytes processed are the bytes of the printed
// stream.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <filesystem>
#include <unistd.h>

#include "core/page_store.h"
#include "platform/memory.h"
#include "platform/printer_ports.h"
#include "print/leaves/bios_ports.h"
#include "print/page_rows.h"
#include "print/print_engine.h"
#include "support/noise_page.h"

namespace {

using namespace veldra;

constexpr std::uint16_t kWidth = bench::NoisePage::kWidth;
constexpr std::uint32_t kLines = bench::NoisePage::kLines;

using BigPage = bench::NoisePage;

BigPage& big_page() {
  // Built on first use and shared by every print benchmark, so filling the 8 MB of noise stays
  // outside all timed loops.
  static auto page = std::make_unique<BigPage>();
  return *page;
}

// Every job uses density 3 with negative set; only the model and the band height differ between
// the registrations below.
print::PrintSettings settings(print::PrinterModel model, std::uint8_t band) {
  print::PrintSettings s;
  s.model = model;
  s.band_height = band;
  s.density = 3;
  s.negative = true;
  return s;
}

void print_to_memory(benchmark::State& state, print::PrinterModel model, std::uint8_t band) {
  BigPage& big = big_page();
  print::MemoryOutput out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Cleared each run, so the stream holds one job; bytes keeps the length from the last run.
    out.clear();
    // A fresh PageRows each run reads the page again from its top line.
    print::PageRows rows(big.page, 0, 0, kWidth);
    if (print::print_range(settings(model, band), rows, kWidth, kLines, out) != print::PrintStatus::Done)
      state.SkipWithError("print job failed");
    bytes = out.bytes().size();
    benchmark::DoNotOptimize(out.bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  // The stream's length in millions of bytes, shown beside the timing.
  state.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
}

void print_to_file(benchmark::State& state, print::PrinterModel model, std::uint8_t band) {
  BigPage& big = big_page();
  std::FILE* f = std::tmpfile();
  if (f == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Rewinding overwrites the same temporary file in each run, and ftell after the flush gives
    // the length this job wrote.
    std::rewind(f);
    print::StdioOutput out(f);
    print::PageRows rows(big.page, 0, 0, kWidth);
    if (print::print_range(settings(model, band), rows, kWidth, kLines, out) != print::PrintStatus::Done)
      state.SkipWithError("print job failed");
    std::fflush(f);
    bytes = static_cast<std::size_t>(std::ftell(f));
  }
  // std::tmpfile's file is deleted when it is closed.
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Into memory through an output that takes the keyboard check before every
// byte, as a port output does.
class PolledMemory final : public print::PrintOutput {
 public:
  bool put(const std::uint8_t* data, std::size_t n) override {
    bytes.insert(bytes.end(), data, data + n);
    return true;
  }
  // The count rises on every call, and the result is true unless the count wraps to zero.
  bool poll() override { return ++polls != 0; }
  std::vector<std::uint8_t> bytes;
  std::uint64_t polls = 0;
};

void print_polled(benchmark::State& state) {
  BigPage& big = big_page();
  PolledMemory out;
  for (auto _ : state) {
    out.bytes.clear();
    print::PageRows rows(big.page, 0, 0, kWidth);
    // The print status is not checked here; the bytes reported are those of the last run's stream.
    print::print_range(settings(print::PrinterModel::Hplj, 1), rows, kWidth, kLines, out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.bytes.size()));
}

// Through the printer port as the print menu sends it: the byte output
// with its keyboard check (a look every 256 bytes), the BIOS printer service
// a byte at a time, the host port's buffer and its file.
void print_to_port(benchmark::State& state, print::PrinterModel model, std::uint8_t band) {
  BigPage& big = big_page();
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder.
  std::string folder_pattern = (std::filesystem::temp_directory_path() / "veldra-bench-XXXXXX").string();
  if (!::mkdtemp(folder_pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = folder_pattern;
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::HostPorts ports(folder, {});  // LPT1.PRN, started afresh
    print::BiosPorts bios(ports);
    // Starting at 1 makes the first call reach the flush; after that, left counts down from 256,
    // so every 256th call flushes the port's buffer.
    int left = 1;
    print::PortOutput out(bios, 0, [&] {
      if (--left > 0) return true;
      left = 256;
      ports.flush_if_due();
      return true;
    });
    print::PageRows rows(big.page, 0, 0, kWidth);
    if (print::print_range(settings(model, band), rows, kWidth, kLines, out) != print::PrintStatus::Done ||
        !ports.end_session(0))
      state.SkipWithError("print job failed");
    // Measured after end_session has finished writing the file.
    bytes = static_cast<std::size_t>(std::filesystem::file_size(folder / "LPT1.PRN"));
  }
  // The whole temporary folder, with its file, goes once all runs are over.
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
}

// One fwrite of a buffer as long as the LaserJet stream.
void one_fwrite(benchmark::State& state) {
  BigPage& big = big_page();
  print::MemoryOutput stream;
  print::PageRows rows(big.page, 0, 0, kWidth);
  // The same LaserJet settings as print_to_memory's hplj run, so the buffer is exactly as long as
  // that stream; it is made once, outside the timed loop.
  print::print_range(settings(print::PrinterModel::Hplj, 1), rows, kWidth, kLines, stream);
  const std::vector<std::uint8_t>& data = stream.bytes();
  std::FILE* f = std::tmpfile();
  if (f == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  for (auto _ : state) {
    std::rewind(f);
    // A write shorter than the buffer marks the benchmark as failed.
    if (std::fwrite(data.data(), 1, data.size(), f) != data.size()) state.SkipWithError("short write");
    std::fflush(f);
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void one_memcpy(benchmark::State& state) {
  // 1024 × 8192 + 9 × 8192 = 8,462,336 bytes, copied between two buffers as the memory-speed
  // baseline.
  std::vector<std::uint8_t> a(static_cast<std::size_t>(kWidth) * kLines + 9 * kLines, 0x55), b(a.size());
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), b.begin());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}

// Band heights are 1 for the LaserJet, 8 for EscK and 24 for Nec.
BENCHMARK_CAPTURE(print_to_memory, hplj, print::PrinterModel::Hplj, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_memory, esck, print::PrinterModel::EscK, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_memory, nec, print::PrinterModel::Nec, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_file, hplj, print::PrinterModel::Hplj, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_file, esck, print::PrinterModel::EscK, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(print_polled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_port, hplj, print::PrinterModel::Hplj, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_to_port, esck, print::PrinterModel::EscK, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(one_fwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(one_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
