// veldra_compare: times VELDRA's codecs, converter, printing and image
// operations against the libraries and programs everyone else uses (and
// printing against one fwrite of its stream), on the same inputs in one
// run, and prints a table of ratios with one verdict line per target.
// bench/compare builds it and runs it; it is not part of CI.
//
//   veldra_compare WORK_DIR CONVERTER VLZ_TOOL [ROUNDS]
//
// In-process cases take the best thread CPU time of ROUNDS alternating
// runs of each side; whole-process cases the best user time of the child
// (user + system, from wait4), also alternating: the kernel charges short
// processes' user and system time by samples, so either alone can read 0
// for a run of a few milliseconds. Ratio = their time / our time. Image
// operations are stated as a fraction of memcpy of the same 8 MB, timed in
// the same rounds.

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../support/text_page.h"
#include "core/page_store.h"
#include "formats/families/gif.h"
#include "formats/families/tiff.h"
#include "formats/frame/page_placer.h"
#include "imageops/geometry.h"
#include "imageops/line_operations.h"
#include "platform/memory.h"
#include "print/page_rows.h"
#include "print/print_engine.h"

namespace {

using namespace veldra;

constexpr std::uint32_t kPageWidth = 1728;
constexpr std::uint32_t kPageHeight = 20000;
constexpr std::uint32_t kBigWidthBytes = 1024;  // the 8 MB bitmap for LZW
constexpr std::uint32_t kBigLines = 8192;

int g_rounds = 7;

double thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Best CPU seconds of each side over alternating rounds.
std::pair<double, double> race(const std::function<void()>& ours, const std::function<void()>& theirs) {
  double best_ours = 1e30, best_theirs = 1e30;
  for (int r = 0; r < g_rounds; ++r) {
    double t0 = thread_cpu();
    ours();
    double t1 = thread_cpu();
    theirs();
    double t2 = thread_cpu();
    best_ours = std::min(best_ours, t1 - t0);
    best_theirs = std::min(best_theirs, t2 - t1);
  }
  return {best_ours, best_theirs};
}

// Runs a program with stdout to a file; its user and system CPU seconds.
struct ProcessTime {
  double user = 0, sys = 0;
  int status = 0;
};
ProcessTime run(const std::vector<std::string>& argv, const std::string& stdout_path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      close(fd);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessTime t;
  t.user = static_cast<double>(usage.ru_utime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_utime.tv_usec);
  t.sys = static_cast<double>(usage.ru_stime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return t;
}

// Wall seconds, for the batch's files per second.
double wall_clock() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct ProcessRace {
  ProcessTime ours, theirs;
  bool failed = false;
};
ProcessRace race_processes(const std::vector<std::string>& ours, const std::string& ours_out,
                           const std::vector<std::string>& theirs, const std::string& theirs_out) {
  ProcessRace r;
  r.ours.user = r.theirs.user = 1e30;
  r.ours.sys = r.theirs.sys = 0;
  for (int k = 0; k < g_rounds; ++k) {
    ProcessTime a = run(ours, ours_out);
    ProcessTime b = run(theirs, theirs_out);
    if (a.status != 0 || b.status != 0) r.failed = true;
    if (a.user + a.sys < r.ours.user + r.ours.sys) r.ours = a;
    if (b.user + b.sys < r.theirs.user + r.theirs.sys) r.theirs = b;
  }
  return r;
}

// ---------------------------------------------------------------- inputs

// TIFF of the text page (1 = black, min-is-white), one strip.
void write_tiff(const std::string& path, const std::vector<std::uint8_t>& page, int compression, bool eols = false) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kPageWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kPageHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kPageHeight);
  if (eols) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  for (std::uint32_t y = 0; y < kPageHeight; ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(page.data()) + y * (kPageWidth / 8), y, 0);
  TIFFClose(t);
}

// The raw coded strip of a TIFF (for g3topbm).
std::vector<std::uint8_t> raw_strip(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
  TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(t);
  return raw;
}

// GIF of the page: index 0 black, 1 white.
bool write_gif(const std::string& path, const std::vector<std::uint8_t>& page) {
  int error = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
  if (!g) return false;
  GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(g, kPageWidth, kPageHeight, 1, 1, map);
  EGifPutImageDesc(g, 0, 0, kPageWidth, kPageHeight, false, nullptr);
  std::vector<GifPixelType> line(kPageWidth);
  for (std::uint32_t y = 0; y < kPageHeight; ++y) {
    const std::uint8_t* row = page.data() + y * (kPageWidth / 8);
    for (std::uint32_t x = 0; x < kPageWidth; ++x) line[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    EGifPutLine(g, line.data(), static_cast<int>(kPageWidth));
  }
  GifFreeMapObject(map);
  return EGifCloseFile(g, &error) == GIF_OK;
}

// ---------------------------------------------------------------- sinks and pages

class CopySink final : public formats::LineSink, public formats::LineRoom {
 public:
  void begin(const formats::PictureSize& size) override {
    m_bytes.resize(size.total_bytes());
    m_width = size.width_bytes;
    m_at = 0;
  }
  bool place(const std::uint8_t* bytes, std::size_t n) override {
    n = std::min(n, m_bytes.size() - m_at);
    std::memcpy(m_bytes.data() + m_at, bytes, n);
    m_at += n;
    return done();
  }
  // A line out of order goes to its place and counts as a whole line.
  void place_line(std::uint32_t line, const std::uint8_t* bytes) override {
    const std::size_t at = std::size_t{line} * m_width;
    if (m_width == 0 || at >= m_bytes.size()) return;
    std::memcpy(m_bytes.data() + at, bytes, m_width);
    m_at = std::min(m_bytes.size(), m_at + m_width);
  }
  std::uint64_t placed() const override { return m_at; }
  bool done() const override { return m_at >= m_bytes.size(); }
  formats::LineRoom* line_room() override { return this; }
  // Rows are decoded straight into the buffer, as into a caller's buffer.
  std::span<std::uint8_t> room(std::size_t n) override {
    return {m_bytes.data() + m_at, std::min(n, m_bytes.size() - m_at)};
  }
  bool take_room(std::size_t n) override {
    m_at += n;
    return done();
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_width = 0;
  std::size_t m_at = 0;
};

struct Page {
  std::unique_ptr<platform::DosMemory> memory;
  platform::EmsDriver ems{0};
  core::PageStore page{ems};
  Page(std::uint16_t width, std::uint32_t lines) {
    const int blocks = static_cast<int>(std::uint64_t{width} * lines / core::PageStore::kBlockBytes) + 1;
    memory = std::make_unique<platform::DosMemory>(static_cast<std::size_t>(blocks) * core::PageStore::kBlockBytes);
    for (int b = 0; b < blocks; ++b) page.add_conventional_block(memory->allocate(core::PageStore::kBlockBytes));
    page.set_width(width);
    page.clear();
  }
};

bool decode_ours(formats::Reader& reader, std::size_t header_length, const std::vector<std::uint8_t>& file,
                 formats::LineSink& sink) {
  formats::MemorySource source(file);
  formats::FixedAnswers answers;
  formats::ReadContext context{source, sink, answers};
  formats::HeaderInfo info;
  return formats::run_reader(reader, header_length, context, info).is_complete();
}

// ---------------------------------------------------------------- the table

struct Row {
  std::string what, against;
  double ours = 0, theirs = 0;  // seconds
  std::string note;
};
std::vector<Row> g_rows;
std::vector<std::string> g_targets;

double add_row(const std::string& what, const std::string& against, double ours, double theirs,
               const std::string& note = "") {
  g_rows.push_back({what, against, ours, theirs, note});
  std::printf("  %-44s %-22s ours %8.2f ms  theirs %8.2f ms  %6.2fx %s\n", what.c_str(), against.c_str(), ours * 1e3,
              theirs * 1e3, theirs / ours, note.c_str());
  std::fflush(stdout);
  return theirs / ours;
}

void target(const std::string& name, double value, double need, const std::string& unit = "x") {
  char line[256];
  std::snprintf(line, sizeof line, "target %s: %.2f%s (need %.2f%s) %s", name.c_str(), value, unit.c_str(), need,
                unit.c_str(), value >= need ? "ok" : "short");
  g_targets.push_back(line);
}

bool same_file(const std::string& a, const std::string& b) { return read_file(a) == read_file(b); }

// Two P4 files of one width: how many lines `shorter` has when all of them
// are the top lines of `longer`; 0 when they differ or are not P4.
std::size_t same_top_lines(const std::string& longer, const std::string& shorter) {
  auto parse = [](const std::vector<std::uint8_t>& f, unsigned& w, unsigned& h) -> std::size_t {
    int used = 0;
    if (std::sscanf(reinterpret_cast<const char*>(f.data()), "P4 %u %u%n", &w, &h, &used) != 2 || used <= 0 ||
        static_cast<std::size_t>(used) >= f.size())
      return 0;
    return static_cast<std::size_t>(used) + 1;  // the one white-space byte after the height
  };
  std::vector<std::uint8_t> a = read_file(longer), b = read_file(shorter);
  a.push_back(0);
  b.push_back(0);
  unsigned wa = 0, ha = 0, wb = 0, hb = 0;
  const std::size_t at = parse(a, wa, ha), bt = parse(b, wb, hb);
  const std::size_t row = (wa + 7) / 8, n = row * hb;
  if (!at || !bt || wa != wb || hb == 0 || hb > ha || a.size() - 1 < at + n || b.size() - 1 < bt + n) return 0;
  return std::equal(b.begin() + static_cast<std::ptrdiff_t>(bt), b.begin() + static_cast<std::ptrdiff_t>(bt + n),
                    a.begin() + static_cast<std::ptrdiff_t>(at))
             ? hb
             : 0;
}

// ---------------------------------------------------------------- PRINT/FILE

// PRINT/FILE's byte output as the print leaves make it: the keyboard check
// before every byte looks once every 256 bytes (the look itself, the
// host's events, is left out here), and the bytes gather in a 64 KB buffer
// that is written to the file when full.
class PrintFileOutput final : public print::PrintOutput {
 public:
  explicit PrintFileOutput(std::FILE* file) : m_file(file) { m_pending.reserve(kBuffer + 4096); }
  bool put(const std::uint8_t* data, std::size_t n) override {
    m_pending.insert(m_pending.end(), data, data + n);
    return m_pending.size() < kBuffer || flush();
  }
  bool poll() override {
    if (--m_left > 0) return true;
    m_left = kBytesPerLook;
    return true;
  }
  std::size_t poll_bytes(std::size_t n) override {
    // As poll() n times: the looks fall on the same bytes (and pass).
    const auto left = static_cast<std::size_t>(m_left);
    m_left = n < left ? static_cast<int>(left - n) : kBytesPerLook - static_cast<int>((n - left) % kBytesPerLook);
    return n;
  }
  bool flush() {
    const bool ok = m_pending.empty() || std::fwrite(m_pending.data(), 1, m_pending.size(), m_file) == m_pending.size();
    m_pending.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;
  static constexpr int kBytesPerLook = 256;
  std::FILE* m_file;
  std::vector<std::uint8_t> m_pending;
  int m_left = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: veldra_compare WORK_DIR CONVERTER VLZ_TOOL [ROUNDS]\n");
    return 2;
  }
  const std::string dir = argv[1], convert = argv[2], vlz = argv[3];
  if (argc > 4) g_rounds = std::max(1, std::atoi(argv[4]));
  TIFFSetWarningHandler(nullptr);

  // -- inputs
  std::printf("Making the inputs in %s ...\n", dir.c_str());
  const std::vector<std::uint8_t> page = bench::text_page(kPageWidth, kPageHeight);
  const std::string mh = dir + "/page_mh.tif", pb = dir + "/page_packbits.tif", plain = dir + "/page_plain.tif",
                    g3 = dir + "/page_g3.tif", g3raw = dir + "/page.g3", gif = dir + "/page.gif",
                    big = dir + "/big.raw";
  write_tiff(mh, page, COMPRESSION_CCITTRLE);
  write_tiff(pb, page, COMPRESSION_PACKBITS);
  write_tiff(plain, page, COMPRESSION_NONE);
  write_tiff(g3, page, COMPRESSION_CCITTFAX3, true);
  write_file(g3raw, raw_strip(g3));
  if (!write_gif(gif, page)) {
    std::fprintf(stderr, "cannot write %s\n", gif.c_str());
    return 1;
  }
  write_file(big, bench::text_page(kBigWidthBytes * 8, kBigLines, 777));
  for (const auto& f : {mh, pb, plain, g3, gif, big})
    std::printf("  %-40s %9zu bytes\n", f.c_str(), read_file(f).size());

  // -- decoders in process
  std::printf("\nIn process (best thread CPU time of %d alternating rounds):\n", g_rounds);
  auto tiff_case = [&](const std::string& what, const std::string& path) {
    const std::vector<std::uint8_t> file = read_file(path);
    CopySink sink;
    bool ok = true;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // libtiff, as ours, makes the whole page in one buffer: each strip goes
    // to its own place (libtiff writes the uncompressed page in strips of
    // 8 KB; decoding them all into one strip's buffer would keep the
    // output in the first-level cache and time less than a page's work).
    const auto strip_bytes = static_cast<std::size_t>(TIFFStripSize(t));
    std::vector<std::uint8_t> buffer(strip_bytes * TIFFNumberOfStrips(t));
    auto [ours, theirs] = race(
        [&] {
          formats::TiffReader reader;
          ok = decode_ours(reader, 8, file, sink) && ok;
        },
        [&] {
          for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s)
            TIFFReadEncodedStrip(t, s, buffer.data() + s * strip_bytes, -1);
        });
    TIFFClose(t);
    return add_row(what, "libtiff", ours, theirs, ok ? "" : "(OURS INCOMPLETE)");
  };
  const double mh_ratio = tiff_case("TIFF Modified Huffman decode (aligned lines)", mh);
  const double pb_ratio = tiff_case("TIFF PackBits decode", pb);
  const double plain_ratio = tiff_case("TIFF uncompressed read", plain);
  target("uncompressed TIFF read vs libtiff", plain_ratio, 1.0);

  double gif_ratio = 0;
  {
    const std::vector<std::uint8_t> file = read_file(gif);
    Page target_page(256, kPageHeight);
    bool ok = true;
    struct Memory {
      const std::vector<std::uint8_t>* bytes;
      std::size_t at;
    };
    auto [ours, theirs] = race(
        [&] {
          formats::PageLineSink placer(target_page.page, {0, 0, 256, kPageHeight});
          auto reader = formats::make_gif_reader();
          ok = decode_ours(*reader, formats::kGifHeaderLength, file, placer) && ok;
        },
        [&] {
          Memory m{&file, 0};
          int error = 0;
          GifFileType* g = DGifOpen(
              &m,
              [](GifFileType* f, GifByteType* out, int n) {
                auto* mem = static_cast<Memory*>(f->UserData);
                const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), mem->bytes->size() - mem->at);
                std::memcpy(out, mem->bytes->data() + mem->at, take);
                mem->at += take;
                return static_cast<int>(take);
              },
              &error);
          if (!g || DGifSlurp(g) != GIF_OK) ok = false;
          if (g) DGifCloseFile(g, &error);
        });
    gif_ratio = add_row("GIF decode (ours into the page's planes)", "giflib DGifSlurp", ours, theirs,
                        ok ? "" : "(INCOMPLETE)");
  }

  // -- whole processes
  std::printf("\nWhole processes (best CPU time, user + system, of %d alternating runs):\n", g_rounds);
  auto process_row = [&](const std::string& what, const std::string& against, const ProcessRace& r,
                         const std::string& note) {
    std::string n = note;
    if (r.failed) n += " (A RUN FAILED)";
    char split[96];
    std::snprintf(split, sizeof split, " [user %.0f + sys %.0f / user %.0f + sys %.0f ms]", r.ours.user * 1e3,
                  r.ours.sys * 1e3, r.theirs.user * 1e3, r.theirs.sys * 1e3);
    return add_row(what, against, r.ours.user + r.ours.sys, r.theirs.user + r.theirs.sys, n + split);
  };
  const std::string big_vlz = dir + "/big.vlz", big_z = dir + "/big.Z", big_back = dir + "/big.back",
                    big_unz = dir + "/big.unz", null_out = dir + "/stdout.txt";
  auto enc = race_processes({vlz, "encode", std::to_string(kBigWidthBytes), std::to_string(kBigLines), big, big_vlz},
                            null_out, {"compress", "-b12", "-c", big}, big_z);
  const double vlz_enc = process_row("VLZ encode, 8 MB bitmap", "compress -b12", enc, "");
  auto dec = race_processes({vlz, "decode", big_vlz, big_back}, null_out, {"uncompress", "-c", big_z}, big_unz);
  const double vlz_dec =
      process_row("VLZ decode, 8 MB bitmap", "uncompress", dec,
                  same_file(big, big_back) && same_file(big, big_unz) ? "round trips" : "(ROUND TRIP DIFFERS)");
  std::printf("  sizes: VLZ %zu bytes, compress -b12 %zu bytes\n", read_file(big_vlz).size(), read_file(big_z).size());

  // -- PRINT/FILE through the HP LaserJet driver, beside one fwrite of the
  // stream it makes (both in process, into files of the work folder).
  {
    std::printf("\nPrinting an 8 MB page (1024 bytes x 8192 lines of noise), best thread CPU time of %d rounds:\n",
                g_rounds);
    Page sheet(kBigWidthBytes, kBigLines);
    const std::vector<std::uint8_t> dots = bench::noise_page(std::size_t{kBigWidthBytes} * kBigLines, 4242);
    for (std::uint32_t y = 0; y < kBigLines; ++y)
      std::memcpy(sheet.page.line(core::Cursor::One, y), dots.data() + std::size_t{y} * kBigWidthBytes, kBigWidthBytes);
    print::PrintSettings settings;
    settings.model = print::PrinterModel::Hplj;
    settings.band_height = 1;  // the LaserJet's own: every row once
    settings.density = 3;
    settings.negative = true;
    print::MemoryOutput stream;
    {
      print::PageRows rows(sheet.page, 0, 0, kBigWidthBytes);
      print::print_range(settings, rows, kBigWidthBytes, kBigLines, stream);
    }
    const std::string printed = dir + "/print.prn", written = dir + "/fwrite.prn";
    std::FILE* ours_file = std::fopen(printed.c_str(), "wb");
    std::FILE* theirs_file = std::fopen(written.c_str(), "wb");
    bool ok = ours_file && theirs_file;
    if (ok) {
      auto [ours, theirs] = race(
          [&] {
            std::rewind(ours_file);
            PrintFileOutput out(ours_file);
            print::PageRows rows(sheet.page, 0, 0, kBigWidthBytes);
            ok = print::print_range(settings, rows, kBigWidthBytes, kBigLines, out) == print::PrintStatus::Done &&
                 out.flush() && std::fflush(ours_file) == 0 && ok;
          },
          [&] {
            std::rewind(theirs_file);
            ok = std::fwrite(stream.bytes().data(), 1, stream.bytes().size(), theirs_file) == stream.bytes().size() &&
                 std::fflush(theirs_file) == 0 && ok;
          });
      std::fclose(ours_file);
      std::fclose(theirs_file);
      ok = ok && same_file(printed, written);
      add_row("PRINT/FILE, HPLJ, 8 MB page", "one fwrite", ours, theirs,
              ok ? "same stream" : "(STREAM DIFFERS)");
      std::printf("  stream %.2f MB: PRINT/FILE %.2f GB/s, fwrite %.2f GB/s\n", static_cast<double>(stream.bytes().size()) / 1e6,
                  static_cast<double>(stream.bytes().size()) / ours / 1e9,
                  static_cast<double>(stream.bytes().size()) / theirs / 1e9);
      target("PRINT/FILE HPLJ as a share of one fwrite", 100.0 * theirs / ours, 40.0, " %");
    }
  }

  // -- A batch of small MacPaint files to PNG: the converter with two
  // workers against two netpbm pipelines at a time, as whole processes.
  {
    constexpr int kBatchFiles = 1000;
    const int batch_rounds = std::max(1, std::min(g_rounds, 3));
    std::printf("\nA batch of %d MacPaint files to PNG (best of %d runs, CPU time user + system):\n", kBatchFiles,
                batch_rounds);
    namespace fs = std::filesystem;
    const fs::path batch = fs::path(dir) / "batch", ours_out = fs::path(dir) / "batch_ours";
    fs::create_directories(batch);
    fs::create_directories(ours_out);
    // A few pictures, each 576 x 720 as MacPaint holds them: pages of text
    // of different seeds and a block of noise on white.
    std::vector<std::string> sources;
    for (std::uint32_t k = 0; k < 4; ++k) {
      std::vector<std::uint8_t> picture = bench::text_page(576, 720, 1000 + 77 * k);
      if (k == 3) {
        const std::vector<std::uint8_t> noise = bench::noise_page(72 * 200, 99);
        std::memcpy(picture.data() + 72 * 300, noise.data(), noise.size());
      }
      const std::string pbm = (batch / ("source" + std::to_string(k) + ".pbm")).string();
      std::vector<std::uint8_t> file = {'P', '4', '\n', '5', '7', '6', ' ', '7', '2', '0', '\n'};
      file.insert(file.end(), picture.begin(), picture.end());
      write_file(pbm, file);
      const std::string mac = (batch / ("source" + std::to_string(k) + ".mac")).string();
      run({"pbmtomacp", pbm}, mac);
      sources.push_back(mac);
      fs::remove(pbm);
    }
    std::vector<std::string> ours_args = {convert, "-q", "-j", "2", "--to", "png", "-o", ours_out.string()};
    std::string list;
    for (int i = 0; i < kBatchFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "pic%04d.mac", i);
      const fs::path file = batch / name;
      fs::copy_file(sources[static_cast<std::size_t>(i) % sources.size()], file, fs::copy_options::overwrite_existing);
      ours_args.push_back(file.string());
      list += file.string() + "\n";
    }
    for (const auto& source : sources) fs::remove(source);
    const std::string list_file = dir + "/batch.list";
    write_file(list_file, std::vector<std::uint8_t>(list.begin(), list.end()));
    const std::vector<std::string> theirs_args = {"xargs", "-a", list_file, "-P", "2", "-n", "1", "sh", "-c",
                                                  "macptopbm -quiet \"$1\" | pnmtopng -quiet > \"$1.png\"", "sh"};
    ProcessRace r;
    r.ours.user = r.theirs.user = 1e30;
    double ours_wall = 1e30, theirs_wall = 1e30;
    for (int k = 0; k < batch_rounds; ++k) {
      double t0 = wall_clock();
      const ProcessTime a = run(ours_args, null_out);
      double t1 = wall_clock();
      const ProcessTime b = run(theirs_args, null_out);
      double t2 = wall_clock();
      if (a.status != 0 || b.status != 0) r.failed = true;
      if (a.user + a.sys < r.ours.user + r.ours.sys) r.ours = a;
      if (b.user + b.sys < r.theirs.user + r.theirs.sys) r.theirs = b;
      ours_wall = std::min(ours_wall, t1 - t0);
      theirs_wall = std::min(theirs_wall, t2 - t1);
    }
    // The same picture both ways, by a sample of the files read back.
    bool same = true;
    for (int i : {0, 1, 2, 3, kBatchFiles - 1}) {
      char name[32];
      std::snprintf(name, sizeof name, "pic%04d", i);
      const std::string a = dir + "/a.pbm", b = dir + "/b.pbm";
      run({"pngtopnm", (ours_out / (std::string(name) + ".png")).string()}, a);
      run({"pngtopnm", (batch / (std::string(name) + ".mac.png")).string()}, b);
      same = same && same_file(a, b) && !read_file(a).empty();
    }
    std::string note = same ? "same pictures" : "(PICTURES DIFFER)";
    if (r.failed) note += " (A RUN FAILED)";
    char split[96];
    std::snprintf(split, sizeof split, " [user %.0f + sys %.0f / user %.0f + sys %.0f ms]", r.ours.user * 1e3,
                  r.ours.sys * 1e3, r.theirs.user * 1e3, r.theirs.sys * 1e3);
    const double ours_cpu = r.ours.user + r.ours.sys, theirs_cpu = r.theirs.user + r.theirs.sys;
    const double batch_ratio =
        add_row("1000 MacPaint to PNG, veldra-convert -j 2", "xargs -P 2 netpbm", ours_cpu, theirs_cpu, note + split);
    std::printf("  files per second per core (per CPU second): ours %.0f, theirs %.0f; wall: ours %.2f s, theirs %.2f s "
                "(%.0f and %.0f files per second on 2 cores)\n",
                kBatchFiles / ours_cpu, kBatchFiles / theirs_cpu, ours_wall, theirs_wall, kBatchFiles / ours_wall,
                kBatchFiles / theirs_wall);
    target("batch of 1000 MacPaint files to PNG vs xargs -P 2 netpbm", batch_ratio, 3.0);
  }

  // The verdict on the two PBMs; by default whether they are the same.
  using Verdict = std::function<std::string(const std::string& ours, const std::string& theirs)>;
  auto convert_row = [&](const std::string& what, const std::string& input, const std::vector<std::string>& theirs,
                         const std::string& against, const Verdict& verdict = {}) {
    const std::string ours_out = dir + "/ours.pbm", theirs_out = dir + "/theirs.pbm";
    auto r = race_processes({convert, "-q", "-j", "1", input, "-o", ours_out}, null_out, theirs, theirs_out);
    std::string note;
    if (verdict) {
      note = verdict(ours_out, theirs_out);
    } else {
      note = same_file(ours_out, theirs_out) ? "same PBM" : "(PBM DIFFERS)";
    }
    return process_row(what, against, r, note);
  };
  const double conv_mh = convert_row("Converter, MH TIFF page to PBM", mh, {"tifftopnm", "-quiet", mh}, "tifftopnm");
  const double conv_pb =
      convert_row("Converter, PackBits TIFF page to PBM", pb, {"tifftopnm", "-quiet", pb}, "tifftopnm");
  const double conv_gif = convert_row("Converter, GIF page to PBM", gif, {"giftopnm", "-quiet", gif}, "giftopnm");
  // g3topbm stops short of long pages without a word (here 14,400 of the
  // 20,000 lines), so the PBM is checked against tifftopnm's reading of the
  // same TIFF, and g3topbm's lines against the top of ours.
  convert_row("Converter, G3 TIFF page to PBM (raw G3)", g3, {"g3topbm", "-quiet", g3raw}, "g3topbm",
              [&](const std::string& ours, const std::string& theirs) {
                const std::string check = dir + "/check.pbm";
                run({"tifftopnm", "-quiet", g3}, check);
                std::string note = same_file(ours, check) ? "same PBM as tifftopnm" : "(PBM DIFFERS from tifftopnm)";
                const std::size_t lines = same_top_lines(ours, theirs);
                return note + (lines ? "; g3topbm's " + std::to_string(lines) + " lines the same"
                                     : "; (g3topbm's lines differ)");
              });

  // -- image operations, each as a fraction of memcpy of the same 8 MB
  // measured in the same rounds: the fraction moves much less with the
  // machine (and with a loaded one) than GB/s do.
  std::printf("\nImage operations on an 8 MB range (1024 bytes x 8192 lines of noise; GB = 2^30 bytes),\n"
              "as a fraction of memcpy of the same 8 MB from one buffer to another:\n");
  Page ops(kBigWidthBytes, kBigLines);
  const std::vector<std::uint8_t> noise = bench::noise_page(std::size_t{kBigWidthBytes} * kBigLines);
  std::vector<std::uint8_t> copied(noise.size(), 1);
  auto refill = [&] {
    for (std::uint32_t y = 0; y < kBigLines; ++y)
      std::memcpy(ops.page.line(core::Cursor::One, y), noise.data() + std::size_t{y} * kBigWidthBytes, kBigWidthBytes);
  };
  core::Range range;
  range.width_bytes = kBigWidthBytes;
  range.height_lines = kBigLines;
  constexpr double kRange = double{kBigWidthBytes} * kBigLines / (1024.0 * 1024.0 * 1024.0);
  // Every round times the operation and then a memcpy of the 8 MB; the
  // figure for memcpy is the best over all rounds of all operations.
  double best_memcpy = 1e30;
  auto rate = [&](const std::function<void()>& op) {
    double best = 1e30;
    for (int r = 0; r < std::max(3, g_rounds / 2); ++r) {
      refill();
      const double t0 = thread_cpu();
      op();
      const double t1 = thread_cpu();
      std::memcpy(copied.data(), noise.data(), noise.size());
      const double t2 = thread_cpu();
      best = std::min(best, t1 - t0);
      best_memcpy = std::min(best_memcpy, t2 - t1);
    }
    return kRange / best;
  };
  struct Op {
    const char* name;
    imageops::LineOperation op;
  };
  using L = imageops::LineOperation;
  const Op kOps[] = {{"DELETE", L::Delete},        {"BLANK", L::Blank},          {"NEGATE", L::Negate},
                     {"MIRROR", L::Mirror},        {"FLIP", L::Flip},            {"XOR", L::XorLines},
                     {"EDGE", L::Edge},            {"CONTRST", L::Contrast},     {"GRAY", L::Gray},
                     {"WASH", L::Wash},            {"UNSTEP", L::Unstep},        {"HALVE both", L::HalveBoth},
                     {"HALVE horiz", L::HalveHorizontal}, {"HALVE vert", L::HalveVertical},
                     {"DOUBLE both", L::DoubleBoth}, {"DOUBLE horiz", L::DoubleHorizontal},
                     {"DOUBLE vert", L::DoubleVertical}, {"TILT left", L::TiltLeft}, {"TILT right", L::TiltRight},
                     {"SMOOTH", L::Smooth}};
  core::LineProgress progress;
  std::vector<std::pair<std::string, double>> op_rates;
  for (const Op& o : kOps)
    op_rates.emplace_back(o.name, rate([&] {
                            imageops::run_line_operation(ops.page, o.op, range, imageops::SkewAngle::One, progress);
                          }));
  op_rates.emplace_back("ROTATE", rate([&] { imageops::rotate_square(ops.page, range, progress); }));
  op_rates.emplace_back("SCALE 150%", rate([&] {
                          imageops::scale_range(ops.page, range, kBigWidthBytes * 3 / 2, kBigLines * 3 / 2, progress);
                        }));
  op_rates.emplace_back("SCALE 67%", rate([&] {
                          imageops::scale_range(ops.page, range, kBigWidthBytes * 2 / 3, kBigLines * 2 / 3, progress);
                        }));
  const double memcpy_rate = kRange / best_memcpy;
  std::printf("  %-14s %6.2f GB/s\n", "memcpy", memcpy_rate);
  // The slowest of each target's group, as a fraction of memcpy.
  std::string slowest_name, geometry_name;
  double slowest = 1e30, smooth = 0, geometry = 1e30;
  for (const auto& [name, r] : op_rates) {
    const double fraction = r / memcpy_rate;
    std::printf("  %-14s %6.2f GB/s  %5.2f of memcpy\n", name.c_str(), r, fraction);
    if (name == "SMOOTH") {
      smooth = fraction;
    } else if (name == "ROTATE" || name.starts_with("SCALE")) {
      if (fraction < geometry) {
        geometry = fraction;
        geometry_name = name;
      }
    } else if (fraction < slowest) {
      slowest = fraction;
      slowest_name = name;
    }
  }

  target("Modified Huffman decode vs libtiff", mh_ratio, 1.5);
  target("PackBits decode vs libtiff", pb_ratio, 1.3);
  target("GIF decode vs giflib", gif_ratio, 2.0);
  target("VLZ encode vs compress -b12", vlz_enc, 1.3);
  target("VLZ decode vs uncompress", vlz_dec, 2.0);
  target("converter MH TIFF to PBM vs tifftopnm", conv_mh, 5.0);
  target("converter PackBits TIFF to PBM vs tifftopnm", conv_pb, 3.0);
  target("converter GIF to PBM vs giftopnm", conv_gif, 3.0);
  target("line operations and filters, SMOOTH aside, of memcpy (slowest " + slowest_name + ")", slowest, 0.30, "");
  target("SMOOTH, of memcpy", smooth, 0.08, "");
  target("ROTATE, SCALE up and down, of memcpy (slowest " + geometry_name + ")", geometry, 0.15, "");
  std::printf("\n");
  for (const auto& t : g_targets) std::printf("%s\n", t.c_str());
  return 0;
}
