#include "formats/codecs/lzw.h"

#include <algorithm>
#include <cstring>

namespace veldra::formats {

LzwDecoder::LzwDecoder(int root_bits, std::size_t batch)
    : m_clear(1u << root_bits),
      m_first_width(static_cast<unsigned>(root_bits) + 1),
      m_batch(std::max<std::size_t>(batch, 1)),
      m_prefix(kMaxCodes, 0),
      m_suffix(kMaxCodes, 0),
      m_length(kMaxCodes, 1),
      m_where(kMaxCodes, 0),
      m_width(m_first_width),
      m_limit(1u << m_first_width),
      m_next(m_clear + 2),
      m_in(kInputChunk + 8, 0),
      // A batch, the longest string, and the slack of the short copies.
      m_out(m_batch + kMaxCodes + 1 + kSlack, 0) {
  for (unsigned r = 0; r < m_clear; ++r) m_suffix[r] = static_cast<std::uint8_t>(r);
}

void LzwDecoder::compact() {
  std::size_t keep = m_fill - m_read;
  if (keep) std::memmove(m_out.data(), m_out.data() + m_read, keep);
  m_base += m_read;
  m_fill = keep;
  m_read = 0;
}

// Takes code bytes one at a time (refilling the input area when it is used
// up) until `width` bits wait or the data ends.
bool LzwDecoder::refill_slow(LzwInput& input, unsigned width, std::uint64_t& bits, unsigned& nbits) {
  while (nbits < width) {
    if (m_in_pos == m_in_end) {
      if (m_input_ended) return false;
      m_in_pos = 0;
      m_in_end = input.fill(m_in.data(), kInputChunk);
      if (m_in_end == 0) {
        m_input_ended = true;
        return false;
      }
    }
    bits |= std::uint64_t{m_in[m_in_pos++]} << nbits;
    nbits += 8;
  }
  return true;
}

LzwDecoder::Status LzwDecoder::run(LzwInput& input) {
  if (m_status != Status::Ready) return m_status;
  if (m_fill - m_read >= m_batch) return Status::Ready;

  const unsigned clear = m_clear;
  const unsigned end_code = clear + 1;
  std::uint16_t* const prefix = m_prefix.data();
  std::uint8_t* const suffix = m_suffix.data();
  std::uint16_t* const length = m_length.data();
  std::uint64_t* const where = m_where.data();

  std::uint64_t bits = m_bits;
  unsigned nbits = m_nbits;
  unsigned width = m_width;
  unsigned limit = m_limit;
  unsigned next = m_next;
  int old = m_old;
  std::uint64_t old_where = m_old_where;
  Status result = Status::Ready;

  // Below `limit_fill` the window has room for one more string and the slack.
  const std::size_t limit_fill = m_out.size() - (kMaxCodes + 1 + kSlack);
  while (m_fill - m_read < m_batch) {
    if (m_fill >= limit_fill) compact();
    std::uint8_t* const out = m_out.data();
    const std::uint64_t base = m_base;
    std::size_t fill = m_fill;
    const std::size_t stop = std::min(m_read + m_batch, limit_fill);
    while (fill < stop) {
      // -- the next code
      if (nbits < width) {
        if (m_in_end - m_in_pos >= 8) {
          bits |= core::load_le64(m_in.data() + m_in_pos) << nbits;
          unsigned take = (63 - nbits) >> 3;
          m_in_pos += take;
          nbits += take * 8;
          bits &= (std::uint64_t{1} << nbits) - 1;
        } else if (!refill_slow(input, width, bits, nbits)) {
          result = Status::DataEnd;
          break;
        }
      }
      const unsigned code = static_cast<unsigned>(bits) & ((1u << width) - 1);
      bits >>= width;
      nbits -= width;

      // -- control codes
      if (code >= clear) {
        if (code == clear) {
          width = m_first_width;
          limit = 1u << width;
          next = clear + 2;
          old = -1;
          continue;
        }
        if (code == end_code) {
          result = Status::EndCode;
          break;
        }
      }
      std::uint8_t* const dst = out + fill;
      if (old < 0) {
        // The first code after a clear is a single root.
        if (code >= clear) {
          result = Status::BadCode;
          break;
        }
        *dst = static_cast<std::uint8_t>(code);
        old = static_cast<int>(code);
        old_where = base + fill;
        ++fill;
        continue;
      }

      // -- the string of the code, written in place
      unsigned source = code;  // whose string is copied
      std::size_t len;
      if (code < clear) {
        *dst = static_cast<std::uint8_t>(code);
        len = 1;
      } else {
        if (code > next || (code == next && next >= kMaxCodes)) {
          result = Status::BadCode;
          break;
        }
        // code == next: the string of the previous code and its first byte.
        if (code == next) source = static_cast<unsigned>(old);
        std::size_t slen = length[source];
        if (source < clear) {
          *dst = static_cast<std::uint8_t>(source);
        } else if (where[source] >= base) {
          const std::uint8_t* src = out + (where[source] - base);
          if (slen <= 16) {
            // Loads before stores: safe even when the source ends just
            // before dst.
            std::uint64_t a, b;
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + 8, 8);
            std::memcpy(dst, &a, 8);
            std::memcpy(dst + 8, &b, 8);
          } else {
            std::memcpy(dst, src, slen);
          }
        } else {
          // Backwards from the last byte along the prefix chain; prefixes
          // are always lower codes, so the chain ends at a root.
          std::uint8_t* p = dst + slen - 1;
          unsigned k = source;
          while (k >= clear) {
            *p-- = suffix[k];
            k = prefix[k];
          }
          *p = static_cast<std::uint8_t>(k);
        }
        len = slen;
        if (code == next) dst[len++] = dst[0];
      }

      // -- the new entry: the previous string and this string's first byte.
      // A full table takes no more entries until a clear comes.
      if (next < kMaxCodes) {
        prefix[next] = static_cast<std::uint16_t>(old);
        suffix[next] = dst[0];
        length[next] = static_cast<std::uint16_t>(length[old] + 1);
        where[next] = old_where;
        ++next;
        if (next >= limit && width < kMaxWidth) {
          ++width;
          limit <<= 1;
        }
      }
      if (code >= clear) where[code] = base + fill;
      old = static_cast<int>(code);
      old_where = base + fill;
      fill += len;
    }
    m_fill = fill;
    if (result != Status::Ready) break;
  }

  m_bits = bits;
  m_nbits = nbits;
  m_width = width;
  m_limit = limit;
  m_next = next;
  m_old = old;
  m_old_where = old_where;
  m_status = result;
  return result;
}

}  // namespace veldra::formats
