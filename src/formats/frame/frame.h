#pragma once
// The frame every picture format plugs into. A reader sees the file through a
// ByteSource, checks its header into a HeaderInfo and hands the decoded
// picture lines to a LineSink; a writer takes rows from a RowSource and
// writes bytes to a ByteSink. Nothing here knows about menus, notices or the
// screen: the interactive program, the batch converter and the fuzzers all
// drive the same readers and writers.
//
// Bad input is not an exception: readers return a ReadResult. Exceptions that
// pass through a reader (a resume point thrown by a disk-error answer) must
// leave nothing behind, so readers keep their state in members and RAII
// buffers only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing_surface.h"
#include "core/page_geometry.h"

namespace veldra::formats {

// ---------------------------------------------------------------- results

enum class ReadStatus {
  Complete,        // every line of the picture was delivered (or the sink was full)
  EndedEarly,      // the body ran out or broke off; what was delivered stays
  HeaderRefused,   // the header is not one this reader takes; nothing was delivered
};

struct ReadResult {
  ReadStatus status = ReadStatus::Complete;
  std::string detail;  // why, in a few words, for the converter and the logs

  static ReadResult complete() { return {}; }
  static ReadResult ended_early(std::string why) { return {ReadStatus::EndedEarly, std::move(why)}; }
  static ReadResult refused(std::string why) { return {ReadStatus::HeaderRefused, std::move(why)}; }
  bool refused_header() const { return status == ReadStatus::HeaderRefused; }
  bool is_complete() const { return status == ReadStatus::Complete; }
};

// ---------------------------------------------------------------- signatures

// What a format's signature test makes of the first bytes of a file.
enum class Certainty {
  None,  // not this format
  Weak,  // a few bytes that fit, worth trying when nothing else names the format
  Sure,  // a signature that other files do not carry by chance
};

// A format's signature test: the first bytes of a file (up to
// kSignatureBytes, fewer when the file is shorter) in, a certainty out. Each
// format keeps its test beside its reader.
using SignatureTest = Certainty (*)(std::span<const std::uint8_t> head);

// True when the bytes start with `prefix` (which may hold zero bytes).
inline bool begins_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char p, std::uint8_t b) { return static_cast<std::uint8_t>(p) == b; });
}

// ---------------------------------------------------------------- bytes in

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; fewer arrive only at the end of the data.
  virtual std::size_t read(std::uint8_t* out, std::size_t n) = 0;
  // Moves to an offset counted from the start. False when the offset lies
  // past the end or the source cannot move there; the position is then
  // unchanged.
  virtual bool seek(std::uint64_t offset) = 0;
  virtual std::uint64_t position() const = 0;
  // The whole length, when the source knows it.
  virtual std::optional<std::uint64_t> size() const = 0;
  // All of the data when the source holds it in memory, else nothing: a
  // reader of plain rows then copies them straight from it, once.
  virtual std::span<const std::uint8_t> in_memory() const { return {}; }

  bool read_exact(std::uint8_t* out, std::size_t n) { return read(out, n) == n; }
  // Passes over n bytes; false when the data ends first.
  bool skip(std::uint64_t n);
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  std::size_t read(std::uint8_t* out, std::size_t n) override;
  bool seek(std::uint64_t offset) override;
  std::uint64_t position() const override { return m_position; }
  std::optional<std::uint64_t> size() const override { return m_bytes.size(); }
  std::span<const std::uint8_t> in_memory() const override { return m_bytes; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
};

// Buffered byte-at-a-time access for decoders, 16 KB at a time from the
// source. get() returns -1 once the data is used up.
class InputStream {
 public:
  static constexpr std::size_t kChunk = 16384;
  explicit InputStream(ByteSource& source) : m_source(source), m_buffer(kChunk) {}

  int get() {
    if (m_next == m_end && !refill()) return -1;
    return m_buffer[m_next++];
  }
  // Copies up to n bytes; returns how many there were.
  std::size_t read(std::uint8_t* out, std::size_t n);
  bool skip(std::uint64_t n);
  bool at_end() {
    return m_next == m_end && !refill();
  }
  // Offset in the source of the next byte get() returns.
  std::uint64_t position() const { return m_source.position() - (m_end - m_next); }
  // Moves the source and forgets what was buffered.
  bool seek(std::uint64_t offset);
  ByteSource& source() { return m_source; }

 private:
  bool refill();

  ByteSource& m_source;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_next = 0;
  std::size_t m_end = 0;
};

// ---------------------------------------------------------------- the picture

struct PictureSize {
  std::uint32_t width_bytes = 0;  // bytes of one picture line (a page line)
  std::uint32_t width_pels = 0;   // 0 when the header does not say: 8 x width_bytes
  std::uint32_t height = 0;       // picture lines (page lines; planes count as lines)

  std::uint32_t pels() const { return width_pels ? width_pels : width_bytes * 8; }
  std::uint64_t total_bytes() const { return std::uint64_t{width_bytes} * height; }
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// What a header check found, besides the size.
struct HeaderInfo {
  PictureSize size;
  // The number of consecutive page lines that show as one screen line, for
  // colour readers that keep their planes; unset leaves the screen as it is.
  std::optional<int> planes;
  // EGA palette register values to load, entry 0 first (at most 16); the
  // entries not given keep what they had.
  std::vector<std::uint8_t> ega_palette;
  // The picture's own colours, index order, when it has a colour table.
  std::vector<Rgb> colours;
  // Bits of colour index per pel that the picture lines carry (1 for plain
  // monochrome pictures; b page lines per picture row for colour readers
  // that keep planes as lines).
  int bits_per_pel = 1;
  // How the picture data is stored, in a few words ("none", "PackBits",
  // "Group 4 fax", "LZW"), for the converter's --identify; empty when the
  // reader does not say.
  std::string compression;
  // Pages (or frames) the file holds; 0 when the reader does not know.
  std::uint32_t pages = 0;
};

// EGA palette register value of a colour: the top two bits of each component
// mapped 0, 2, 1, 3 onto the primary and secondary bits (red 2 and 5, green 1
// and 4, blue 0 and 3).
std::uint8_t ega_palette_value(Rgb colour);

// ---------------------------------------------------------------- lines out

// Lent memory for a reader that makes whole lines in a buffer of its own:
// a sink that keeps the picture in one piece of memory can give the reader
// the place where the next bytes of the stream go, so that they are written
// once instead of made and then copied. Only sinks that keep the bytes as
// they come offer it (see LineSink::line_room()).
class LineRoom {
 public:
  // Room for up to n of the next bytes of the stream where the sink keeps
  // them; empty away from a line boundary or once the picture is complete.
  // What is written there is not the picture's until take_room() says how
  // much of it is; until then the sink is as before.
  virtual std::span<std::uint8_t> room(std::size_t n) = 0;
  // The first n bytes of the room last given (nothing placed since) are
  // the next bytes of the stream; returns what place() would.
  virtual bool take_room(std::size_t n) = 0;

 protected:
  ~LineRoom() = default;
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Called once, after the header check and before any bytes.
  virtual void begin(const PictureSize& size) = 0;
  // The next n bytes of the picture as one continuous stream of lines of
  // size.width_bytes each, split anywhere. Returns true once the last line
  // the sink takes has been filled; later calls change nothing and return
  // true again.
  virtual bool place(const std::uint8_t* bytes, std::size_t n) = 0;
  // One whole picture line (width_bytes) at picture line `line`, for readers
  // whose lines do not arrive in order. Lines the sink does not take are
  // dropped.
  virtual void place_line(std::uint32_t line, const std::uint8_t* bytes) = 0;
  // Bytes of the picture handed to the sink so far, whether it keeps them
  // or not (a page window may drop some): what place() was given and each
  // line of the picture given to place_line() as width_bytes, never more
  // than the picture's size.total_bytes(). A reader's body is complete once
  // this reaches the picture's size.
  virtual std::uint64_t placed() const = 0;
  virtual bool done() const = 0;
  // The sink's lent memory (see LineRoom), or null when it takes bytes only
  // through place(): it moves or combines them, or keeps nothing.
  virtual LineRoom* line_room() { return nullptr; }
};

// Collects decoder output and hands it to the sink in large pieces, so that a
// decoder can write a byte or a run at a time.
class StreamOut {
 public:
  static constexpr std::size_t kBatch = 8192;
  explicit StreamOut(LineSink& sink) : m_sink(sink) { m_buffer.reserve(kBatch + 64); }
  ~StreamOut() = default;

  void put(std::uint8_t byte) {
    m_buffer.push_back(byte);
    if (m_buffer.size() >= kBatch) flush();
  }
  void fill(std::uint8_t byte, std::size_t n);
  void write(const std::uint8_t* bytes, std::size_t n);
  // Hands what is collected to the sink; true once the sink is full.
  bool flush();
  bool done() const { return m_done; }
  // Bytes produced so far, flushed or not.
  std::uint64_t produced() const { return m_flushed + m_buffer.size(); }

 private:
  LineSink& m_sink;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_flushed = 0;
  bool m_done = false;
};

// ---------------------------------------------------------------- rows in (writers)

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual PictureSize size() const = 0;
  // Copies the next row (size().width_bytes bytes) into out; false after the last.
  virtual bool next_row(std::uint8_t* out) = 0;
  // A source whose rows lie in memory as they are can lend them instead:
  // the next row where it lies (taken, as by next_row), or nullptr after
  // the last. A source that makes its rows lends none (nullptr at once), so
  // a writer asks rows_in_place() first and copies with next_row otherwise.
  virtual bool rows_in_place() const { return false; }
  virtual const std::uint8_t* next_row_in_place() { return nullptr; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when fewer than n bytes could be written (a full disk).
  virtual bool write(const std::uint8_t* bytes, std::size_t n) = 0;
  virtual bool seek(std::uint64_t offset) = 0;
  virtual std::uint64_t position() const = 0;
};

class MemorySink final : public ByteSink {
 public:
  bool write(const std::uint8_t* bytes, std::size_t n) override;
  bool seek(std::uint64_t offset) override;
  std::uint64_t position() const override { return m_position; }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_position = 0;
};

// ---------------------------------------------------------------- asking the user

class Questions {
 public:
  virtual ~Questions() = default;
  // The header is none this reader knows: true to try the file anyway.
  virtual bool load_despite_bad_header() = 0;
  // Which page of a multi-page file, as typed (the reader takes the digits it
  // needs); nothing for Esc.
  virtual std::optional<std::string> page_number() = 0;
};

// Answers for runs without a person: go on with bad headers or not, a fixed page.
class FixedAnswers final : public Questions {
 public:
  explicit FixedAnswers(bool load_bad_headers = true, std::string page = "1")
      : m_load(load_bad_headers), m_page(std::move(page)) {}
  bool load_despite_bad_header() override { return m_load; }
  std::optional<std::string> page_number() override { return m_page; }

 private:
  bool m_load;
  std::string m_page;
};

// ---------------------------------------------------------------- reading and writing

// Which size a picture is read at. The program's page takes some pictures
// at the size of what the file stores (a PCX line as wide as its bytes per
// line, a GIF frame without its screen, a LaserJet page as wide as its
// widest row, a DEGAS screen as 640 x 400 of packed indexes), and its FILE
// leaves keep that. The converter and --open want the picture as it was
// drawn: its stated width, the GIF's whole logical screen, the stated
// raster size, a DEGAS screen at its own resolution when its colours are
// asked for, and deep colour PCX (8 bits, or 3 x 8) as planes of index or
// colour bits for the caller to make one bit of.
enum class ReadSize {
  AsStored,  // the FILE leaves
  AsDrawn,   // the converter and --open
};

// Settings a reader may depend on, taken from the configuration and the leaf.
struct ReadSettings {
  int planes = 1;                       // the PLANES setting: 1 or 4
  std::uint32_t page_width_bytes = 128; // of the page the picture goes to
  std::uint32_t page_lines = 0;
  int variant = 0;                      // leaf parameter (screen layout, font slot, ...)
  // Where the picture goes on the page (the placement window). Readers that
  // draw map into it.
  core::Range window{};
  ReadSize size = ReadSize::AsStored;
};

struct ReadContext {
  ByteSource& source;
  LineSink& sink;
  Questions& questions;
  ReadSettings settings{};
  std::function<void()> progress{};  // steps the busy indicator; may be empty
  // For the readers that draw rather than decode; null where nothing can be drawn.
  core::DrawingSurface* drawing = nullptr;

  void step() const {
    if (progress) progress();
  }
};

class Reader {
 public:
  virtual ~Reader() = default;
  // `header` holds the first header-length bytes of the file (the driver has
  // read them all); the source is positioned just after them. Fills `info`.
  virtual ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                                  HeaderInfo& info) = 0;
  // Decodes the body into context.sink, after sink.begin(info.size).
  virtual ReadResult decode_body(ReadContext& context) = 0;
};

struct WriteContext {
  std::string file_name;             // the full DOS path the file is written under
  int variant = 0;                   // leaf parameter (screen layout, ...)
  std::function<void()> progress{};
};

enum class WriteStatus {
  Written,
  TooLarge,      // the picture is larger than the format holds
  CannotWrite,   // the format cannot hold this picture or this variant (an empty picture, an unknown layout)
  OutputFailed,  // the bytes could not all be written (a full disk)
};

// What a writer did, and why it stopped when it did not finish.
struct WriteResult {
  WriteStatus status = WriteStatus::Written;

  static WriteResult written() { return {}; }
  static WriteResult too_large() { return {WriteStatus::TooLarge}; }
  static WriteResult cannot_write() { return {WriteStatus::CannotWrite}; }
  static WriteResult output_failed() { return {WriteStatus::OutputFailed}; }
  // Written when the sink took every byte, else output_failed().
  static WriteResult wrote(bool all_taken) { return all_taken ? written() : output_failed(); }
  bool ok() const { return status == WriteStatus::Written; }
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext& context) = 0;
  virtual WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) = 0;
};

// ---------------------------------------------------------------- running a reader

// What only the program does between the steps of a read. Every hook may be
// empty.
struct ReadHooks {
  // After the header bytes were read, before the header check (the
  // program's breakpoint, clearing the page).
  std::function<void()> before_check{};
  // After the header was accepted, before the sink begins: false stops the
  // read there, with the check's result (INFO shows the size and reads no
  // body).
  std::function<bool(const HeaderInfo&)> after_check{};
};

// Reads the first `header_length` bytes from context.source and hands them
// to the reader's header check. A file shorter than its header is refused.
ReadResult read_and_check_header(Reader& reader, std::size_t header_length, ReadContext& context,
                                 HeaderInfo& info, const std::function<void()>& before_check = {});

// The whole read, the same for the program, the converter, GUESS and the
// fuzzers: the header bytes, the check, sink.begin(info.size), the body.
// Returns the refusal when the header was refused, else the body's result.
ReadResult run_reader(Reader& reader, std::size_t header_length, ReadContext& context, HeaderInfo& info,
                      const ReadHooks& hooks = {});

// ---------------------------------------------------------------- shared bodies

// The outcome of a body given what reached the sink: complete when the sink
// is full or took every byte of the picture.
ReadResult body_result(const LineSink& sink, const PictureSize& size, const char* why_short);

// Plain rows of width_bytes each, as stored; missing bytes end the picture early.
ReadResult read_raw_body(ReadContext& context, const PictureSize& size);
// Writes every row as it is.
WriteResult write_raw_body(ByteSink& out, RowSource& rows);

// Little- and big-endian fields of a header.
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
inline void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace veldra::formats
