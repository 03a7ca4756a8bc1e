/*
 * Reads and writes GEM paint images. GemReader::check_header keeps the header words in its members
 * and reports the page size. decode_body then unpacks each scan line's packets into a line buffer
 * and writes the line once, or as many times as a replication record before it asks. GemWriter
 * writes a fixed one-plane header, then inverts each page row and hands it to encode_line, which
 * picks solid runs, two-byte pattern runs or bit strings. Runs of equal rows become one
 * replication record.
 */
#include "formats/families/gem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr std::uint32_t kMaxPlanes = 32;
constexpr std::size_t kMaxPattern = 255;

class GemReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> h, ReadContext& context, HeaderInfo& info) override {
    // Bytes 0 and 1 are the version word 1, and byte 2 is the high byte of the header length,
    // which must be zero, so h[3] alone is the length in words.
    if (h.size() < 16 || h[0] != 0x00 || h[1] != 0x01 || h[2] != 0x00) {
      return ReadResult::refused("not a GEM image");
    }
    m_planes = be16(&h[4]);
    if (m_planes == 0 || m_planes > kMaxPlanes) return ReadResult::refused("a plane count the reader does not take");
    // The pattern length of pattern runs, as the header gives it; headers
    // that give none the reader takes (0 or a huge value) mean two bytes.
    std::uint16_t pattern = be16(&h[6]);
    m_pattern_length = (pattern >= 1 && pattern <= kMaxPattern) ? pattern : 2;
    std::uint32_t pels = be16(&h[12]);
    m_plane_bytes = (pels + 7) / 8;
    m_lines = be16(&h[14]);
    // Header words past the eighth (a ninth word, or an extended header)
    // are passed over.
    std::uint32_t header_words = h[3];
    // Words past the eighth lie beyond h: a length of 9 skips two more bytes, leaving the stream
    // at the first packet.
    if (header_words > 8 && !context.source.skip(std::uint64_t{header_words - 8} * 2)) {
      return ReadResult::refused("the header is short");
    }

    // Example with 640 pels, 4 planes and 200 lines: with PLANES above 1 the page is 80 bytes by
    // 800 lines; otherwise it is 320 bytes by 200 lines, with no pel width.
    if (m_planes > 1 && context.settings.planes != 1) {
      info.planes = static_cast<int>(m_planes);
      info.bits_per_pel = static_cast<int>(m_planes);
      info.size = {m_plane_bytes, pels, m_lines * m_planes};
      static constexpr std::uint8_t kGreys[4] = {0x00, 0x07, 0x38, 0x3F};
      for (int i = 0; i < 16; ++i) info.ega_palette.push_back(kGreys[i % 4]);
    } else {
      info.size = {m_plane_bytes * m_planes, m_planes == 1 ? pels : 0, m_lines};
    }
    return ReadResult::complete();
  }

  // Builds one scan line of line_bytes at a time, then writes it repeat times, until all lines are
  // out, the sink is done or the input ends.
  ReadResult decode_body(ReadContext& context) override {
    const std::size_t line_bytes = std::size_t{m_plane_bytes} * m_planes;
    const PictureSize whole{static_cast<std::uint32_t>(line_bytes), 0, m_lines};
    if (line_bytes == 0 || m_lines == 0) return ReadResult::complete();
    InputStream in(context.source);
    StreamOut out(context.sink);
    std::vector<std::uint8_t> line(line_bytes);
    std::uint8_t pattern[kMaxPattern];
    std::uint32_t done_lines = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);

    // Bytes beyond the end of the scan line are dropped: a run never
    // spills into the next line.
    std::size_t at = 0;
    // Example: with 10 bytes left in the line, a run of 12 fills 10 and sets at to line_bytes,
    // which ends the line.
    auto run = [&](std::uint8_t value, std::size_t n) {
      std::size_t take = std::min(n, line_bytes - at);
      std::memset(line.data() + at, value, take);
      at += take;
    };

    while (done_lines < m_lines && !out.done()) {
      at = 0;
      std::uint32_t repeat = 1;
      bool cut = false;
      while (at < line_bytes) {
        int c = in.get();
        if (c < 0) {
          cut = true;
          break;
        }
        if (c == 0x80) {
          // A bit string: n bytes as stored.
          int n = in.get();
          if (n < 0) {
            cut = true;
            break;
          }
          for (int i = 0; i < n; ++i) {
            int b = in.get();
            if (b < 0) {
              cut = true;
              break;
            }
            // Bytes past the line are still read, so the stream stays on packet boundaries.
            if (at < line_bytes) line[at++] = static_cast<std::uint8_t>(~b);
          }
          if (cut) break;
        } else if (c == 0x00) {
          int n = in.get();
          if (n < 0) {
            cut = true;
            break;
          }
          if (n == 0) {
            // 00 00 FF n: the line that follows stands n times.
            int b = in.get();
            if (b == 0xFF) {
              int count = in.get();
              if (count < 0) {
                cut = true;
                break;
              }
              repeat = count == 0 ? 1 : static_cast<std::uint32_t>(count);
              continue;
            }
            // Otherwise an empty pattern run; b was its first pattern byte.
            if (b < 0 || !in.skip(m_pattern_length - 1)) {
              cut = true;
              break;
            }
            continue;
          }
          // A pattern run is n copies of m_pattern_length bytes, inverted like bit strings; the
          // last copy is cut at the line's end.
          if (in.read(pattern, m_pattern_length) < m_pattern_length) {
            cut = true;
            break;
          }
          for (std::size_t i = 0; i < m_pattern_length; ++i) pattern[i] = static_cast<std::uint8_t>(~pattern[i]);
          for (int i = 0; i < n && at < line_bytes; ++i) {
            std::size_t take = std::min<std::size_t>(m_pattern_length, line_bytes - at);
            std::memcpy(line.data() + at, pattern, take);
            at += take;
          }
        } else if (c < 0x80) {
          run(0xFF, static_cast<std::size_t>(c));  // white in GEM: lit on the page
        } else {
          // Bytes 0x81 to 0xFF are black runs of c - 0x80 bytes, unlit on the page; a bare 0x80
          // was taken above as a bit string.
          run(0x00, static_cast<std::size_t>(c - 0x80));
        }
      }
      if (cut) {
        // What the last line got before the data ended stays.
        out.write(line.data(), at);
        break;
      }
      // Clamped to the lines left: with 3 lines left, a record of 10 writes 3, so the output never
      // exceeds m_lines.
      repeat = std::min(repeat, m_lines - done_lines);
      for (std::uint32_t r = 0; r < repeat; ++r) out.write(line.data(), line_bytes);
      done_lines += repeat;
      steps.reached(in.position());
    }
    out.flush();
    return body_result(context.sink, whole, "the GEM lines end early");
  }

 private:
  std::uint32_t m_planes = 1;
  std::size_t m_pattern_length = 2;
  std::uint32_t m_plane_bytes = 0;
  std::uint32_t m_lines = 0;
};

// Packets of one inverted line: solid runs for 00 and FF bytes, pattern runs
// for a two-byte pattern that stands three times or more, bit strings for
// the rest.
void encode_line(const std::uint8_t* line, std::size_t n, std::vector<std::uint8_t>& out) {
  // Counts how many times the pair line[i], line[i+1] stands in a row, up to 255. For example, 55
  // AA 55 AA 55 AA 12 gives 3. The result is 0 when fewer than two bytes are left.
  auto pattern_count = [&](std::size_t i) {
    if (i + 1 >= n) return std::size_t{0};
    std::size_t count = 1;
    while (count < 255 && i + 2 * count + 1 < n && line[i + 2 * count] == line[i] &&
           line[i + 2 * count + 1] == line[i + 1]) {
      ++count;
    }
    return count;
  };
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = line[i];
    // Solid runs are up to 127 bytes. An inverted FF byte, unlit on the page, is written as 0x80 |
    // run, and a 00 byte as the bare count.
    if (b == 0x00 || b == 0xFF) {
      std::size_t run = 1;
      while (run < 127 && i + run < n && line[i + run] == b) ++run;
      out.push_back(static_cast<std::uint8_t>(b == 0xFF ? 0x80 | run : run));
      i += run;
      continue;
    }
    std::size_t count = pattern_count(i);
    // Three copies or more become 00, the count, then the two bytes, which the reader takes back
    // with the two-byte pattern length the header sets.
    if (count >= 3) {
      out.insert(out.end(), {0x00, static_cast<std::uint8_t>(count), line[i], line[i + 1]});
      i += 2 * count;
      continue;
    }
    std::size_t start = i;
    while (i < n && i - start < 255 && line[i] != 0x00 && line[i] != 0xFF && pattern_count(i) < 3) ++i;
    out.push_back(0x80);
    out.push_back(static_cast<std::uint8_t>(i - start));
    out.insert(out.end(), line + start, line + i);
  }
}

class GemWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext&) override {
    std::uint32_t pels = size.pels();
    if (pels == 0) return WriteResult::cannot_write();
    if (pels > 0xFFFF || size.height > 0xFFFF) return WriteResult::too_large();
    // Version 1, 8 header words, 1 plane, 2-byte patterns, 85-micron pels
    // (300 per inch), width, height.
    const std::uint16_t words[8] = {1, 8, 1, 2, 85, 85, static_cast<std::uint16_t>(pels),
                                    static_cast<std::uint16_t>(size.height)};
    std::uint8_t header[16];
    for (int i = 0; i < 8; ++i) {
      header[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
      header[2 * i + 1] = static_cast<std::uint8_t>(words[i]);
    }
    return WriteResult::wrote(out.write(header, sizeof header));
  }

  // Rows are read one ahead, so a run of equal rows is counted before the row itself is encoded.
  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const std::size_t width = rows.size().width_bytes;
    std::vector<std::uint8_t> current(width), next(width), inverted(width), packets;
    bool have_current = rows.next_row(current.data());
    while (have_current) {
      // Equal lines that follow go into one vertical-replication record.
      std::size_t repeat = 1;
      bool have_next = false;
      while ((have_next = rows.next_row(next.data())) && repeat < 255 && next == current) ++repeat;
      if (repeat > 1) packets.insert(packets.end(), {0x00, 0x00, 0xFF, static_cast<std::uint8_t>(repeat)});
      std::transform(current.begin(), current.end(), inverted.begin(),
                     [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
      encode_line(inverted.data(), width, packets);
      // Packets go out in batches of at least 16384 bytes, with a progress call after each batch.
      if (packets.size() >= 16384) {
        if (!out.write(packets.data(), packets.size())) return WriteResult::output_failed();
        packets.clear();
        if (context.progress) context.progress();
      }
      have_current = have_next;
      std::swap(current, next);
    }
    return WriteResult::wrote(packets.empty() || out.write(packets.data(), packets.size()));
  }
};

}  // namespace

std::unique_ptr<Reader> make_gem_reader() { return std::make_unique<GemReader>(); }
std::unique_ptr<Writer> make_gem_writer() { return std::make_unique<GemWriter>(); }

// Stricter than check_header, which takes up to 32 planes, any pattern word and a header length up
// to 255 words.
Certainty sniff_gem(std::span<const std::uint8_t> h) {
  // Version 1, a header of 8 to 64 words, 1 to 8 planes, patterns of 1 to 8 bytes.
  const bool gem = h.size() >= 16 && be16(h.data()) == 1 && be16(h.data() + 2) >= 8 && be16(h.data() + 2) <= 64 &&
                   be16(h.data() + 4) >= 1 && be16(h.data() + 4) <= 8 && be16(h.data() + 6) >= 1 &&
                   be16(h.data() + 6) <= 8;
  return gem ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
