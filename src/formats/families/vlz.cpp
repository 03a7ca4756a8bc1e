#include "formats/families/vlz.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "formats/codecs/lzw.h"
#include "formats/frame/progress_steps.h"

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

// The coder's dictionary: one lookup a byte, in one of two tables chosen by
// the prefix alone, and together they assign exactly the codes of the
// format's plain greedy coder:
//  - a prefix of one byte: a 256 x 256 array of codes (the pairs most
//    strings start with, and about all of them in noise);
//  - a longer prefix: an open-addressed hash of packed entries
//    (prefix << 20) | (byte << 12) | code; codes are at least 258, so 0 is
//    an empty slot.
// A run (a string of one clear (0x00) or set (0xFF) byte repeated) and its
// own byte find a mark in place of a code: the clear or end code, never a
// string. The walk then jumps with the code of every run length the table
// holds straight to the longest string the run and the table allow. Runs
// are most of any bitmap; the marks keep the test for them off every
// other byte (a branch on the byte itself, clear, set or other, is as good
// as random on a page of text).
// Every pair code remembers its pair. The array is never emptied: a code
// found in it counts only when it remembers the pair it was found under,
// so a clear only forgets the 4 K pairs remembered (in noise the table
// fills every 3839 codes). The hash forgets its entries one by one from a
// list of the slots taken.
constexpr unsigned kHashBits = 14;
constexpr std::size_t kHashSlots = std::size_t{1} << kHashBits;  // under a quarter full at 3838 entries
constexpr std::uint32_t kPairs = 256 * 256;
constexpr std::uint32_t kNowhere = 0xFFFFFFFFu;

// The slot of (prefix, byte): the prefix code spread over the slot bits,
// XOR a fixed random pattern for the byte. The walk waits for the prefix
// alone, and from it the slot is a shift and an XOR away (a multiply would
// take three times as long); the byte's pattern is looked up while the
// walk is still on the byte before.
constexpr std::array<std::uint16_t, 256> kByteScatter = [] {
  std::array<std::uint16_t, 256> t{};
  std::uint32_t x = 0x9E3779B9u;  // xorshift32
  for (auto& v : t) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::uint16_t>((x >> 7) & (kHashSlots - 1));
  }
  return t;
}();
static_assert(kHashBits >= 12);
// p below 4096, so no mask.
inline std::size_t slot_of(std::uint32_t p, std::uint32_t c) { return (p << (kHashBits - 12)) ^ kByteScatter[c]; }
inline std::size_t slot_of(std::uint32_t key) { return slot_of(key >> 8, key & 0xFF); }

inline void store_le64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// The strings made of one byte repeated: the code of each length up to the
// longest in the table, and each code's length (0 for the other codes).
// The table holds every shorter run of a run it holds.
struct Runs {
  std::vector<std::uint16_t> code_of_length = std::vector<std::uint16_t>(kMaxCodes + 1, 0);
  std::vector<std::uint16_t> length_of_code = std::vector<std::uint16_t>(kMaxCodes, 0);
  unsigned longest = 1;
  explicit Runs(unsigned byte) {
    code_of_length[1] = static_cast<std::uint16_t>(byte);
    length_of_code[byte] = 1;
  }
  void reset() {
    for (unsigned length = 2; length <= longest; ++length) length_of_code[code_of_length[length]] = 0;
    longest = 1;
  }
};

// Greedy LZW over the rows as one stream. The walk over the dictionary
// only lists the codes; they are packed, least significant bit first, a
// stretch of one width at a time, into a buffer the caller empties
// between rows.
class VlzCoder {
 public:
  // row_bytes: the longest row; flush_at: how full the caller lets the
  // buffer get before it empties it.
  VlzCoder(std::size_t row_bytes, std::size_t flush_at)
      : m_codes(row_bytes + 8, 0),
        // Twelve bits for each code of a row (a byte and a clear at most)
        // past flush_at, and the sixteen bytes the stores may reach beyond.
        m_buffer(flush_at + 3 * row_bytes + 32, 0) {
    // The pair array's run marks: the clear and end codes, never strings,
    // stand at 00 00 and FF FF (and a clear leaves them). The walk jumps
    // over the run from there, and the pair loop stops there.
    Tables& t = *m_tables;
    std::fill(std::begin(t.place), std::end(t.place), kNowhere);
    t.pairs[0x0000] = kClear;
    t.place[kClear] = 0x0000;
    t.pairs[0xFFFF] = kEnd;
    t.place[kEnd] = 0xFFFF;
    m_codes[0] = kClear;
    pack(m_codes.data(), 1);
  }

  // Codes the bytes of one row.
  void row(const std::uint8_t* bytes, std::size_t n);
  // The last string and the end code, then the last bits padded to a byte.
  void finish() {
    std::uint16_t* out = m_codes.data();
    if (m_have_prefix) *out++ = static_cast<std::uint16_t>(m_p);
    *out++ = kEnd;
    pack(m_codes.data(), static_cast<std::size_t>(out - m_codes.data()));
    if (m_nacc > 0) m_buffer[m_used++] = static_cast<std::uint8_t>(m_acc);
    m_acc = 0;
    m_nacc = 0;
  }

  const std::uint8_t* data() const { return m_buffer.data(); }
  std::size_t used() const { return m_used; }
  void emptied() { m_used = 0; }

 private:
  // Out of line: its registers would crowd the walk's in row().
  struct PairsEnd {
    const std::uint8_t* s;
    unsigned next;
    std::uint16_t* out;
    unsigned found;
  };
  [[gnu::noinline]] PairsEnd new_pairs(const std::uint8_t* s, const std::uint8_t* stop, unsigned next,
                                       std::uint16_t* out);
  // Codes all m_width bits wide into the buffer.
  void pack(const std::uint16_t* codes, std::size_t n) {
    switch (m_width) {
      case 9: pack_as<9>(codes, n); break;
      case 10: pack_as<10>(codes, n); break;
      case 11: pack_as<11>(codes, n); break;
      default: pack_as<12>(codes, n); break;
    }
  }
  // Eight codes make W whole bytes: they go out behind the up to 7 bits
  // waiting in two 64-bit stores, and the waiting bits come out of the top
  // of the second. The lone codes at the end go one at a time.
  template <unsigned W>
  void pack_as(const std::uint16_t* codes, std::size_t n) {
    static_assert(W > 8 && W <= 12);
    std::uint8_t* dst = m_buffer.data() + m_used;
    std::uint64_t acc = m_acc;
    const unsigned nacc = m_nacc;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      // The eight codes at bits 0, W, 2W, ... of a 128-bit number.
      std::uint64_t lo = 0, hi = 0;
#if defined(__SSE2__) && defined(__x86_64__)
      {
        // Neighbours in 32-bit lanes (c0 + c1 * 2^W), then lane pairs in
        // 64-bit halves of 4W bits each.
        const __m128i v = _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i)),
                                         _mm_set1_epi32(static_cast<int>((1u << W) << 16 | 1u)));
        const __m128i halves =
            _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x((std::int64_t{1} << (2 * W)) - 1)),
                         _mm_srli_epi64(_mm_and_si128(v, _mm_set1_epi64x(static_cast<std::int64_t>(0xFFFFFFFF00000000ull))),
                                        32 - 2 * W));
        const auto low_half = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves));
        const auto high_half = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
        lo = low_half | (high_half << (4 * W));
        hi = high_half >> (64 - 4 * W);
      }
#else
      [&]<std::size_t... J>(std::index_sequence<J...>) {
        (place_code<W, J>(codes[i + J], lo, hi), ...);
      }(std::make_index_sequence<8>{});
#endif
      const std::uint64_t first = acc | (lo << nacc);
      const std::uint64_t second = (hi << nacc) | ((lo >> 1) >> (63 - nacc));
      store_le64(dst, first);
      store_le64(dst + 8, second);
      dst += W;
      acc = second >> (8 * W - 64);
    }
    unsigned bits = nacc;
    for (; i < n; ++i) {
      acc |= std::uint64_t{codes[i]} << bits;
      bits += W;
      store_le64(dst, acc);
      dst += bits >> 3;
      acc >>= bits & ~7u;
      bits &= 7;
    }
    m_used = static_cast<std::size_t>(dst - m_buffer.data());
    m_acc = acc;
    m_nacc = bits;
  }
  template <unsigned W, std::size_t J>
  static void place_code(std::uint64_t code, std::uint64_t& lo, std::uint64_t& hi) {
    constexpr unsigned bit = static_cast<unsigned>(J) * W;
    if constexpr (bit + W <= 64) {
      lo |= code << bit;
    } else if constexpr (bit < 64) {
      lo |= code << bit;
      hi |= code >> (64 - bit);
    } else {
      hi |= code << (bit - 64);
    }
  }

  // The tables in one block, so that the walk reaches every one of them
  // from one register.
  struct Tables {
    // The hash (first: its slots need no offset), and the slots taken
    // since the last clear.
    std::uint32_t slots[kHashSlots];
    std::uint16_t taken[kMaxCodes];
    // The pairs with a one-byte prefix, by (prefix << 8 | byte).
    std::uint16_t pairs[kPairs];
    // The pair of each pair code in use; kNowhere for every other code
    // (the marks aside). A clear resets them all.
    std::uint32_t place[kMaxCodes];

    // The slot of key in the hash, or the empty slot where it goes; the
    // entry there (0 when empty).
    std::uint32_t find(std::uint32_t key, std::size_t& slot) const {
      slot = slot_of(key);
      std::uint32_t e = slots[slot];
      while (e != 0 && (e >> 12) != key) {
        slot = (slot + 1) & (kHashSlots - 1);
        e = slots[slot];
      }
      return e;
    }
  };
  // Enters key with its code (or a run mark) in the empty hash slot `slot`.
  void enter(Tables& t, std::size_t slot, std::uint32_t key, unsigned value) {
    t.slots[slot] = (key << 12) | value;
    t.taken[m_hash_count++] = static_cast<std::uint16_t>(slot);
  }
  std::unique_ptr<Tables> m_tables = std::make_unique<Tables>();  // zeroed
  std::size_t m_hash_count = 0;
  Runs m_clear_runs{0x00}, m_set_runs{0xFF};

  unsigned m_width = 9, m_threshold = 512, m_next = kFirstFree;
  bool m_have_prefix = false;
  unsigned m_p = 0;
  std::vector<std::uint16_t> m_codes;  // the codes of a row not yet packed
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_used = 0;
  std::uint64_t m_acc = 0;  // fewer than 8 bits wait between codes
  unsigned m_nacc = 0;
};

// From a one-byte string, which is then the byte before s, the pair array
// answers alone until a string of two or more bytes is found (its code in
// `found`, and the returned place is after it), a run of clear or set bytes
// starts (the array holds marks there; `found` 0) or the new code would
// change the width or fill the table (at `stop`). In noise nearly every
// byte comes through here.
VlzCoder::PairsEnd VlzCoder::new_pairs(const std::uint8_t* s, const std::uint8_t* stop, unsigned next,
                                       std::uint16_t* out) {
  Tables& t = *m_tables;
  unsigned found = 0;
  // The byte before and the byte, as one big-endian pair.
  auto pair_at = [](const std::uint8_t* at) {
    std::uint16_t v;
    std::memcpy(&v, at - 1, 2);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
    return std::uint32_t{v};
  };
  // A new pair: its code, and the byte before goes out.
  auto add = [&](std::uint32_t where) {
    t.pairs[where] = static_cast<std::uint16_t>(next);
    t.place[next] = where;
    ++next;
    *out++ = static_cast<std::uint16_t>(where >> 8);
  };
  for (;;) {
    // Two bytes a turn, then the last one.
    for (; s + 1 < stop; s += 2) {
      const std::uint32_t first = pair_at(s);
      if (t.place[t.pairs[first]] == first) break;
      add(first);
      const std::uint32_t second = pair_at(s + 1);
      if (t.place[t.pairs[second]] == second) {
        ++s;
        break;
      }
      add(second);
    }
    if (s + 1 == stop) {
      if (const std::uint32_t where = pair_at(s); t.place[t.pairs[where]] != where) {
        add(where);
        ++s;
      }
    }
    found = 0;
    if (s >= stop) break;
    const unsigned code = t.pairs[pair_at(s)];
    if (code < kFirstFree) break;
    found = code;
    ++s;
    // In noise the byte after a pair seldom makes a known string: straight
    // to the hash, and back to the pairs. The codes made since `stop` was
    // set are fewer than the bytes taken, so this one neither changes the
    // width nor fills the table.
    if (s == stop) break;
    const unsigned c = *s;
    const std::uint32_t key = (code << 8) | c;
    std::size_t slot;
    if (const std::uint32_t e = t.find(key, slot)) {
      found = e & 0xFFF;
      ++s;
      break;
    }
    enter(t, slot, key, next);
    ++next;
    *out++ = static_cast<std::uint16_t>(code);
    found = 0;
    ++s;
  }
  return {s, next, out, found};
}

void VlzCoder::row(const std::uint8_t* bytes, std::size_t n) {
  const std::uint8_t* s = bytes;
  const std::uint8_t* const end = bytes + n;
  if (!m_have_prefix) {
    if (n == 0) return;
    m_p = *s++;
    m_have_prefix = true;
  }
  // The state lives in locals so that the stores into the tables do not
  // make the compiler reload it.
  Tables& t = *m_tables;
  std::uint16_t* const codes = m_codes.data();
  std::uint16_t* out = codes;
  unsigned p = m_p, next = m_next, threshold = m_threshold;
  unsigned last_out = kClear;  // the last code out in this row

  while (s < end) {
    unsigned c, found;
    if (p < 256) {
      // A string's first step: the pair of its first byte and c.
      c = *s++;
      const std::uint32_t where = (p << 8) | c;
      found = t.pairs[where];
      if (t.place[found] != where) {
        if (next < kMaxCodes) {
          t.pairs[where] = static_cast<std::uint16_t>(next);
          t.place[next] = where;
        }
        goto new_string;
      }
      if (found < kFirstFree) goto run;
      p = found;
    }
    // The string's further steps, through the hash, until it ends (or
    // the row does).
    for (;;) {
      if (s == end) goto row_end;
      c = *s++;
      const std::uint32_t key = (p << 8) | c;
      std::size_t slot = slot_of(p, c);
      std::uint32_t e = t.slots[slot];
      if ((e >> 12) != key) {
        // Not at home: most often the string is new and its home empty.
        // The next slot is read along, and which of the two it takes is
        // chosen without a branch (a string one slot on is rare, and both
        // slots taken rarer still).
        const std::size_t after = (slot + 1) & (kHashSlots - 1);
        const std::uint32_t e_after = e != 0 ? t.slots[after] : 0;
        slot = e != 0 ? after : slot;
        e = e_after;
        while (e != 0 && (e >> 12) != key) {
          slot = (slot + 1) & (kHashSlots - 1);
          e = t.slots[slot];
        }
        if (e == 0) {
          if (next < kMaxCodes) enter(t, slot, key, next);
          goto new_string;
        }
      }
      found = e & 0xFFF;
      if (found < kFirstFree) goto run;
      p = found;
    }
  run:
    {
      // A run of clear or set bytes, p a string of its byte alone: one
      // jump over as much of the run as the table has.
      Runs& runs = c ? m_set_runs : m_clear_runs;
      const unsigned length = runs.length_of_code[p];
      if (length < runs.longest) {
        const std::size_t most = std::min<std::size_t>(runs.longest - length, static_cast<std::size_t>(end - s) + 1);
        // m: how many bytes from c on are c, at most `most`; eight at a time.
        std::size_t m = 1;
        const std::uint64_t all_c = c ? ~std::uint64_t{0} : 0;
        for (;;) {
          if (m + 8 > most) {
            while (m < most && s[m - 1] == c) ++m;
            break;
          }
          if (const std::uint64_t differ = core::load_le64(s + m - 1) ^ all_c) {
            m += static_cast<std::size_t>(std::countr_zero(differ)) / 8;
            break;
          }
          m += 8;
        }
        p = runs.code_of_length[length + m];
        s += m - 1;
        continue;
      }
      // The run one longer than the longest so far: its mark goes in the
      // hash, under the new code and the run's byte.
      if (next < kMaxCodes) {
        ++runs.longest;
        runs.code_of_length[runs.longest] = static_cast<std::uint16_t>(next);
        runs.length_of_code[next] = static_cast<std::uint16_t>(runs.longest);
        const std::uint32_t key = (next << 8) | c;
        std::size_t slot;
        t.find(key, slot);
        enter(t, slot, key, c ? kEnd : kClear);
      }
    }
  new_string:
    // Not in the table: the prefix goes out and (room permitting) the
    // string prefix + c became the next code.
    const unsigned assigned = next;
    next += next < kMaxCodes;
    *out++ = static_cast<std::uint16_t>(p);
    // Two single bytes out in a row: noise, most likely.
    const bool noisy = (p | last_out) < 256;
    last_out = p;
    if (assigned >= threshold) {
      // The codes so far go out at the old width.
      if (m_width < 12) {
        pack(codes, static_cast<std::size_t>(out - codes));
        ++m_width;
        threshold <<= 1;
      } else {
        *out++ = kClear;
        pack(codes, static_cast<std::size_t>(out - codes));
        m_width = 9;
        threshold = 512;
        next = kFirstFree;
        std::fill(t.place + kFirstFree, t.place + kMaxCodes, kNowhere);
        for (std::size_t k = 0; k < m_hash_count; ++k) t.slots[t.taken[k]] = 0;
        m_hash_count = 0;
        m_clear_runs.reset();
        m_set_runs.reset();
      }
      out = codes;
    }
    p = c;
    if (noisy && s < end) {
      // A single byte went out, as nearly all do in noise: the pairs
      // loop takes the bytes after it.
      const std::uint8_t* const stop = s + std::min<std::size_t>(static_cast<std::size_t>(end - s), threshold - next);
      const PairsEnd e = new_pairs(s, stop, next, out);
      s = e.s;
      next = e.next;
      out = e.out;
      p = e.found ? e.found : s[-1];
    }
  }
row_end:
  pack(codes, static_cast<std::size_t>(out - codes));
  m_p = p;
  m_next = next;
  m_threshold = threshold;
}

class VlzWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext& context) override {
    if (size.width_bytes > 0xFFFF || size.height > 0xFFFF) return WriteResult::too_large();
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
    return WriteResult::wrote(out.write(bytes.data(), bytes.size()));
  }

  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const PictureSize size = rows.size();
    std::vector<std::uint8_t> row(size.width_bytes);
    VlzCoder coder(size.width_bytes, kFlushAt);
    std::uint64_t written = 0;
    auto flush = [&] {
      if (coder.used() == 0) return true;
      const bool ok = out.write(coder.data(), coder.used());
      written += coder.used();
      coder.emptied();
      return ok;
    };
    ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
    // Rows that lie in memory are coded where they lie.
    const bool in_place = rows.rows_in_place();
    for (std::uint32_t y = 0;; ++y) {
      const std::uint8_t* bytes = row.data();
      if (in_place ? (bytes = rows.next_row_in_place()) == nullptr : !rows.next_row(row.data())) break;
      coder.row(bytes, row.size());
      if (coder.used() >= kFlushAt && !flush()) return WriteResult::output_failed();
      line_steps.reached(y + 1);
    }
    coder.finish();
    if (!flush()) return WriteResult::output_failed();

    // The block length: the six bytes after the length field and the stream.
    std::uint64_t end = out.position();
    std::uint8_t field[6] = {};
    put_le32(field, static_cast<std::uint32_t>(6 + written));
    if (!out.seek(m_length_field) || !out.write(field, sizeof field)) return WriteResult::output_failed();
    return WriteResult::wrote(out.seek(end));
  }

 private:
  // The codes go to the sink 256 KB at a time: a file system charges each
  // write a good deal besides its bytes.
  static constexpr std::size_t kFlushAt = 262144;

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

Certainty sniff_vlz(std::span<const std::uint8_t> h) {
  return begins_with(h, "VDX") && h.size() >= 6 && h[5] == kVdxPictureType ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
