#include "formats/families/laserjet.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/byte_spans.h"
#include "formats/codecs/packbits.h"
#include "formats/families/pcl_escape.h"
#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

using pcl::is_digit;
using pcl::is_lower_terminator;
using pcl::is_upper_terminator;
using pcl::kEsc;
using pcl::read_parameter;

// The raster rows of a LaserJet file, decoded: compression modes 0 (rows
// as they are), 1 (run-length pairs), 2 (PackBits) and 3 (delta row), and
// vertical moves over blank rows. Each row goes to the handler in printer
// sense (a set bit prints), as long as its data reaches; blank rows come
// as empty rows.
class RasterRows {
 public:
  using Handler = std::function<bool(std::span<const std::uint8_t> row)>;  // false: stop

  // `progress` steps the busy indicator every 16 KB of the file.
  RasterRows(InputStream& in, const std::function<void()>& progress)
      : m_in(in), m_steps(progress, ProgressSteps::kInputBytes), m_seed(kMaxRasterRowBytes, 0), m_data(9999) {}

  // Finds ESC "*t" n "R" and leaves the stream after it; false at the end.
  bool find_resolution() {
    int c = m_in.get();
    for (;;) {
      if (c < 0) return false;
      if (c != kEsc) {
        c = m_in.get();
        continue;
      }
      if ((c = m_in.get()) != '*') continue;
      if ((c = m_in.get()) != 't') continue;
      int value = 0;
      if (!read_parameter(m_in, m_in.get(), value, c)) continue;
      if (c == 'R') return true;
    }
  }

  // Reads rows up to the end of the file (or until the handler says stop);
  // returns how many rows were handed over.
  std::uint32_t run(const Handler& handler) {
    m_handler = handler;
    m_rows = 0;
    int c = m_in.get();
    while (c >= 0 && !m_stopped) {
      if (c != kEsc) {
        c = m_in.get();
        continue;
      }
      if ((c = m_in.get()) != '*') continue;
      if ((c = m_in.get()) != 'b') continue;
      c = group();
      m_steps.reached(m_in.position());
    }
    return m_rows;
  }

  bool broke_off() const { return m_broke_off; }

 private:
  // The parameters of one ESC "*b" group; returns the character to look at
  // next.
  int group() {
    for (;;) {
      int c = m_in.get();
      bool negative = false;
      if (c == '+' || c == '-') {
        negative = c == '-';
        c = m_in.get();
      }
      int value = 0;
      if (!read_parameter(m_in, c, value, c)) return c;
      if (c == '.') {  // a fraction is allowed and not used
        c = m_in.get();
        while (is_digit(c)) c = m_in.get();
      }
      if (negative) value = -value;
      const int letter = c | 0x20;
      if (letter == 'w') {
        if (value < 0) {
          m_stopped = true;
          return -1;
        }
        transfer(static_cast<std::size_t>(value));
      } else if (letter == 'm') {
        m_mode = value;
      } else if (letter == 'y') {
        // A vertical move: blank rows, and the seed row starts again empty.
        for (int i = 0; i < value && !m_stopped; ++i) emit(0);
        std::fill(m_seed.begin(), m_seed.end(), 0);
        m_seed_length = 0;
      }
      if (m_stopped) return -1;
      if (is_upper_terminator(c)) return m_in.get();
      if (!is_lower_terminator(c)) return c;
    }
  }

  void transfer(std::size_t n) {
    const std::size_t got = m_in.read(m_data.data(), n);
    if (got < n) m_broke_off = true;
    const std::span<const std::uint8_t> data(m_data.data(), got);
    switch (m_mode) {
      case 0:
      case 1:
      case 2: {
        std::size_t length = 0;
        if (m_mode == 0) {
          length = std::min(got, kMaxRasterRowBytes);
          std::memcpy(m_seed.data(), data.data(), length);
        } else if (m_mode == 1) {
          length = unpack_runs(data);
        } else {
          length = unpack_bits(data);
        }
        std::fill(m_seed.begin() + static_cast<std::ptrdiff_t>(length), m_seed.end(), 0);
        m_seed_length = length;
        emit(length);
        break;
      }
      case 3:
        // An empty delta row repeats the row before.
        apply_delta(data);
        emit(m_seed_length);
        break;
      default:
        // A compression this reader does not know: the row is passed over.
        break;
    }
    if (m_broke_off) m_stopped = true;
  }

  std::size_t unpack_runs(std::span<const std::uint8_t> data) {
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const std::size_t n = std::min<std::size_t>(data[i] + 1u, kMaxRasterRowBytes - out);
      std::memset(&m_seed[out], data[i + 1], n);
      out += n;
    }
    return out;
  }

  // Compression mode 2: a literal cut short by the end of the transfer
  // keeps the bytes it has.
  std::size_t unpack_bits(std::span<const std::uint8_t> data) {
    const packbits::Unpacked r = packbits::unpack(data, m_seed, packbits::Dialect::Standard, packbits::Sense::AsStored);
    return r.written + r.partial;
  }

  void apply_delta(std::span<const std::uint8_t> data) {
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < data.size()) {
      const std::uint8_t command = data[i++];
      const std::size_t count = (command >> 5) + 1u;
      std::size_t offset = command & 0x1F;
      if (offset == 31) {
        std::uint8_t more = 255;
        while (more == 255 && i < data.size()) {
          more = data[i++];
          offset += more;
        }
      }
      at += offset;
      for (std::size_t k = 0; k < count && i < data.size(); ++k, ++i, ++at) {
        if (at < kMaxRasterRowBytes) m_seed[at] = data[i];
      }
      m_seed_length = std::max(m_seed_length, std::min(at, kMaxRasterRowBytes));
    }
  }

  void emit(std::size_t length) {
    if (m_rows >= kMaxRasterRows) {
      m_stopped = true;
      return;
    }
    ++m_rows;
    if (!m_handler(std::span<const std::uint8_t>(m_seed.data(), length))) m_stopped = true;
  }

  InputStream& m_in;
  Handler m_handler;
  ProgressSteps m_steps;
  std::vector<std::uint8_t> m_seed;  // the last row, zero past its length
  std::size_t m_seed_length = 0;
  std::vector<std::uint8_t> m_data;  // the bytes of one transfer
  int m_mode = 0;
  std::uint32_t m_rows = 0;
  bool m_stopped = false;
  bool m_broke_off = false;
};

class LaserJetReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    InputStream in(context.source);
    // The pass that measures the rows does not step the busy indicator.
    const std::function<void()> no_progress;
    RasterRows rows(in, no_progress);
    if (!rows.find_resolution()) return ReadResult::refused("no raster resolution command");
    m_body = in.position();
    // One pass over the rows gives the widest row and the number of rows,
    // so that shorter rows can be completed and the size is known here.
    std::size_t widest = 0;
    const std::uint32_t count = rows.run([&widest](std::span<const std::uint8_t> row) {
      widest = std::max(widest, row.size());
      return true;
    });
    if (!context.source.seek(m_body)) return ReadResult::refused("the file cannot be read again");
    info.size = {static_cast<std::uint32_t>(widest), 0, count};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    RasterRows rows(in, context.progress);
    // Rows are inverted: a printed dot is a clear bit, and the part of a
    // short row that was not sent is white (set).
    std::vector<std::uint8_t> line(m_size.width_bytes);
    rows.run([&](std::span<const std::uint8_t> row) {
      const std::size_t n = std::min(row.size(), line.size());
      core::invert_bytes(line.data(), row.data(), n);
      std::fill(line.begin() + static_cast<std::ptrdiff_t>(n), line.end(), 0xFF);
      return !context.sink.place(line.data(), line.size());
    });
    if (rows.broke_off()) return ReadResult::ended_early("a raster row breaks off");
    return body_result(context.sink, m_size, "fewer rows than before");
  }

 private:
  std::uint64_t m_body = 0;
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_laserjet_reader() { return std::make_unique<LaserJetReader>(); }

}  // namespace veldra::formats
