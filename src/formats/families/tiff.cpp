#include "formats/families/tiff.h"

#include <algorithm>
#include <cstring>

#include "core/byte_spans.h"
#include "formats/codecs/byte_copy.h"
#include "formats/codecs/modified_huffman.h"
#include "formats/codecs/packbits.h"
#include "formats/codecs/row_batch.h"

namespace veldra::formats {

namespace {

// Tags the reader uses.
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kFillOrder = 266;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kGroup3Options = 292;

constexpr std::uint16_t kTypeByte = 1;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

// Pictures are at most this many pels wide (a page line of 8 KB).
constexpr std::uint32_t kMaxWidth = 65535;

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint8_t field[4] = {};
};

class Order {
 public:
  explicit Order(bool big) : m_big(big) {}
  std::uint16_t u16(const std::uint8_t* p) const { return m_big ? be16(p) : le16(p); }
  std::uint32_t u32(const std::uint8_t* p) const { return m_big ? be32(p) : le32(p); }

  // The value of an entry, by its type; 0 for types that carry no number.
  std::uint32_t value(const Entry& e) const {
    switch (e.type) {
      case kTypeByte: return e.field[0];
      case kTypeShort: return u16(e.field);
      case kTypeLong: return u32(e.field);
      default: return 0;
    }
  }

  // The first `wanted` numbers of a SHORT or LONG array: in the entry itself
  // when they fit in four bytes, else at the offset it holds. The vector
  // grows only with what the file delivers.
  bool array(ByteSource& source, const Entry& e, std::uint64_t wanted, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (e.type != kTypeShort && e.type != kTypeLong) return false;
    const std::size_t item = e.type == kTypeShort ? 2 : 4;
    const std::uint64_t n = std::min<std::uint64_t>(e.count, wanted);
    auto number = [&](const std::uint8_t* p) { return item == 2 ? std::uint32_t{u16(p)} : u32(p); };
    if (std::uint64_t{e.count} * item <= 4) {
      for (std::uint64_t i = 0; i < n; ++i) out.push_back(number(e.field + i * item));
      return true;
    }
    if (!source.seek(u32(e.field))) return false;
    std::uint8_t chunk[4096];
    std::uint64_t left = n;
    while (left > 0) {
      const std::size_t items = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof chunk / item));
      if (!source.read_exact(chunk, items * item)) return false;
      for (std::size_t i = 0; i < items; ++i) out.push_back(number(chunk + i * item));
      left -= items;
    }
    return true;
  }

 private:
  bool m_big;
};

// PackBits into one row of n bytes; bytes of a run past the row are
// dropped; Sense::Inverted complements every byte. Packets are taken
// straight from the input's window; one the window cuts short is read again
// once the window has been refilled.
bool unpack_bits(fax::BitInput& in, std::uint8_t* row, std::size_t n, packbits::Sense sense) {
  std::size_t done = 0;
  // Enough for the row's packets at PackBits' worst and a little more.
  in.need((n + n / 64 + 2 * packbits::kLongestPacket) * 8);
  for (;;) {
    const std::size_t have = in.available() > 0 ? static_cast<std::size_t>(in.available() / 8) : 0;
    const packbits::Unpacked r = packbits::unpack({in.data() + (in.bit() >> 3), have}, {row + done, n - done},
                                                  packbits::Dialect::Standard, sense);
    in.set_bit(in.bit() + r.used * 8);
    done += r.written;
    if (r.stop != packbits::Stop::Cut) {
      // A literal the row cuts short may run on past the window.
      if (r.owed) in.skip_bytes(r.owed);
      return true;
    }
    if (!in.need(r.need * 8)) return false;
  }
}

// Sets pels [from, to) of a row.
void set_pels(std::uint8_t* row, std::uint32_t from, std::uint32_t to) {
  for (std::uint32_t x = from; x < to; ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
}

}  // namespace

ReadResult TiffReader::check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) {
  m_size = {};
  m_coding = Coding::Plain;
  m_rows_per_strip = 0;
  m_invert = false;
  m_white_runs_lit = true;
  m_reverse_bits = false;
  m_strip_offsets.clear();

  if (header.size() < 8) return ReadResult::refused("not a TIFF file");
  bool big;
  if (header[0] == 'I' && header[1] == 'I') {
    big = false;
  } else if (header[0] == 'M' && header[1] == 'M') {
    big = true;
  } else {
    return ReadResult::refused("not a TIFF file");
  }
  const Order order(big);
  // BigTIFF (version 43) is TIFF with 64-bit offsets, which only libtiff
  // reads here.
  if (order.u16(header.data() + 2) == 43) return ReadResult::refused("a BigTIFF file (64-bit offsets)");
  if (order.u16(header.data() + 2) != 42) return ReadResult::refused("not a TIFF file");
  ByteSource& source = context.source;
  if (!source.seek(order.u32(header.data() + 4))) return ReadResult::refused("the TIFF directory is missing");
  std::uint8_t two[2];
  if (!source.read_exact(two, 2)) return ReadResult::refused("the TIFF directory is missing");
  const std::uint16_t entries = order.u16(two);

  std::uint32_t width = 0, height = 0, compression = 0, photometric = 0, fill_order = 1, group3 = 0;
  Entry offsets, counts;
  bool have_offsets = false, have_counts = false;
  // Every entry is read; tags the reader does not use are passed over.
  for (std::uint16_t i = 0; i < entries; ++i) {
    std::uint8_t raw[12];
    if (!source.read_exact(raw, 12)) break;
    Entry e;
    e.tag = order.u16(raw);
    e.type = order.u16(raw + 2);
    e.count = order.u32(raw + 4);
    std::memcpy(e.field, raw + 8, 4);
    switch (e.tag) {
      case kImageWidth: width = order.value(e); break;
      case kImageLength: height = order.value(e); break;
      case kCompression: compression = order.value(e); break;
      case kPhotometric: photometric = order.value(e); break;
      case kFillOrder: fill_order = order.value(e); break;
      case kRowsPerStrip: m_rows_per_strip = order.value(e); break;
      case kGroup3Options: group3 = order.value(e); break;
      case kStripOffsets: offsets = e; have_offsets = true; break;
      case kStripByteCounts: counts = e; have_counts = true; break;
      default: break;
    }
  }

  switch (compression) {
    case 0: return ReadResult::refused("the TIFF file names no compression");
    case 1:
    case 32771: m_coding = Coding::Plain; break;
    case 32773: m_coding = Coding::PackBits; break;
    case 3:
      if (group3 & 1) return ReadResult::refused("two-dimensional Group 3 coding");
      m_coding = Coding::Group3;
      break;
    case 4: return ReadResult::refused("Group 4 coding");
    // Codings that are certainly not run lengths.
    case 5: return ReadResult::refused("LZW coding");
    case 6:
    case 7: return ReadResult::refused("JPEG coding");
    case 8:
    case 32946: return ReadResult::refused("Deflate coding");
    default: m_coding = Coding::Huffman; break;
  }
  if (width > kMaxWidth) return ReadResult::refused("the picture is too wide");
  if (!have_offsets || offsets.count == 0) return ReadResult::refused("the TIFF file has no strips");

  m_size.width_pels = width;
  m_size.width_bytes = (width + 7) / 8;
  m_size.height = height;
  if (m_rows_per_strip >= height) m_rows_per_strip = 0;
  const std::uint64_t strips = m_rows_per_strip ? (std::uint64_t{height} + m_rows_per_strip - 1) / m_rows_per_strip : 1;
  if (!order.array(source, offsets, strips, m_strip_offsets) || m_strip_offsets.empty()) {
    return ReadResult::refused("the strip offsets cannot be read");
  }
  // The byte counts are read as the file stores them so that a table the
  // reader can take is never the reason to refuse a file; the strips are
  // not cut short by them (the rows say where a strip ends).
  if (have_counts) {
    std::vector<std::uint32_t> byte_counts;
    if (!order.array(source, counts, strips, byte_counts)) return ReadResult::refused("the strip byte counts cannot be read");
  }

  // White becomes a lit dot whatever the coding. The run codes give the
  // 0 bits of the picture as white runs, so in a black-is-zero picture
  // their "black" runs are the white pels.
  const bool black_is_zero = photometric == 1;
  const bool coded = m_coding == Coding::Huffman || m_coding == Coding::Group3;
  m_invert = !coded && !black_is_zero;
  m_white_runs_lit = !black_is_zero;
  m_reverse_bits = fill_order == 2;
  info.size = m_size;
  return ReadResult::complete();
}

ReadResult TiffReader::decode_body(ReadContext& context) {
  const std::uint32_t width_bytes = m_size.width_bytes;
  const std::uint32_t height = m_size.height;
  if (width_bytes == 0 || height == 0) return ReadResult::complete();

  if (m_coding == Coding::Plain && !m_reverse_bits) return read_plain_rows(context);

  fax::BitInput in;
  in.attach(context.source, m_reverse_bits, &context);
  RowBatch batch(context, width_bytes);
  const std::uint32_t pels = m_size.width_pels;
  const std::uint8_t pad_mask = static_cast<std::uint8_t>(0xFF00u >> (((pels - 1) & 7) + 1));
  const std::uint32_t strip_rows = m_rows_per_strip ? m_rows_per_strip : height;

  std::uint32_t y = 0;
  bool stop = false;
  for (std::size_t k = 0; k < m_strip_offsets.size() && y < height && !stop; ++k) {
    // The last strip the table lists carries every row left.
    const bool last = k + 1 == m_strip_offsets.size();
    const std::uint32_t rows = last ? height - y : std::min(strip_rows, height - y);
    if (!in.seek(m_strip_offsets[k])) break;
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::uint8_t* row = batch.row();
      bool ok = true;
      switch (m_coding) {
        case Coding::Plain: ok = in.read(row, width_bytes) == width_bytes; break;
        case Coding::PackBits: ok = unpack_bits(in, row, width_bytes, m_invert ? packbits::Sense::Inverted : packbits::Sense::AsStored); break;
        case Coding::Huffman: {
          ok = fax::decode_aligned_line(in, row, pels, m_white_runs_lit).status == fax::LineStatus::Done;
          in.align();
          break;
        }
        case Coding::Group3: {
          ok = fax::skip_end_of_line(in) == fax::Framing::Line;
          if (!ok) break;
          fax::LineResult line = fax::decode_aligned_line(in, row, pels, m_white_runs_lit);
          // A line cut short by an end-of-line code ends with a white run.
          if (line.status == fax::LineStatus::EndOfLine) {
            if (m_white_runs_lit) set_pels(row, line.pels, pels);
          } else {
            ok = line.status == fax::LineStatus::Done;
          }
          break;
        }
      }
      if (!ok) {
        stop = true;
        break;
      }
      if (m_invert && m_coding == Coding::Plain) core::invert_bytes(row, row, width_bytes);
      // Bits past the picture's width are no dots of it.
      row[width_bytes - 1] &= pad_mask;
      ++y;
      if (batch.commit()) {
        stop = true;
        break;
      }
    }
  }
  batch.flush();
  return body_result(context.sink, m_size, "the strips end early");
}

ReadResult TiffReader::read_plain_rows(ReadContext& context) {
  const std::uint32_t width_bytes = m_size.width_bytes;
  const std::uint32_t height = m_size.height;
  const std::uint8_t pad_mask = static_cast<std::uint8_t>(0xFF00u >> (((m_size.width_pels - 1) & 7) + 1));
  const std::uint32_t strip_rows = m_rows_per_strip ? m_rows_per_strip : height;
  const packbits::Sense sense = m_invert ? packbits::Sense::Inverted : packbits::Sense::AsStored;
  ByteSource& source = context.source;
  // A file held in memory is copied from where it lies; any other source
  // reads into the rows, which are then inverted where they must be.
  const std::span<const std::uint8_t> memory = source.in_memory();
  const bool in_memory = !memory.empty();
  RowBatch batch(context, width_bytes);

  // The busy indicator steps as the other codings step it: whenever the
  // next 16 KB of the file are taken, counted from where a strip starts
  // outside the stretch already taken.
  constexpr std::uint64_t kStepBytes = fax::BitInput::kWindow;
  std::uint64_t taken_from = 0, taken_to = 0;
  const std::uint64_t file_size = in_memory ? memory.size() : source.size().value_or(~std::uint64_t{0});

  std::uint32_t y = 0;
  bool stop = false;
  for (std::size_t k = 0; k < m_strip_offsets.size() && y < height && !stop; ++k) {
    const bool last = k + 1 == m_strip_offsets.size();
    std::uint32_t rows = last ? height - y : std::min(strip_rows, height - y);
    std::uint64_t at = m_strip_offsets[k];
    if (in_memory ? at > memory.size() : !source.seek(at)) break;
    if (at < taken_from || at >= taken_to) taken_from = taken_to = at;
    // As many rows at a time as the batch has room for: one copy each.
    while (rows > 0) {
      std::uint32_t n = std::min(rows, batch.room_rows());
      std::uint8_t* const first = batch.row();
      // How far into the file the rows reach (a row cut short by the end
      // of the file reaches to its end).
      std::uint64_t reach = at + std::uint64_t{n} * width_bytes;
      if (in_memory) {
        const std::uint64_t whole = (memory.size() - at) / width_bytes;
        if (whole < n) {
          n = static_cast<std::uint32_t>(whole);
          reach = memory.size();
          stop = true;
        }
      }
      while (reach > taken_to && taken_to < file_size) {
        taken_from = taken_to;
        taken_to = std::min(taken_to + kStepBytes, file_size);
        context.step();
      }
      if (in_memory) {
        copy_bytes(first, memory.data() + at, std::size_t{n} * width_bytes, sense);
      } else {
        const std::size_t want = std::size_t{n} * width_bytes;
        const std::size_t got = source.read(first, want);
        if (got < want) {
          n = static_cast<std::uint32_t>(got / width_bytes);
          stop = true;
        }
        if (m_invert) core::invert_bytes(first, first, std::size_t{n} * width_bytes);
      }
      at += std::size_t{n} * width_bytes;
      // Bits past the picture's width are no dots of it.
      if (pad_mask != 0xFF) {
        for (std::uint32_t r = 1; r <= n; ++r) first[std::size_t{r} * width_bytes - 1] &= pad_mask;
      }
      y += n;
      rows -= n;
      if (n > 0 && batch.commit_rows(n)) stop = true;
      if (stop) break;
    }
  }
  batch.flush();
  return body_result(context.sink, m_size, "the strips end early");
}

std::unique_ptr<Reader> make_tiff_reader() { return std::make_unique<TiffReader>(); }

Certainty sniff_tiff(std::span<const std::uint8_t> h) {
  using namespace std::string_view_literals;
  return begins_with(h, "II*\0"sv) || begins_with(h, "MM\0*"sv) ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
