#pragma once
// veldra-convert: pictures from every format the program reads, and PNG and
// PBM, into PNG, PBM or any format we write, one file or a whole batch.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"
#include "platform/host_images.h"

namespace veldra::convert {

enum class InputKind { Format, HostImage };

// What picked the reader, strongest first.
enum class ChosenBy { Name, Signature, Extension, WeakSignature };

struct InputChoice {
  InputKind kind = InputKind::Format;
  formats::FormatId id = formats::FormatId::Guess;
  ChosenBy by = ChosenBy::Signature;
};

// Which reader takes a file: the one asked for, or the file's signature, or
// its extension. Empty with a message when nothing fits.
std::optional<InputChoice> choose_input(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                        const std::string& from, std::string& error);

// The names --from takes (png, pbm, pgm, ppm, pnm, then every format with a
// reader, in the table's order), and whether a name (any case, or an alias
// or default extension of a format) is one of them.
std::vector<std::string> input_format_names();
bool known_input_format(const std::string& name);

struct ReadOptions {
  std::string from;
  platform::Dither dither = platform::Dither::Threshold;
  int planes = 1;
  std::string page = "1";
  // Screen layout of a BSAVE picture; unset: worked out from its header.
  std::optional<int> layout;
  // --colour: pictures read in colour by a host library keep their colours.
  bool colour = false;
};

struct Picture {
  formats::Bitmap bitmap;
  formats::HeaderInfo info;
  std::string format;      // the converter name of the format it was read as
  const formats::FormatRow* row = nullptr;  // its row; nullptr for PNG and PBM
  bool complete = true;    // false: the body ended early
  std::string problem;     // why it is incomplete
  // The colours, three bytes a pel, of a picture of more colours than planes
  // of bits can show (a TIFF read through libtiff, an 8-bit or true-colour
  // PCX), for --colour; the bitmap is then the one-bit picture made of them
  // as PNG input is. Empty otherwise.
  std::vector<std::uint8_t> rgb;
};

// Reads one file. Empty with a message when the header is refused or the
// format is unknown; an incomplete picture comes back with complete = false.
std::optional<Picture> read_picture(std::span<const std::uint8_t> bytes, const std::string& file_name,
                                    const ReadOptions& options, std::string& error);

struct WriteOptions {
  std::string to = "png";
  bool colour = false;
  bool crop = false;
  std::string compression = "none";  // TIFF: none, packbits, g3, g4
  int variant = 0;                   // writer parameter (MacBinary header, screen layout)
  std::string file_name;             // the name recorded inside formats that keep one
};

// The output file's bytes; empty with a message when the format cannot hold
// the picture (and --crop was not given) or the writer failed.
std::optional<std::vector<std::uint8_t>> write_picture(const Picture& picture, const WriteOptions& options,
                                                       std::string& error);

// The colour index of every pel of a picture read with its colours (b page
// lines a row, bit k of the index in line k), as --colour writes them;
// width and height are the picture's in pels.
std::vector<std::uint8_t> colour_indexes(const Picture& picture, int& width, int& height);

// The BSAVE screen layouts by name (cga, ega, att, herc, vga, 480, 720).
std::optional<int> layout_named(const std::string& name);

// The output names the converter knows, with their usual extensions.
struct OutputFormat {
  std::string name;
  std::string extension;
  const formats::FormatRow* row = nullptr;  // nullptr for PNG, PBM and TIFF
  std::optional<int> variant{};             // a writer variant's fixed leaf parameter
};
std::vector<OutputFormat> output_formats();
std::optional<OutputFormat> output_format(const std::string& name_or_extension);

// Where an input goes when the output is a folder: the input's stem with
// the writer's extension ("-" is standard input, named "stdin").
std::string output_in_folder(const std::string& input, const std::string& folder, const std::string& extension);
// Page N of an output under --all-pages: NAME-pN.EXT beside NAME.EXT.
std::string page_output(const std::string& output, std::uint32_t page);

// The whole program: arguments in, exit status out (0 all converted, 1 some
// failed, 2 usage).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veldra::convert
