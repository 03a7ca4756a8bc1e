/*
 * Reads one page of a DCX file: it finds that page's offset in the table of little-endian words,
 * seeks there and hands the PCX header and then the body to a PCX reader it owns. A file of
 * several pages needs a page number from the questions.
 */
#include "formats/families/dcx.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "formats/families/pcx.h"

namespace veldra::formats {

namespace {

class DcxReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    if (header.size() < kDcxTableLength) return ReadResult::refused("the page table is short");
    // Entry 0 is the file's identifying word, so pages are numbered from 1.
    auto entry = [&](std::size_t n) { return le32(&header[4 * n]); };
    std::uint32_t offset = 0;
    if (entry(1) == 0) return ReadResult::refused("the file holds no page");
    if (entry(2) == 0) {
      // One page, wherever the table puts it (after the full 4,100-byte
      // table in the files most programs write).
      offset = entry(1);
    } else {
      std::optional<std::string> typed = context.questions.page_number();
      if (!typed) return ReadResult::refused("no page chosen");
      std::uint32_t page = 0;
      // Up to three leading digits count, ending at the first other character: "12a" gives 12,
      // "1234" gives 123.
      for (std::size_t i = 0; i < typed->size() && i < 3; ++i) {
        char c = (*typed)[i];
        if (c < '0' || c > '9') break;
        page = page * 10 + static_cast<std::uint32_t>(c - '0');
      }
      if (page == 0) return ReadResult::refused("no such page");
      // The table ends at its first zero entry; later entries are not pages.
      const std::uint32_t in_header = kDcxTableLength / 4 - 1;
      for (std::uint32_t n = 1; n <= std::min(page, in_header); ++n) {
        if (entry(n) == 0) return ReadResult::refused("no such page");
      }
      offset = entry(std::min(page, in_header));
      if (page > in_header) {
        // Pages past the 63 the header holds: the table goes on in the file.
        std::uint8_t more[4];
        // Each further word replaces offset, so the last one read is the page's: page 65 reads two
        // more words.
        for (std::uint32_t n = in_header + 1; n <= page; ++n) {
          if (!context.source.read_exact(more, 4)) return ReadResult::refused("no such page");
          offset = le32(more);
          if (offset == 0) return ReadResult::refused("no such page");
        }
      }
    }
    std::array<std::uint8_t, kPcxHeaderLength> page_header{};
    if (!context.source.seek(offset) || !context.source.read_exact(page_header.data(), page_header.size())) {
      return ReadResult::refused("the page header cannot be read");
    }
    // The page's own header is judged by the PCX reader, which fills info.
    return m_pcx->check_header(page_header, context, info);
  }

  ReadResult decode_body(ReadContext& context) override { return m_pcx->decode_body(context); }

 private:
  std::unique_ptr<Reader> m_pcx = make_pcx_reader();
};

}  // namespace

std::unique_ptr<Reader> make_dcx_reader() { return std::make_unique<DcxReader>(); }

Certainty sniff_dcx(std::span<const std::uint8_t> h) {
  // Sure only when the first little-endian word equals 987654321.
  return h.size() >= 4 && le32(h.data()) == 987654321u ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
