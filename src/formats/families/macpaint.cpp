#include "formats/families/macpaint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/byte_spans.h"
#include "formats/codecs/packbits.h"
#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr std::size_t kMacBinaryLength = 128;
constexpr std::size_t kPaintHeaderLength = 512;

bool all_zero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

bool name_character(std::uint8_t c) { return c >= 0x41 && c <= 0x7A; }

class MacPaintReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    if (header.size() < kMacBinaryLength) return ReadResult::refused("the header is short");
    ByteSource& source = context.source;
    m_prefix.clear();
    if (all_zero(header.data() + 2, 62)) {
      // A MacBinary header blanked to zeros, or a bare picture of version 0
      // whose patterns are zero: both start with 128 zero bytes. The bare
      // picture's rows begin at 512, where the blanked file still holds the
      // filler of its MacPaint header, which is zero; rows never begin with
      // 128 zero bytes.
      std::array<std::uint8_t, kPaintHeaderLength> rest{};
      const std::size_t got = source.read(rest.data(), rest.size());
      const std::size_t bare_header = kPaintHeaderLength - kMacBinaryLength;
      if (got < bare_header) return ReadResult::refused("the header is short");
      const std::uint8_t* tail = rest.data() + bare_header;
      if (!all_zero(tail, got - bare_header)) {
        m_prefix.assign(tail, tail + (got - bare_header));
      } else if (got < rest.size()) {
        return ReadResult::refused("the header is short");
      }
    } else if (looks_like_macbinary(header)) {
      if (!source.skip(kPaintHeaderLength)) return ReadResult::refused("the header is short");
    } else if (header[0] == 0 && header[1] == 0 && header[2] == 0 && header[3] <= 5) {
      if (!source.skip(kPaintHeaderLength - kMacBinaryLength)) return ReadResult::refused("the header is short");
    } else {
      if (!context.questions.load_despite_bad_header()) return ReadResult::refused("not a MacPaint header");
      if (!source.skip(kPaintHeaderLength)) return ReadResult::refused("the header is short");
    }
    info.size = {kMacPaintWidthBytes, kMacPaintWidthBytes * 8, kMacPaintLines};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    StreamOut out(context.sink);
    // The body's bytes, the prefix first, through a buffer that keeps a
    // packet its end cuts short for the next pass.
    std::vector<std::uint8_t> input(InputStream::kChunk);
    std::size_t begin = 0;
    std::size_t end = m_prefix.size();
    std::copy(m_prefix.begin(), m_prefix.end(), input.begin());
    auto refill = [&] {
      std::copy(input.begin() + static_cast<std::ptrdiff_t>(begin), input.begin() + static_cast<std::ptrdiff_t>(end),
                input.begin());
      end -= begin;
      begin = 0;
      const std::size_t got = in.read(input.data() + end, input.size() - end);
      end += got;
      return got > 0;
    };
    // Decoded bytes: up to the end of the sink's next batch, and one packet.
    constexpr std::size_t kLongestRun = 129;
    std::vector<std::uint8_t> decoded(StreamOut::kBatch + kLongestRun);
    std::uint64_t consumed = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    // One continuous PackBits stream, cut into rows by the sink: packets that
    // a careless writer lets run over a row end still come out right. Each
    // pass stops where the sink's batch fills (it may then be full) or where
    // the busy indicator steps.
    while (!out.done()) {
      const packbits::Marks marks{static_cast<std::size_t>(steps.left(consumed)),
                                  StreamOut::kBatch - static_cast<std::size_t>(out.produced() % StreamOut::kBatch)};
      const packbits::Unpacked r = packbits::unpack({input.data() + begin, end - begin}, decoded,
                                                    packbits::Dialect::MacPaint, packbits::Sense::Inverted, marks);
      begin += r.used;
      consumed += r.used;
      std::size_t written = r.written;
      bool ended = false;
      if (r.stop == packbits::Stop::Cut && !refill()) {
        // The data ends inside a packet: a literal keeps the bytes it has.
        if (begin < end && input[begin] < 128) {
          written += r.partial;
          consumed += 1 + r.partial;
        }
        ended = true;
      }
      out.write(decoded.data(), written);
      steps.reached(consumed);
      if (ended) break;
    }
    out.flush();
    return body_result(context.sink, m_size, "the rows end early");
  }

 private:
  std::vector<std::uint8_t> m_prefix;  // body bytes read while telling the headers apart
  PictureSize m_size;
};

// CRC-16 of the MacBinary II header (polynomial 0x1021, start 0).
std::uint16_t macbinary_crc(const std::uint8_t* p, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (p[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The Macintosh name of a DOS path: the last part without its extension.
std::string mac_name(const std::string& path) {
  std::size_t start = path.find_last_of("\\/:");
  std::string name = start == std::string::npos ? path : path.substr(start + 1);
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "Untitled";
  // Readers (ours among them) take a header only when the name starts with a
  // character from "A" to "z".
  if (!name_character(static_cast<std::uint8_t>(name[0]))) name.insert(name.begin(), '_');
  if (name.size() > 63) name.resize(63);
  return name;
}

class MacPaintWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext& context) override {
    if (size.pels() > kMacPaintWidthBytes * 8 || size.height > kMacPaintLines) return WriteResult::too_large();
    m_size = size;
    m_macbinary = context.variant == 1;
    m_start = out.position();
    if (m_macbinary) {
      m_binary.fill(0);
      std::string name = mac_name(context.file_name);
      m_binary[1] = static_cast<std::uint8_t>(name.size());
      std::memcpy(&m_binary[2], name.data(), name.size());
      std::memcpy(&m_binary[65], "PNTGMPNT", 8);
      m_binary[122] = 129;  // MacBinary II
      m_binary[123] = 129;
      if (!out.write(m_binary.data(), m_binary.size())) return WriteResult::output_failed();
    }
    // Version 0: no patterns of its own, MacPaint uses its standard ones.
    std::array<std::uint8_t, kPaintHeaderLength> paint{};
    return WriteResult::wrote(out.write(paint.data(), paint.size()));
  }

  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const std::uint32_t pels = m_size.pels();
    const std::uint32_t copy = std::min(m_size.width_bytes, kMacPaintWidthBytes);
    std::vector<std::uint8_t> row(std::max<std::uint32_t>(m_size.width_bytes, 1));
    std::array<std::uint8_t, kMacPaintWidthBytes> line{};
    std::vector<std::uint8_t> packed;
    std::uint64_t body = 0;
    // Every 64 lines: a MacPaint picture has only 720.
    ProgressSteps line_steps(context.progress, 64);
    for (std::uint32_t y = 0; y < kMacPaintLines; ++y) {
      line.fill(0);  // white paper beyond the picture
      if (y < m_size.height && rows.next_row(row.data())) {
        core::invert_bytes(line.data(), row.data(), copy);
        // Pels past the picture's width stay white.
        for (std::uint32_t x = pels; x < copy * 8; ++x) line[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
      }
      packed.clear();
      packbits_encode(line, packed);
      if (!out.write(packed.data(), packed.size())) return WriteResult::output_failed();
      body += packed.size();
      line_steps.reached(y + 1);
    }
    if (!m_macbinary) return WriteResult::written();
    // The data fork is padded to a multiple of 128 bytes; its length and the
    // header check sum go into the header written first.
    std::uint64_t fork = kPaintHeaderLength + body;
    std::array<std::uint8_t, 128> pad{};
    if (fork % 128 && !out.write(pad.data(), 128 - fork % 128)) return WriteResult::output_failed();
    std::uint64_t end = out.position();
    put_be32(&m_binary[83], static_cast<std::uint32_t>(fork));
    std::uint16_t crc = macbinary_crc(m_binary.data(), 124);
    m_binary[124] = static_cast<std::uint8_t>(crc >> 8);
    m_binary[125] = static_cast<std::uint8_t>(crc);
    return WriteResult::wrote(out.seek(m_start) && out.write(m_binary.data(), m_binary.size()) && out.seek(end));
  }

 private:
  PictureSize m_size;
  bool m_macbinary = false;
  std::uint64_t m_start = 0;
  std::array<std::uint8_t, kMacBinaryLength> m_binary{};
};

}  // namespace

bool looks_like_macbinary(std::span<const std::uint8_t> header) {
  if (header.size() < kMacBinaryLength) return false;
  return static_cast<std::int8_t>(header[0]) <= 1 && name_character(header[2]) && name_character(header[65]) &&
         be32(&header[87]) == 0;
}

std::unique_ptr<Reader> make_macpaint_reader() { return std::make_unique<MacPaintReader>(); }
std::unique_ptr<Writer> make_macpaint_writer() { return std::make_unique<MacPaintWriter>(); }

Certainty sniff_macpaint(std::span<const std::uint8_t> h) {
  // A MacBinary header in front of a MacPaint document: version 0, a name,
  // type "PNTG", and the picture's own version word after the 128 bytes.
  if (h.size() >= 132 && h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[74] == 0 && begins_with(h.subspan(65), "PNTG") &&
      h[128] == 0 && h[129] == 0 && h[130] == 0 && h[131] <= 3)
    return Certainty::Sure;
  // A bare MacPaint file, or one whose MacBinary header was blanked.
  if (h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] <= 3) return Certainty::Weak;
  return Certainty::None;
}

}  // namespace veldra::formats
