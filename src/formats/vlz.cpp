#include "formats/vlz.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/lzw.h"

namespace veldra::formats {

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMaxCodes = 4096;
constexpr std::uint8_t kPictureBlock = 0x12;
constexpr std::size_t kPictureBlockHeader = 11;
constexpr std::size_t kMaxNameBlock = 63;
constexpr std::uint16_t kWrittenVersion = 0x0100;
constexpr std::int16_t kNewestVersion = 0x0201;

// ---------------------------------------------------------------- reading

// Code bytes straight from the file, 16 KB at a time.
class StreamInput final : public LzwInput {
 public:
  explicit StreamInput(ReadContext& context) : m_context(context) {}
  std::size_t fill(std::uint8_t* out, std::size_t max) override {
    std::size_t got = m_context.source.read(out, max);
    if (got) m_context.step();
    return got;
  }

 private:
  ReadContext& m_context;
};

class VlzReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    std::optional<VdxHeader> vdx = parse_vdx_header(header);
    if (!vdx) return ReadResult::refused("not a VDX file, or a newer version");
    if (vdx->type == kVdxFontType) return ReadResult::refused("a VLZ font file, not a picture");
    if (vdx->type != kVdxPictureType) return ReadResult::refused("not a VLZ picture");
    // The name block is not used; it only has to be there in full.
    if (!context.source.skip(vdx->length)) return ReadResult::refused("the name block is short");
    std::array<std::uint8_t, kPictureBlockHeader> block{};
    if (!context.source.read_exact(block.data(), block.size()))
      return ReadResult::refused("the picture block header is short");
    if (block[0] != kPictureBlock) return ReadResult::refused("no picture block");
    // The block length and the reserved word are not needed for reading.
    m_size = PictureSize{le16(&block[7]), 0, le16(&block[9])};
    info.size = m_size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (m_size.total_bytes() == 0) return ReadResult::complete();
    StreamInput input(context);
    LzwDecoder decoder(8, 65536);
    LineSink& sink = context.sink;
    for (;;) {
      LzwDecoder::Status status = decoder.run(input);
      if (std::size_t n = decoder.available()) {
        bool full = sink.place(decoder.data(), n);
        decoder.consume(n);
        if (full) return ReadResult::complete();
      }
      if (status == LzwDecoder::Status::BadCode) return ReadResult::ended_early("a code beyond the table");
      if (status != LzwDecoder::Status::Ready) break;
    }
    return body_result(sink, m_size, "the compressed rows end early");
  }

 private:
  PictureSize m_size;
};

// ---------------------------------------------------------------- writing

// The coder's dictionary: two arrays for the strings that go on with a
// clear or a set byte, and an open-addressed hash of (prefix, byte) -> code
// for the rest; it assigns exactly the codes the format's sibling-chain
// trie does.
// A slot holds (prefix << 20) | (byte << 12) | code; codes are at least
// 258, so 0 is an empty slot.
constexpr std::size_t kSlots = 16384;  // under a quarter full at 3838 entries
constexpr unsigned kSlotBits = 14;

// Fibonacci hashing of the (prefix, byte) key: neighbouring keys land far
// apart, so probe runs stay short.
inline std::size_t slot_of(unsigned prefix, unsigned byte) {
  return (((prefix << 8) | byte) * 0x9E3779B1u) >> (32 - kSlotBits);
}

class VlzWriter final : public Writer {
 public:
  bool write_header(ByteSink& out, const PictureSize& size, const WriteContext& context) override {
    if (size.width_bytes > 0xFFFF || size.height > 0xFFFF) return false;
    std::string name = context.file_name.substr(0, std::min(context.file_name.size(), kMaxNameBlock));
    std::vector<std::uint8_t> bytes(kVdxHeaderLength + name.size() + kPictureBlockHeader, 0);
    std::memcpy(bytes.data(), "VDX", 3);
    put_le16(&bytes[3], kWrittenVersion);
    bytes[5] = kVdxPictureType;
    put_le16(&bytes[6], static_cast<std::uint16_t>(name.size()));
    std::memcpy(&bytes[kVdxHeaderLength], name.data(), name.size());
    std::uint8_t* block = &bytes[kVdxHeaderLength + name.size()];
    block[0] = kPictureBlock;  // length 0 until the body is written
    put_le16(&block[7], static_cast<std::uint16_t>(size.width_bytes));
    put_le16(&block[9], static_cast<std::uint16_t>(size.height));
    m_length_field = out.position() + kVdxHeaderLength + name.size() + 1;
    return out.write(bytes.data(), bytes.size());
  }

  bool write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    std::vector<std::uint32_t> dictionary(kSlots, 0);
    std::uint32_t* const slots = dictionary.data();
    // The strings that continue with a clear (0x00) or set (0xFF) byte, by
    // prefix code: 0 when there is none (no string has code 0).
    std::vector<std::uint16_t> children(2 * kMaxCodes, 0);
    std::uint16_t* const clear_child = children.data();
    std::uint16_t* const set_child = clear_child + kMaxCodes;
    // The strings made of one byte repeated (clear or set): the code of
    // each length up to the longest in the table, and each code's length
    // (0 for the other codes). The table holds every shorter run of a run it
    // holds, so inside a run the walk jumps straight to the longest string
    // the run and the table allow.
    struct Runs {
      std::vector<std::uint16_t> code_of_length = std::vector<std::uint16_t>(kMaxCodes + 1, 0);
      std::vector<std::uint16_t> length_of_code = std::vector<std::uint16_t>(kMaxCodes, 0);
      unsigned longest = 1;
      void reset(unsigned byte) {
        std::fill(length_of_code.begin(), length_of_code.end(), std::uint16_t{0});
        code_of_length[1] = static_cast<std::uint16_t>(byte);
        length_of_code[byte] = 1;
        longest = 1;
      }
    };
    Runs clear_runs, set_runs;
    clear_runs.reset(0x00);
    set_runs.reset(0xFF);
    std::vector<std::uint8_t> buffer(kFlushAt + 16, 0);
    std::uint8_t* const buf = buffer.data();
    std::size_t used = 0;
    std::uint64_t written = 0;
    bool ok = true;

    // The coder's state lives in locals so that the byte stores into the
    // buffer do not make the compiler reload it.
    unsigned width = 9, threshold = 512, next = kFirstFree;
    std::uint64_t acc = 0;
    unsigned nacc = 0;
    auto flush = [&] {
      if (used == 0) return;
      if (!out.write(buf, used)) ok = false;
      written += used;
      used = 0;
      if (context.progress) context.progress();
    };
    auto put = [&](unsigned code) {
      acc |= std::uint64_t{code} << nacc;
      nacc += width;
      if (nacc >= 32) {
        for (int i = 0; i < 4; ++i) buf[used + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(acc >> (8 * i));
        used += 4;
        acc >>= 32;
        nacc -= 32;
        if (used >= kFlushAt) flush();
      }
    };
    auto reset = [&] {
      width = 9;
      threshold = 512;
      next = kFirstFree;
      std::memset(slots, 0, sizeof(std::uint32_t) * kSlots);
      std::memset(clear_child, 0, sizeof(std::uint16_t) * 2 * kMaxCodes);
      clear_runs.reset(0x00);
      set_runs.reset(0xFF);
    };

    PictureSize size = rows.size();
    std::vector<std::uint8_t> row(size.width_bytes);
    put(kClear);
    bool have_prefix = false;
    unsigned p = 0;
    while (rows.next_row(row.data())) {
      const std::uint8_t* bytes = row.data();
      const std::size_t n = row.size();
      std::size_t i = 0;
      if (!have_prefix && n > 0) {
        p = bytes[0];
        have_prefix = true;
        i = 1;
      }
      for (; i < n; ++i) {
        const unsigned c = bytes[i];
        std::uint16_t* const direct = c == 0x00 ? clear_child : c == 0xFF ? set_child : nullptr;
        std::size_t slot = 0;
        Runs* const runs = c == 0x00 ? &clear_runs : c == 0xFF ? &set_runs : nullptr;
        if (direct) {
          // Runs of clear or set bytes, most of any bitmap: from a string
          // of the run's byte alone, one jump over as much of the run as
          // the table has; otherwise one array read a byte.
          if (const unsigned length = runs->length_of_code[p]; length && length < runs->longest) {
            const std::size_t most = std::min<std::size_t>(runs->longest - length, n - i);
            std::size_t m = 1;
            while (m < most && bytes[i + m] == c) ++m;
            p = runs->code_of_length[length + m];
            i += m - 1;
            continue;
          }
          if (const unsigned child = direct[p]) {
            p = child;
            continue;
          }
        } else {
          const std::uint32_t key = (p << 8) | c;
          slot = slot_of(p, c);
          std::uint32_t e = slots[slot];
          while (e != 0 && (e >> 12) != key) {
            slot = (slot + 1) & (kSlots - 1);
            e = slots[slot];
          }
          if (e != 0) {
            p = e & 0xFFF;
            continue;
          }
        }
        // Not in the table: the prefix goes out and (room permitting) the
        // string prefix + c becomes the next code.
        const unsigned assigned = next;
        if (next < kMaxCodes) {
          if (direct) {
            direct[p] = static_cast<std::uint16_t>(next);
            // A run one longer than the longest so far.
            if (runs->length_of_code[p] == runs->longest) {
              ++runs->longest;
              runs->code_of_length[runs->longest] = static_cast<std::uint16_t>(next);
              runs->length_of_code[next] = static_cast<std::uint16_t>(runs->longest);
            }
          } else
            slots[slot] = (((p << 8) | c) << 12) | next;
          ++next;
        }
        put(p);
        if (assigned >= threshold) {
          if (width < 12) {
            ++width;
            threshold <<= 1;
          } else {
            put(kClear);
            reset();
          }
        }
        p = c;
      }
    }
    if (have_prefix) put(p);
    put(kEnd);
    while (nacc > 0) {
      buf[used++] = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      nacc = nacc > 8 ? nacc - 8 : 0;
    }
    flush();
    if (!ok) return false;

    // The block length: the six bytes after the length field and the stream.
    std::uint64_t end = out.position();
    std::uint8_t field[6] = {};
    put_le32(field, static_cast<std::uint32_t>(6 + written));
    if (!out.seek(m_length_field) || !out.write(field, sizeof field)) return false;
    return out.seek(end);
  }

 private:
  static constexpr std::size_t kFlushAt = 16384;

  std::uint64_t m_length_field = 0;
};

}  // namespace

std::optional<VdxHeader> parse_vdx_header(std::span<const std::uint8_t> header) {
  if (header.size() < kVdxHeaderLength) return std::nullopt;
  if (std::memcmp(header.data(), "VDX", 3) != 0) return std::nullopt;
  VdxHeader vdx;
  vdx.version = static_cast<std::int16_t>(le16(&header[3]));
  if (vdx.version > kNewestVersion) return std::nullopt;
  vdx.type = header[5];
  vdx.length = le16(&header[6]);
  return vdx;
}

std::unique_ptr<Reader> make_vlz_reader() { return std::make_unique<VlzReader>(); }
std::unique_ptr<Writer> make_vlz_writer() { return std::make_unique<VlzWriter>(); }

}  // namespace veldra::formats
