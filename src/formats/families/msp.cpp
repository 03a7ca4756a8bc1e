/*
 * Reads and writes Microsoft Paint MSP pictures. check_header must run first, since decode_body
 * relies on the size and version flag it stores. Version 1 rows go to the shared raw-row reader,
 * while version 2 reads a map of row lengths and unpacks each row. The writer emits only version
 * 1, and write_body uses the size kept by write_header.
 */
#include "formats/families/msp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

class MspReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) override {
    if (header.size() < kMspHeaderLength) return ReadResult::refused("the header is short");
    // Any other signature is read as version 1.
    m_version2 = std::memcmp(header.data(), "LinS", 4) == 0;
    // Width and height are little-endian words at offsets 4 and 6; width_bytes rounds up, so a
    // 13-pel width gives 2 bytes.
    const std::uint32_t width = le16(&header[4]), height = le16(&header[6]);
    if (width == 0 || height == 0) return ReadResult::refused("the picture has no size");
    info.size = {(width + 7) / 8, width, height};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (!m_version2) return read_raw_body(context, m_size);
    InputStream in(context.source);
    // The map of row lengths, one 16-bit word for each row.
    std::vector<std::uint16_t> lengths;
    // The reservation is capped at 4096, so a large stated height allocates nothing ahead of the
    // words actually read.
    lengths.reserve(std::min<std::uint32_t>(m_size.height, 4096));
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      std::uint8_t word[2];
      if (in.read(word, 2) != 2) return ReadResult::ended_early("the row map ends early");
      lengths.push_back(le16(word));
    }
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> row(m_size.width_bytes);
    std::uint64_t used = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      std::fill(row.begin(), row.end(), 0xFF);  // an empty row is white
      packed.resize(lengths[y]);
      // The packed bytes of each row are read whole from that row's entry in the map; got is
      // smaller only when the file ends.
      std::size_t got = in.read(packed.data(), packed.size());
      std::size_t x = 0;
      for (std::size_t i = 0; i < got && x < row.size();) {
        std::uint8_t type = packed[i++];
        if (type == 0) {
          // A run: count, value.
          if (i + 2 > got) break;
          // Count and value are the two bytes after the zero, and the count is clipped to what is
          // left of the row, so 00 05 AA writes five bytes of AA.
          std::size_t count = std::min<std::size_t>(packed[i], row.size() - x);
          std::memset(row.data() + x, packed[i + 1], count);
          x += count;
          i += 2;
        } else {
          // Any nonzero type is a literal of that many bytes, clipped to the bytes read and to the
          // room in the row, so 03 11 22 33 copies three bytes; i still advances by the full type,
          // which ends the loop once it passes got.
          std::size_t count = std::min({std::size_t{type}, got - i, row.size() - x});
          std::memcpy(row.data() + x, packed.data() + i, count);
          x += count;
          i += type;
        }
      }
      // A row cut short by the end of the file still shows what it has.
      bool full = context.sink.place(row.data(), row.size());
      if (got < packed.size()) return ReadResult::ended_early("the rows end early");
      // A true return from place means the picture is full, so no further rows are read.
      if (full) break;
      used += got;
      steps.reached(used);
    }
    return body_result(context.sink, m_size, "the rows end early");
  }

 private:
  PictureSize m_size;
  bool m_version2 = false;
};

class MspWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext&) override {
    const std::uint32_t pels = size.pels();
    if (pels == 0 || size.height == 0) return WriteResult::cannot_write();
    // The header keeps width and height in 16-bit words, so anything above 65535 is refused.
    if (pels > 0xFFFF || size.height > 0xFFFF) return WriteResult::too_large();
    m_size = size;
    std::array<std::uint16_t, 16> words{};
    // Stored little-endian, these two words give the bytes of the DanM signature.
    words[0] = 0x6144;  // "Da"
    words[1] = 0x4D6E;  // "nM"
    words[2] = static_cast<std::uint16_t>(pels);
    words[3] = static_cast<std::uint16_t>(size.height);
    words[4] = words[5] = 1;  // aspect of the bitmap
    words[6] = words[7] = 1;  // aspect of the printer
    words[8] = words[2];      // printer width and height
    words[9] = words[3];
    // The words of the header exclusive-or to zero.
    std::uint16_t sum = 0;
    for (int i = 0; i < 12; ++i) sum ^= words[i];
    words[12] = sum;
    std::array<std::uint8_t, kMspHeaderLength> h{};
    for (int i = 0; i < 16; ++i) put_le16(&h[2 * i], words[i]);
    return WriteResult::wrote(out.write(h.data(), h.size()));
  }

  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const std::uint32_t stored = (m_size.pels() + 7) / 8;
    // The buffer takes the larger of width_bytes and the stored length, so next_row can fill
    // width_bytes while only the stored bytes are written.
    std::vector<std::uint8_t> row(std::max(m_size.width_bytes, stored), 0);
    ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      // The row is cleared before each call, so bytes the source leaves unfilled go out as zeros.
      std::fill(row.begin(), row.end(), 0);
      rows.next_row(row.data());
      if (!out.write(row.data(), stored)) return WriteResult::output_failed();
      line_steps.reached(y + 1);
    }
    return WriteResult::written();
  }

 private:
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_msp_reader() { return std::make_unique<MspReader>(); }
std::unique_ptr<Writer> make_msp_writer() { return std::make_unique<MspWriter>(); }

Certainty sniff_msp(std::span<const std::uint8_t> h) {
  // Either signature counts as sure, though the reader also takes any other signature as version
  // 1.
  return begins_with(h, "DanM") || begins_with(h, "LinS") ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
