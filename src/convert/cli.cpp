// The command line of veldra-convert: options, naming the outputs, the batch
// over many files in parallel, the progress bar, and the exit status.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "convert/converter.h"
#include "formats/table/format_table.h"

namespace veldra::convert {

namespace fs = std::filesystem;

namespace {

// The largest picture is stated in platform/picture_limits.h; the help says
// it in words.
constexpr const char* kUsageHead =
    "Usage: veldra-convert [OPTIONS] INPUT... -o OUTPUT\n"
    "Converts monochrome pictures between the formats VELDRA reads and PNG, PBM\n"
    "and the formats it writes. One input gives one output file; several inputs\n"
    "(or an output that is a folder) give one file each in the output folder,\n"
    "named after the input with the new extension. \"-\" reads standard input or\n"
    "writes standard output.\n"
    "\n"
    "  -o, --output PATH     output file or folder\n"
    "  --from NAME           input format (the names below); otherwise from the\n"
    "                        file's first bytes, then its extension\n"
    "  --to NAME             output format (the names below; png by default);\n"
    "                        otherwise from the output's extension\n"
    "  --compression KIND    TIFF output: none (default), packbits, g3, g4\n"
    "  --dither MODE         grey and colour PNG input: threshold (default),\n"
    "                        atkinson, floyd-steinberg\n"
    "  --crop                cut pictures to what a fixed-size format holds\n"
    "  --layout NAME         BSAVE screen layout: cga, ega, att, herc, vga, 480,\n"
    "                        720 (read: from the file's header when not given)\n"
    "  --colour              colour pictures as a palette PNG of their colours\n"
    "  --planes 1|4          colour planes side by side (1) or as lines (4)\n"
    "  --page N              page of a multi-page file (default 1; 1 to 65535)\n"
    "  --all-pages           every page, as NAME-pN\n"
    "  --info                print format, size and planes of each input\n"
    "  --identify            print one line for each input:\n"
    "                          NAME: FORMAT W x H, N pages, P planes|C colours,\n"
    "                          COMPRESSION, complete|incomplete\n"
    "                        colours for a picture with a colour table, planes\n"
    "                        otherwise; \"1 page\" and \"unknown\" compression\n"
    "                        where the format does not say\n"
    "  --check               print what the program's FILE/CHECK says of each\n"
    "                        input (from its first 132 bytes)\n"
    "  -j N                  files converted at once (default: the cores; 1 to\n"
    "                        1024)\n"
    "  -q                    quiet: no progress, only errors\n"
    "  -h, --help            this text\n"
    "\n"
    "The largest picture taken is 2^29 bytes of one-bit bitmap (65536 x 65536\n"
    "pels, lines counted in whole bytes), no side over 16777215 pels; a larger\n"
    "one is refused as \"too large (W x H)\". A file that ends early is written\n"
    "as far as it goes and named incomplete.\n"
    "\n"
    "Exit status: 0 every file converted, 1 some failed (each named on standard\n"
    "error, the rest converted), 2 usage error (nothing converted).\n";

// The names joined, wrapped to the help's width.
std::string name_list(const std::vector<std::string>& names, const std::string& indent) {
  // Greedy wrapping: each item, with a comma on all but the last, goes on the current line unless
  // that would pass 78 columns, and then a new line starts with indent.
  std::string text, line = indent;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
    // The line != indent test keeps an item longer than the width from producing an empty line;
    // such an item sits alone on an over-long line.
    if (line.size() + 1 + item.size() > 78 && line != indent) {
      text += line + "\n";
      line = indent;
    }
    line += (line == indent ? "" : " ") + item;
  }
  return text + line + "\n";
}

std::vector<std::string> output_names() {
  std::vector<std::string> names;
  for (const auto& f : output_formats()) names.push_back(f.name);
  return names;
}

// The format lists come from the format tables at call time, so the help always names the formats
// that are built in.
std::string usage_text() {
  return std::string(kUsageHead) + "\nInput formats (--from):\n" + name_list(input_format_names(), "  ") +
         "Output formats (--to):\n" + name_list(output_names(), "  ");
}

// A whole number from `least` to `most`, or nothing (not digits, or out of
// range however many digits it has).
std::optional<std::uint32_t> number_in(const std::string& text, std::uint32_t least, std::uint32_t most) {
  // The value is parsed as 64 bits, so a number such as "4294967297" is compared against most
  // instead of wrapping. A number over 64 bits makes from_chars report out of range, which also
  // gives nullopt.
  std::uint64_t v = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || fault != std::errc{} || end != text.data() + text.size() || v < least || v > most)
    return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Filled once by run's option loop and then only read, including by all worker threads at once.
struct Settings {
  std::vector<std::string> inputs;
  std::string output;
  std::string from, to;
  WriteOptions write;
  ReadOptions read;
  bool info = false, identify = false, check = false, all_pages = false, quiet = false;
  int jobs = 0;
};

// Why a system call failed, for "cannot write PATH: why" (the system's
// words, as strerror has them, safely from any worker).
std::string system_reason(int code) {
  // A code of 0 gives an empty string, so the message ends at the path.
  return code ? ": " + std::generic_category().message(code) : std::string();
}

// "-" reads all of standard input. A folder is refused before opening, with its own message.
bool read_all(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (path == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::error_code folder_ec;
  if (fs::is_directory(path, folder_ec)) {
    error = "is a folder, not a picture file";
    return false;
  }
  // errno is cleared so that a failed open reports its own reason and no stale one.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + system_reason(errno);
    return false;
  }
  // A regular file in one read of its size; anything else (a pipe) as it
  // comes.
  std::error_code ec;
  // A failed size query or a file that is not regular gives 0, which takes the stream-reading
  // branch below.
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : std::uintmax_t{0};
  if (!ec && size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // This shrinks the buffer to what was really read, in case the file got shorter.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // Whatever the file gained since its size was taken.
    if (in) bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Only bad() counts as failure; the eof and fail flags from reading to the end are normal.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// Written under a temporary name beside the output and renamed once
// complete, so an interrupted run never leaves half a file under the name.
// A failure says why (permission denied, disk full) as the system puts it.
bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  // Standard output counts as written only if every byte went out, the flush succeeded and the
  // error flag is clear.
  if (path == "-") {
    errno = 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0 &&
                    !std::ferror(stdout);
    if (!ok) error = "cannot write standard output" + system_reason(errno);
    return ok;
  }
  fs::path target(path);
  fs::path temporary = target;
  // For example, "out.png" becomes "out.png.part4242-1234" from the process id and the thread id's
  // hash modulo 100000. run refuses two inputs with one output name, so two workers never aim at
  // one target.
  temporary += ".part" + std::to_string(::getpid()) + "-" +
               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000);
  errno = 0;
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + system_reason(errno);
    return false;
  }
  errno = 0;
  // errno is saved right after the write and flush, before fclose can change it.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  int reason = errno;
  // A failed fclose replaces the reason only when writing itself succeeded, so the first failure
  // is the one reported.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  std::error_code ec;
  // On failure the temporary file is removed and any existing file under the target name is left
  // alone.
  if (!ok) {
    fs::remove(temporary, ec);
    error = "cannot write " + path + system_reason(reason);
    return false;
  }
  // std::filesystem::rename replaces an existing file of the target name in one step.
  fs::rename(temporary, target, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    // The message is built before remove reuses ec, which would otherwise overwrite the rename's
    // error.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

// bits_per_pel is checked first, then the planes field, then the colour count. For the colour
// count the loop finds the smallest power of two that holds it: 16 colours give 4 planes, 3
// colours give 2.
std::string describe_planes(const Picture& p) {
  if (p.info.bits_per_pel > 1) return std::to_string(p.info.bits_per_pel) + " planes";
  if (p.info.planes && *p.info.planes > 1) return std::to_string(*p.info.planes) + " planes";
  // Colours with one line a row: the planes lie side by side in it.
  if (p.info.colours.size() > 2) {
    int planes = 0;
    while ((std::size_t{1} << planes) < p.info.colours.size()) ++planes;
    return std::to_string(planes) + " planes side by side";
  }
  return "1 plane";
}

// The result is at least 1, even with an empty table.
std::uint32_t most_pages_of_any_format() {
  std::uint32_t most = 1;
  for (const auto& row : formats::format_table()) most = std::max(most, row.traits.most_pages);
  return most;
}

std::string counted(std::uint64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The --identify line: NAME: FORMAT W x H, N pages, P planes|C colours,
// COMPRESSION, complete|incomplete. A format that does not say how many
// pages it holds counts as one page; one that does not say how it stores
// the picture says "unknown".
std::string identify_line(const std::string& input, const Picture& p) {
  // b is at least 1, so the division never divides by zero. The height is divided by the bits per
  // pel: a height of 400 with 4 bits gives 100 rows.
  const int b = std::max(1, p.info.bits_per_pel);
  const std::uint32_t rows = p.info.size.height / static_cast<std::uint32_t>(b);
  const std::string colours = p.info.colours.empty() ? describe_planes(p) : counted(p.info.colours.size(), "colour", "colours");
  return input + ": " + p.format + " " + std::to_string(p.info.size.pels()) + " x " + std::to_string(rows) + ", " +
         counted(std::max<std::uint32_t>(1, p.info.pages), "page", "pages") + ", " + colours + ", " +
         (p.info.compression.empty() ? "unknown" : p.info.compression) + ", " + (p.complete ? "complete" : "incomplete") + "\n";
}

// One per input, written only by the worker that claimed it, and printed in input order after all
// threads have joined.
struct Outcome {
  bool ok = true;
  std::string message;  // for standard error
  std::string report;   // for standard output (--info, --identify)
};

}  // namespace

// The CHECK verdict, from the identification code when it is there.
std::string identify_bytes(std::span<const std::uint8_t> bytes);

namespace {

// The input is read once. Each page is then parsed again from the same bytes with its own page
// number. --check returns after reading without parsing, and --identify and --info return after
// the first page unless --all-pages is given.
Outcome convert_one(const Settings& s, const std::string& input, const std::string& output) {
  Outcome o;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_all(input, bytes, error)) return {false, input + ": " + error, {}};
  if (s.check) {
    o.report = input + ":" + identify_bytes(bytes) + "\n";
    return o;
  }
  auto write_page = [&](const Picture& picture, const std::string& out_path) {
    WriteOptions w = s.write;
    w.file_name = out_path;
    auto file = write_picture(picture, w, error);
    if (!file) return false;
    return write_all(out_path, *file, error);
  };
  // Every page asked for: as many as the format with the most pages holds
  // (--info reads them all whatever the format).
  std::uint32_t pages = s.all_pages ? most_pages_of_any_format() : 1;
  for (std::uint32_t page = 1; page <= pages; ++page) {
    ReadOptions r = s.read;
    if (s.all_pages) r.page = std::to_string(page);
    auto picture = read_picture(bytes, input, r, error);
    if (!picture) {
      if (s.all_pages && page > 1) break;  // past the last page
      return {false, input + ": " + error, {}};
    }
    // A TIFF says how many pages it holds (libtiff counts them); the loop
    // goes on to the last of them.
    const bool counted_pages = picture->row && picture->row->id == formats::FormatId::Tiff && picture->info.pages > 0;
    // A TIFF's own count can raise the bound above the first one.
    if (s.all_pages && counted_pages) pages = std::max(pages, picture->info.pages);
    if (s.identify) {
      o.report += identify_line(input + (s.all_pages ? " page " + std::to_string(page) : ""), *picture);
      if (!s.all_pages) return o;
      continue;
    }
    if (s.info) {
      o.report += input + (s.all_pages ? " page " + std::to_string(page) : "") + ": " + picture->format + ", " +
                  std::to_string(picture->info.size.pels()) + " x " + std::to_string(picture->info.size.height) +
                  ", " + describe_planes(*picture) +
                  (counted_pages ? ", " + std::to_string(picture->info.pages) +
                                       (picture->info.pages == 1 ? " page, " : " pages, ") + picture->info.compression
                                 : "") +
                  (picture->complete ? "" : ", incomplete") + "\n";
      if (!s.all_pages) return o;
      continue;
    }
    std::string target = output;
    // With --all-pages each page gets its own "-pN" name, except standard output, which gets every
    // page one after another.
    if (s.all_pages && output != "-") target = page_output(output, page);
    // No lines at all from an incomplete file: nothing is written, and this counts as a failure.
    if (picture->bitmap.height == 0 && !picture->complete) {
      // Nothing to write: say so, with the size the header promised.
      return {false,
              input + ": incomplete (" + picture->format + ": " +
                  (picture->problem.empty() ? "the body ends early" : picture->problem) + ", before the first line of the " +
                  std::to_string(picture->info.size.pels()) + " x " + std::to_string(picture->info.size.height) +
                  " picture); nothing to write",
              {}};
    }
    if (!write_page(*picture, target)) return {false, input + ": " + error, {}};
    // The partial picture is on disk but still counts as a failure, and the loop stops, so later
    // pages are not tried.
    if (!picture->complete) {
      // Worth its first rows, but not a whole picture.
      return {false, input + ": incomplete (" + (picture->problem.empty() ? "the body ends early" : picture->problem) +
                         "); written as far as it goes",
              {}};
    }
    // Formats with only one page end the loop when the reader ignores pages.
    if (s.all_pages && !(picture->row && picture->row->traits.most_pages > 1) &&
        !(counted_pages && page < picture->info.pages))
      break;
  }
  return o;
}

}  // namespace

// For example, "scans/a.mac" to folder "out" with "png" gives "out/a.png", and "-" gives
// "out/stdin.png".
std::string output_in_folder(const std::string& input, const std::string& folder, const std::string& extension) {
  const std::string stem = input == "-" ? "stdin" : fs::path(input).stem().string();
  return (fs::path(folder) / (stem + "." + extension)).string();
}

// For example, "out/a.png" with page 3 gives "out/a-p3.png".
std::string page_output(const std::string& output, std::uint32_t page) {
  const fs::path p(output);
  return (p.parent_path() / (p.stem().string() + "-p" + std::to_string(page) + p.extension().string())).string();
}

// The arguments are read in order. -h stops the loop at once with status 0, and any usage error
// returns 2 before anything is converted.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Settings s;
  auto usage = [&](const std::string& why) {
    err << "veldra-convert: " << why << "\n(see veldra-convert --help)\n";
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      out << usage_text();
      return 0;
    } else if (a == "-o" || a == "--output") {
      if (!value(s.output)) return usage(a + " needs a path");
    } else if (a == "--from") {
      if (!value(s.read.from)) return usage("--from needs a format name");
      if (!known_input_format(s.read.from))
        return usage("no reader for the format '" + s.read.from + "'; --from takes:\n" +
                     name_list(input_format_names(), "  "));
    } else if (a == "--to") {
      if (!value(s.to)) return usage("--to needs a format name");
    } else if (a == "--compression") {
      if (!value(s.write.compression)) return usage("--compression needs a kind");
    } else if (a == "--dither") {
      if (!value(v)) return usage("--dither needs a mode");
      // "none" is a second name for threshold and "fs" one for floyd-steinberg.
      if (v == "threshold" || v == "none") s.read.dither = platform::Dither::Threshold;
      else if (v == "atkinson") s.read.dither = platform::Dither::Atkinson;
      else if (v == "floyd-steinberg" || v == "fs") s.read.dither = platform::Dither::FloydSteinberg;
      else return usage("unknown dither '" + v + "'");
    } else if (a == "--layout") {
      // The one layout sets both how BSAVE input is read and which variant is written.
      if (!value(v) || !layout_named(v)) return usage("--layout takes cga, ega, att, herc, vga, 480 or 720");
      s.read.layout = layout_named(v);
      s.write.variant = *s.read.layout;
    } else if (a == "--crop") {
      s.write.crop = true;
    } else if (a == "--colour" || a == "--color") {
      s.write.colour = true;
    } else if (a == "--planes") {
      if (!value(v) || (v != "1" && v != "4")) return usage("--planes takes 1 or 4");
      s.read.planes = v == "4" ? 4 : 1;
    } else if (a == "--page") {
      // The page is stored as its decimal value, so "007" becomes "7".
      if (!value(v) || !number_in(v, 1, 65535)) return usage("--page takes a page number from 1 to 65535");
      s.read.page = std::to_string(*number_in(v, 1, 65535));
    } else if (a == "--all-pages") {
      s.all_pages = true;
    } else if (a == "--info") {
      s.info = true;
    } else if (a == "--identify") {
      s.identify = true;
    } else if (a == "--check") {
      s.check = true;
    } else if (a == "-q" || a == "--quiet") {
      s.quiet = true;
    } else if (a == "-j" || a.rfind("-j", 0) == 0) {
      if (a == "-j" ? !value(v) : (v = a.substr(2), false)) return usage("-j needs a number");
      const auto jobs = number_in(v, 1, 1024);
      if (!jobs) return usage("-j takes a number of files from 1 to 1024, not '" + v + "'");
      s.jobs = static_cast<int>(*jobs);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usage("unknown option " + a);
    } else {
      s.inputs.push_back(a);
    }
  }
  if (s.inputs.empty()) return usage("no input files");
  // --colour makes the reader give four colour planes, whatever --planes said.
  if (s.write.colour) {
    s.read.planes = 4;
    s.read.colour = true;
  }
  const bool report_only = s.info || s.identify || s.check;
  if (!report_only && s.output.empty()) return usage("no output (-o)");

  // The output format and the output names.
  const bool to_folder = !report_only && (s.inputs.size() > 1 || (s.output != "-" && fs::is_directory(s.output)) ||
                                          (!s.output.empty() && (s.output.back() == '/')));
  if (!report_only) {
    if (s.to.empty()) {
      // For example, "out.tif" gives "tif". With no extension, or a bare ".", the format is png.
      const std::string ext = to_folder || s.output == "-" ? "" : fs::path(s.output).extension().string();
      s.to = ext.size() > 1 ? ext.substr(1) : "png";
    }
    if (!output_format(s.to))
      return usage("no writer for the format '" + s.to + "'; --to takes:\n" + name_list(output_names(), "  "));
    s.write.to = s.to;
    if (to_folder) {
      if (s.output == "-") return usage("several inputs cannot go to standard output");
      std::error_code ec;
      // The error from create_directories is ignored; the is_directory test that follows decides.
      fs::create_directories(s.output, ec);
      if (!fs::is_directory(s.output)) return usage("cannot make the output folder " + s.output);
    }
  }
  const std::string extension = report_only ? "" : output_format(s.to)->extension;
  auto output_name = [&](const std::string& input) {
    return to_folder ? output_in_folder(input, s.output, extension) : s.output;
  };

  // Two inputs that would be written under one name: one would be lost (and
  // under -j the two would race), so the batch stops before it starts.
  if (!report_only && s.output != "-") {
    std::map<std::string, const std::string*> written_by;
    for (const auto& input : s.inputs) {
      const std::string name = fs::path(output_name(input)).lexically_normal().string();
      const auto [at, fresh] = written_by.emplace(name, &input);
      if (!fresh)
        return usage(*at->second + " and " + input + " would both be written to " + output_name(input) +
                     "; convert them separately or rename one");
    }
  }

  // The batch.
  const std::size_t n = s.inputs.size();
  // Sized before any thread starts. The atomic next++ hands out each index once, so each slot has
  // one writer.
  std::vector<Outcome> outcomes(n);
  std::atomic<std::size_t> next{0}, finished{0};
  std::mutex progress_lock;
  // The bar is shown only when standard error is a terminal, there are several files and neither
  // -q nor a report mode is set.
  const bool show_progress = !s.quiet && !report_only && ::isatty(2) && n > 1;
  auto draw_progress = [&] {
    std::lock_guard<std::mutex> lock(progress_lock);
    const std::size_t done = finished.load();
    const int width = 40;
    // With a width of 40, 3 of 8 files done gives 15 '#'.
    const int filled = static_cast<int>(width * done / n);
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#') << std::string(static_cast<std::size_t>(width - filled), '.')
        << "] " << done << "/" << n << std::flush;
  };
  // Each worker claims the next index until the count passes n. Exceptions stay inside the file
  // they came from, so every slot gets an outcome.
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next++;
      if (i >= n) return;
      // Whatever goes wrong in one file is that file's failure, never the
      // end of the batch.
      try {
        outcomes[i] = convert_one(s, s.inputs[i], output_name(s.inputs[i]));
      } catch (const std::bad_alloc&) {
        outcomes[i] = {false, s.inputs[i] + ": not enough memory", {}};
      } catch (const std::exception& e) {
        outcomes[i] = {false, s.inputs[i] + ": " + e.what(), {}};
      }
      ++finished;
      if (show_progress) draw_progress();
    }
  };
  // hardware_concurrency may be 0, so the default is at least 1. The count is then capped at the
  // number of files.
  int jobs = s.jobs > 0 ? s.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  jobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), n));
  std::vector<std::thread> threads;
  // jobs-1 threads are started, and the calling thread works as the last one.
  for (int t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
  // The newline ends the bar's line, which was redrawn in place with '\r'.
  if (show_progress) err << "\n";

  int failed = 0;
  // Reports and errors come out in input order, however the workers finished.
  for (const auto& o : outcomes) {
    out << o.report;
    if (!o.ok) {
      ++failed;
      err << "veldra-convert: " << o.message << "\n";
    }
  }
  // The summary appears only for several files and without -q; the status is 1 if any file failed.
  if (failed && !s.quiet && n > 1) err << "veldra-convert: " << failed << " of " << n << " files failed\n";
  return failed ? 1 : 0;
}

}  // namespace veldra::convert
