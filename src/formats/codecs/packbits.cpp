/*
 * Finishes PackBits decoding past the point where unpack()'s unchecked loop stops, testing each
 * packet against the true end of the input, and encodes a row into packets. Through Unpacked the
 * decoder tells a reader how far it got, why it stopped and, for a cut packet, how many input
 * bytes the next packet needs.
 */
#include "formats/codecs/packbits.h"

#include <algorithm>
#include <cstring>

#include "core/byte_spans.h"

namespace veldra::formats {

namespace packbits {

Unpacked unpack_near_end(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Dialect dialect, Sense sense,
                         Marks marks, std::size_t used, std::size_t done) {
  const std::uint8_t* const start = in.data();
  const std::uint8_t* const end = start + in.size();
  std::uint8_t* const row = out.data();
  const std::size_t n = out.size();
  const bool invert = sense == Sense::Inverted;
  const std::uint8_t flip = invert ? 0xFF : 0x00;
  const unsigned first_run = dialect == Dialect::MacPaint ? 128 : 129;
  const std::size_t out_stop = std::min(n, marks.output);
  const std::uint8_t* const in_stop = marks.input < in.size() ? start + marks.input : end;
  const std::uint8_t* p = start + used;
  Unpacked result;
  // Near the end of the input, each packet is checked against it.
  while (done < out_stop && p < in_stop) {
    const unsigned control = *p;
    const std::size_t left = static_cast<std::size_t>(end - p) - 1;  // bytes behind the control byte
    if (control < 128) {
      const std::size_t count = control + 1;
      const std::size_t take = std::min(count, n - done);
      // The literal runs past the input while the output still has room: its bytes so far go
      // behind `done` but are not counted as written. Example: control 5 with three bytes left and
      // ten of room copies three, so need is 7 and partial 3.
      if (left < take) {
        std::memcpy(row + done, p + 1, left);
        if (invert) core::invert_bytes(row + done, row + done, left);
        result.stop = Stop::Cut;
        result.need = 1 + take;
        result.partial = left;
        break;
      }
      std::memcpy(row + done, p + 1, take);
      if (invert) core::invert_bytes(row + done, row + done, take);
      done += take;
      // Only possible once the output filled: control 9 with four bytes left and two of room
      // writes two and owes six, and p jumps to the end.
      if (count > left) {
        result.owed = count - left;
        p = end;
      } else {
        p += 1 + count;
      }
    } else if (control >= first_run) {
      if (left < 1) {
        result.stop = Stop::Cut;
        result.need = 2;
        break;
      }
      const std::size_t take = std::min<std::size_t>(257 - control, n - done);
      std::memset(row + done, p[1] ^ flip, take);
      done += take;
      p += 2;
    } else {
      ++p;
    }
  }
  result.used = static_cast<std::size_t>(p - start);
  result.written = done;
  if (result.stop == Stop::Cut || done == n) return result;
  // A mark, or the input used up at a packet's end.
  if (done >= out_stop || p < end) {
    result.stop = Stop::Mark;
  } else {
    result.stop = Stop::Cut;
    result.need = 1;
  }
  return result;
}

}  // namespace packbits

void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  const std::size_t n = row.size();
  std::size_t i = 0;
  auto run_at = [&](std::size_t at) {
    std::size_t run = 1;
    while (at + run < n && run < 128 && row[at + run] == row[at]) ++run;
    return run;
  };
  while (i < n) {
    std::size_t run = run_at(i);
    if (run >= 2) {
      // Runs of 2 to 128 give controls 255 down to 129, so 128 is never written.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three or more.
    std::size_t start = i;
    while (i < n && i - start < 128) {
      if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
    }
    out.push_back(static_cast<std::uint8_t>(i - start - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start), row.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace veldra::formats
