/*
 * Exposes the converter to Python through pybind11: bind() registers a Picture class that wraps
 * LoadedPicture, plus module functions for reading, encoding, running the command line and
 * querying formats. read() decodes a path or a buffer into a LoadedPicture that remembers whether
 * colour was asked for. From that flag and from what the decoder filled in, shape_of() decides
 * whether to_numpy() and mode present RGB, palette indexes or one-bit pels, and pels_of() gives
 * the size to match. encode() writes the picture back with the same colour flag. Reading and
 * writing report failure as (None, message) tuples rather than exceptions, and the decoding,
 * writing, command-line and bit-spreading work runs with the GIL released.
 */
#include "python/bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "convert/converter.h"
#include "formats/table/format_table.h"
#include "formats/table/signatures.h"
#include "platform/host_images.h"

namespace py = pybind11;

namespace veldra::python {

namespace {

namespace fs = std::filesystem;

// A picture as the converter read it, with the options it was read with
// (writing it again needs to know whether its colours were kept).
struct LoadedPicture {
  convert::Picture picture;
  // Copied from read()'s colour argument. While it is false, shape_of() gives Bits even if the
  // decoder kept RGB or a palette, and encode() passes it on as WriteOptions::colour.
  bool colour = false;
};

// How the picture shows in Python: what to_numpy() returns and what Pillow
// calls the mode.
enum class Shape { Bits, Palette, Rgb };

// RGB takes precedence: a colour read that has both rgb data and a colour table shows as RGB. A
// picture read without colour is always one bit.
Shape shape_of(const LoadedPicture& p) {
  if (p.colour && !p.picture.rgb.empty()) return Shape::Rgb;
  if (p.colour && !p.picture.info.colours.empty()) return Shape::Palette;
  return Shape::Bits;
}

// A zero width_pels means only whole bytes are recorded, so the width becomes width_bytes * 8; 80
// bytes give 640 pels, and any padding in the last byte counts as pels.
int bits_width(const formats::Bitmap& bm) {
  return static_cast<int>(bm.width_pels ? bm.width_pels : bm.width_bytes * 8);
}

// Width and height in pels of what to_numpy() gives.
std::pair<int, int> pels_of(const LoadedPicture& p) {
  const auto& bm = p.picture.bitmap;
  // In palette shape the bitmap height holds bits_per_pel lines per picture row (at least 1). A
  // 4-bit picture with a bitmap height of 1400 reports 350 rows.
  if (shape_of(p) == Shape::Palette) {
    const int b = std::max(1, p.picture.info.bits_per_pel);
    return {bits_width(bm), static_cast<int>(bm.height / static_cast<std::uint32_t>(b))};
  }
  return {bits_width(bm), static_cast<int>(bm.height)};
}

// The planes as --info counts them.
int planes_of(const convert::Picture& p) {
  // The first match wins: bits per pel above 1, then a recorded plane count above 1, then the
  // smallest power of two that covers the colour table (5 to 8 colours give 3 planes, 16 give 4),
  // otherwise 1.
  if (p.info.bits_per_pel > 1) return p.info.bits_per_pel;
  if (p.info.planes && *p.info.planes > 1) return *p.info.planes;
  if (p.info.colours.size() > 2) {
    int planes = 0;
    while ((std::size_t{1} << planes) < p.info.colours.size()) ++planes;
    return planes;
  }
  return 1;
}

// A file's bytes, with the converter's words for what went wrong.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  // Folders get their own message. The error_code form keeps is_directory from throwing, and a
  // failed check just falls through to the open.
  if (fs::is_directory(path, ec)) {
    error = "is a folder, not a picture file";
    return false;
  }
  // Cleared so that a failed open which sets no errno reports only "cannot open path", not a code
  // left over from an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno;
    error = "cannot open " + path + (code ? ": " + std::generic_category().message(code) : std::string());
    return false;
  }
  // Reads the whole file through stream iterators and replaces whatever bytes held before. Only
  // badbit counts as a read failure here.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// The names must match exactly, case included. "none" is another name for threshold and "fs" for
// Floyd-Steinberg; anything else gives nullopt, which read() reports.
std::optional<platform::Dither> dither_named(const std::string& name) {
  if (name == "threshold" || name == "none") return platform::Dither::Threshold;
  if (name == "atkinson") return platform::Dither::Atkinson;
  if (name == "floyd-steinberg" || name == "fs") return platform::Dither::FloydSteinberg;
  return std::nullopt;
}

// Reads a picture from a path (str) or from bytes (anything with the buffer
// protocol). Returns (picture, "") or (None, why). The GIL is released while
// the file is read and decoded, so threads decode side by side.
py::tuple read(const py::object& source, const std::string& name, std::uint32_t page, const std::string& from,
               bool colour, int planes, const std::string& dither, const std::optional<std::string>& layout) {
  convert::ReadOptions options;
  options.from = from;
  // The page goes to the converter as decimal text, so page 3 becomes "3".
  options.page = std::to_string(page);
  options.colour = colour;
  // Colour reading always asks for 4 planes and ignores the planes argument.
  options.planes = colour ? 4 : planes;
  // Dither, layout and format are checked before the source is touched, so a bad argument fails
  // without reading anything.
  const auto chosen_dither = dither_named(dither);
  if (!chosen_dither) return py::make_tuple(py::none(), "unknown dither '" + dither + "'");
  options.dither = *chosen_dither;
  if (layout) {
    options.layout = convert::layout_named(*layout);
    if (!options.layout) return py::make_tuple(py::none(), std::string("layout takes cga, ega, att, herc, vga, 480 or 720"));
  }
  if (!from.empty() && !convert::known_input_format(from))
    return py::make_tuple(py::none(), "no reader for the format '" + from + "'");

  std::vector<std::uint8_t> bytes;
  std::string path;
  // A str is taken as a path. Anything else has to support the buffer protocol, or py::buffer
  // raises a Python error.
  if (py::isinstance<py::str>(source)) {
    path = source.cast<std::string>();
  } else {
    // The buffer is copied while the GIL is still held, so the Python object is not touched once
    // the lock is let go. size * itemsize counts bytes even for wider item types.
    const py::buffer_info buffer = py::buffer(source).request();
    const auto* data = static_cast<const std::uint8_t*>(buffer.ptr);
    bytes.assign(data, data + buffer.size * buffer.itemsize);
  }
  std::string error;
  std::optional<convert::Picture> picture;
  {
    py::gil_scoped_release unlocked;
    // With a path, the file is read into bytes first. With a buffer, path is empty and the copied
    // bytes go straight to read_picture.
    if (path.empty() || read_file(path, bytes, error)) picture = convert::read_picture(bytes, name, options, error);
  }
  if (!picture) return py::make_tuple(py::none(), error);
  // colour is stored as given, so shape_of() and encode() later see exactly what the caller asked
  // for.
  LoadedPicture loaded{std::move(*picture), colour};
  return py::make_tuple(py::cast(std::move(loaded)), std::string());
}

// Gives bool (height, width) for one-bit pels, uint8 (h, w) colour indexes for a palette, and
// uint8 (height, width, 3) for RGB.
py::array to_numpy(const LoadedPicture& p) {
  const auto [width, height] = pels_of(p);
  const auto& picture = p.picture;
  switch (shape_of(p)) {
    case Shape::Rgb: {
      py::array_t<std::uint8_t> out({height, width, 3});
      const std::size_t n = std::size_t(width) * height * 3;
      // If the decoder produced fewer than width * height * 3 RGB bytes, the whole array is zeroed
      // rather than partly filled.
      if (picture.rgb.size() >= n) std::memcpy(out.mutable_data(), picture.rgb.data(), n);
      else std::fill_n(out.mutable_data(), n, std::uint8_t{0});
      return out;
    }
    case Shape::Palette: {
      int w = 0, h = 0;
      // colour_indexes reports its own w and h, and these size the array instead of pels_of()'s
      // numbers; the memcpy expects indexes to hold exactly h * w bytes.
      auto indexes = convert::colour_indexes(picture, w, h);
      // An index past the colour table shows its last colour, as in the
      // PNG the converter writes.
      const auto top = static_cast<std::uint8_t>(std::min<std::size_t>(picture.info.colours.size(), 256) - 1);
      for (auto& v : indexes) v = std::min(v, top);
      py::array_t<std::uint8_t> out({h, w});
      std::memcpy(out.mutable_data(), indexes.data(), indexes.size());
      return out;
    }
    case Shape::Bits:
      break;
  }
  py::array_t<bool> out({height, width});
  bool* pels = out.mutable_data();
  const auto& bm = picture.bitmap;
  {
    // Eight pels a byte from a table; a large picture is spread out with
    // the lock let go.
    py::gil_scoped_release unlocked;
    // Built once, on first use. Entry b lists its eight bits from the most significant down, so
    // 0xA0 spreads to 1,0,1,0,0,0,0,0.
    static const auto spread = [] {
      std::array<std::array<bool, 8>, 256> table{};
      for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) table[b][k] = (b >> (7 - k)) & 1;
      return table;
    }();
    const std::size_t row = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* line = bm.line(static_cast<std::uint32_t>(y));
      bool* into = pels + row * static_cast<std::size_t>(y);
      const std::size_t whole = row / 8;
      // Whole bytes are copied eight pels at a time, and the tail loop covers widths that are not
      // a multiple of 8. For width 13, byte 0 is copied whole, then pels 8 to 12 come from bits 0
      // to 4 of byte 1's table entry.
      for (std::size_t i = 0; i < whole; ++i) std::memcpy(into + 8 * i, spread[line[i]].data(), 8);
      for (std::size_t x = whole * 8; x < row; ++x) into[x] = spread[line[x >> 3]][x & 7];
    }
  }
  return out;
}

// The file the converter would write of the picture: (bytes, "") or
// (None, why).
py::tuple encode(const LoadedPicture& p, const std::string& to, bool crop, const std::string& compression,
                 const std::optional<std::string>& layout, const std::string& file_name) {
  // The layout name, if given, becomes the writer variant. The colour flag comes from how the
  // picture was read, not from the caller.
  convert::WriteOptions options;
  options.to = to;
  options.colour = p.colour;
  options.crop = crop;
  options.compression = compression;
  options.file_name = file_name;
  if (layout) {
    const auto variant = convert::layout_named(*layout);
    if (!variant) return py::make_tuple(py::none(), std::string("layout takes cga, ega, att, herc, vga, 480 or 720"));
    options.variant = *variant;
  }
  std::string error;
  std::optional<std::vector<std::uint8_t>> bytes;
  {
    py::gil_scoped_release unlocked;
    bytes = convert::write_picture(p.picture, options, error);
  }
  if (!bytes) return py::make_tuple(py::none(), error);
  // The encoded file is copied into a Python bytes object; an empty string in second place means
  // success.
  return py::make_tuple(py::bytes(reinterpret_cast<const char*>(bytes->data()), bytes->size()), std::string());
}

// The command line itself: (exit status, standard output, standard error).
py::tuple run(const std::vector<std::string>& args) {
  // Output and error go to string streams rather than the process's streams, and come back as
  // bytes, so output that is not UTF-8 passes through unchanged.
  std::ostringstream out, err;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    status = convert::run(args, out, err);
  }
  return py::make_tuple(status, py::bytes(out.str()), py::bytes(err.str()));
}

// Splits on whitespace; empty text gives an empty list.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> list;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) list.push_back(w);
  return list;
}

// The formats: the host pictures first, then the table's rows.
py::list format_list() {
  py::list list;
  const auto outputs = convert::output_formats();
  auto written = [&](std::string_view name) {
    // A format counts as writable only if its name appears among the converter's output formats,
    // whatever its table row says.
    return std::any_of(outputs.begin(), outputs.end(), [&](const auto& f) { return f.name == name; });
  };
  auto host = [&](const char* name, const char* description, std::vector<std::string> extensions) {
    py::dict d;
    d["name"] = name;
    d["description"] = description;
    d["extensions"] = extensions;
    d["aliases"] = std::vector<std::string>{};
    d["read"] = true;
    d["write"] = true;
    d["multi_page"] = false;
    d["most_pages"] = 1;
    d["signature"] = true;
    d["picture"] = true;
    d["draws"] = false;
    d["variants"] = std::vector<std::string>{};
    list.append(d);
  };
  // PNG and PBM are handled by the host image code, not by the format table, so they are listed by
  // hand as readable and writable single-page pictures.
  host("png", "Portable Network Graphics (grey and colour made one bit)", {"png"});
  host("pbm", "Netpbm bitmap (PGM and PPM made one bit)", {"pbm", "pgm", "ppm", "pnm"});
  for (const auto& row : formats::format_table()) {
    if (row.id == formats::FormatId::Guess) continue;
    py::dict d;
    d["name"] = std::string(row.name);
    d["description"] = std::string(row.description);
    d["extensions"] = words(row.traits.extensions);
    d["aliases"] = words(row.traits.aliases);
    d["read"] = row.reads();
    d["write"] = written(row.name);
    // TIFF counts as multi-page even when its row's most_pages is 1.
    d["multi_page"] = row.traits.most_pages > 1 || row.id == formats::FormatId::Tiff;
    d["most_pages"] = row.traits.most_pages;
    d["signature"] = row.traits.signature != nullptr;
    // Whether the converter makes a picture of it (fonts load into the
    // program instead).
    d["picture"] = row.reads() && row.traits.converter_refusal.empty();
    d["draws"] = row.traits.draws;
    std::vector<std::string> variants;
    for (const auto& v : row.traits.writer_variants) variants.emplace_back(v.name);
    d["variants"] = variants;
    list.append(d);
  }
  return list;
}

// The format a file's first bytes name: (name, sure) or None.
py::object recognise(const py::bytes& head_bytes) {
  const std::string head = head_bytes;
  // Only the first kSignatureBytes bytes are looked at; a shorter head is used as it is.
  const auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()),
                                                  std::min(head.size(), formats::kSignatureBytes));
  // Host images are told apart by the first byte alone: 'P' gives pbm, anything else png, and both
  // count as sure.
  if (platform::looks_like_host_image(span)) return py::make_tuple(head.size() > 0 && head[0] == 'P' ? "pbm" : "png", true);
  const auto found = formats::recognise(span);
  if (!found) return py::none();
  const formats::FormatRow* row = formats::find_format(found->id);
  if (!row) return py::none();
  // A match counts as sure only at Certainty::Sure; weaker matches come back with False.
  return py::make_tuple(std::string(row->name), found->certainty == formats::Certainty::Sure);
}

// The reader the converter would choose for a file from its first bytes and
// its name: (name, how) with how "signature", "extension" or "weak"; None
// when nothing fits.
py::object choose(const py::bytes& head_bytes, const std::string& file_name) {
  const std::string head = head_bytes;
  // Unlike recognise(), the whole head is passed on uncut, along with the file name, so an
  // extension can decide.
  const auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  std::string error;
  const auto choice = convert::choose_input(span, file_name, "", error);
  if (!choice) return py::none();
  if (choice->kind == convert::InputKind::HostImage)
    return py::make_tuple(head.size() > 0 && head[0] == 'P' ? "pbm" : "png", "signature");
  const formats::FormatRow* row = formats::find_format(choice->id);
  if (!row) return py::none();
  // The converter's reason maps to "extension" or "weak"; any other reason reads as "signature".
  const char* how = choice->by == convert::ChosenBy::Extension ? "extension"
                    : choice->by == convert::ChosenBy::WeakSignature ? "weak"
                                                                      : "signature";
  return py::make_tuple(std::string(row->name), how);
}

// None when the extension names no format, or the id found has no table row.
py::object format_of_extension(const std::string& file_name) {
  const auto id = formats::format_of_extension(file_name);
  if (!id) return py::none();
  const formats::FormatRow* row = formats::find_format(*id);
  return row ? py::object(py::str(std::string(row->name))) : py::none();
}

}  // namespace

void bind(py::module_& m) {
  m.doc() = "VELDRA's converter library: readers, writers and the veldra-convert command line";

  // Each property is computed afresh from the stored picture on every access.
  py::class_<LoadedPicture>(m, "Picture")
      .def_property_readonly("format", [](const LoadedPicture& p) { return p.picture.format; })
      .def_property_readonly("width", [](const LoadedPicture& p) { return pels_of(p).first; })
      .def_property_readonly("height", [](const LoadedPicture& p) { return pels_of(p).second; })
      .def_property_readonly("planes", [](const LoadedPicture& p) { return planes_of(p.picture); })
      .def_property_readonly("pages", [](const LoadedPicture& p) { return std::max<std::uint32_t>(1, p.picture.info.pages); })
      .def_property_readonly("pages_known", [](const LoadedPicture& p) { return p.picture.info.pages > 0; })
      .def_property_readonly("complete", [](const LoadedPicture& p) { return p.picture.complete; })
      .def_property_readonly("problem", [](const LoadedPicture& p) { return p.picture.problem; })
      .def_property_readonly("compression", [](const LoadedPicture& p) { return p.picture.info.compression; })
      .def_property_readonly("colour", [](const LoadedPicture& p) { return p.colour; })
      .def_property_readonly("mode",
                             [](const LoadedPicture& p) {
                               // These are Pillow's mode names for RGB, palette and one-bit
                               // pictures, matching what to_numpy() returns for the same shape.
                               switch (shape_of(p)) {
                                 case Shape::Rgb: return "RGB";
                                 case Shape::Palette: return "P";
                                 case Shape::Bits: break;
                               }
                               return "1";
                             })
      .def_property_readonly("palette",
                             [](const LoadedPicture& p) {
                               // Palette entries come out as (r, g, b) tuples in table order.
                               std::vector<std::tuple<int, int, int>> colours;
                               for (const auto& c : p.picture.info.colours) colours.emplace_back(c.r, c.g, c.b);
                               return colours;
                             })
      .def("to_numpy", &to_numpy)
      .def("encode", &encode, py::arg("to"), py::arg("crop") = false, py::arg("compression") = "none",
           py::arg("layout") = py::none(), py::arg("file_name") = "");

  // The Python keyword format fills ReadOptions::from; page counts from 1.
  m.def("read", &read, py::arg("source"), py::arg("name") = "", py::arg("page") = 1, py::arg("format") = "",
        py::arg("colour") = false, py::arg("planes") = 1, py::arg("dither") = "threshold", py::arg("layout") = py::none());
  m.def("run", &run, py::arg("args"));
  m.def("formats", &format_list);
  m.def("input_format_names", &convert::input_format_names);
  m.def("output_format_names", [] {
    std::vector<std::string> names;
    for (const auto& f : convert::output_formats()) names.push_back(f.name);
    return names;
  });
  m.def("output_extension", [](const std::string& name) -> py::object {
    const auto f = convert::output_format(name);
    return f ? py::object(py::str(f->extension)) : py::none();
  });
  m.def("output_in_folder", &convert::output_in_folder, py::arg("input"), py::arg("folder"), py::arg("extension"));
  m.def("page_output", &convert::page_output, py::arg("output"), py::arg("page"));
  m.def("recognise", &recognise, py::arg("head"));
  m.def("choose", &choose, py::arg("head"), py::arg("file_name") = "");
  m.def("format_of_extension", &format_of_extension, py::arg("file_name"));
  // Lets Python read just as much of a file's head as recognise() examines.
  m.attr("signature_bytes") = formats::kSignatureBytes;
}

}  // namespace veldra::python
