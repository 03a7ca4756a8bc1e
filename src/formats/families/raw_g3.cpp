#include "formats/families/raw_g3.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats/codecs/modified_huffman.h"
#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// The widths of fax pages: A4, B4 and A3 at 8 dots a millimetre.
constexpr std::uint32_t kPageWidths[] = {1728, 2048, 2432};
// pbmtog3 -nofixedwidth keeps a picture's own width; a first line of any
// other width up to this is taken as the width.
constexpr std::uint32_t kWidestLine = 16384;
// About forty A4 pages at fine resolution; a longer stream is cut there.
constexpr std::uint32_t kMostLines = 1u << 17;
// A fax file is read into memory whole; larger ones are refused.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 26;
// The decoder passes over runs longer than this; no single code is.
constexpr std::uint32_t kNoRunLimit = 0xFFFFFFFFu;

enum class BitOrder { MostSignificantFirst, LeastSignificantFirst };
enum class Coding { OneDimensional, TwoDimensional };
enum class LeadingEol { Required, Optional };

struct Layout {
  BitOrder order = BitOrder::MostSignificantFirst;
  Coding coding = Coding::OneDimensional;
  std::uint32_t width = kPageWidths[0];
};

std::uint8_t reversed(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

void load(fax::BitInput& in, std::span<const std::uint8_t> bytes, BitOrder order) {
  in.clear();
  if (order == BitOrder::MostSignificantFirst) {
    in.append(bytes.data(), bytes.size());
    return;
  }
  std::vector<std::uint8_t> turned(bytes.size());
  std::transform(bytes.begin(), bytes.end(), turned.begin(), reversed);
  in.append(turned.data(), turned.size());
}

// Passes over the end-of-line code in front of the first line, and in a
// two-dimensional stream the tag bit behind it, which is 1 for a line coded
// in one dimension (the first line always is). False when the stream does
// not start that way and must.
bool skip_start(fax::BitInput& in, Coding coding, LeadingEol leading) {
  const bool eol_first = in.need(12) && (in.peek64() >> 53) == 0;
  if (eol_first) {
    if (fax::skip_end_of_line(in) != fax::Framing::Line) return false;
  } else if (leading == LeadingEol::Required || coding == Coding::TwoDimensional) {
    return false;
  }
  if (coding == Coding::TwoDimensional) {
    if (!in.need(1) || (in.peek64() >> 63) != 1) return false;
    in.consume(1);
  }
  return true;
}

// The widths of the first `count` lines (or fewer) that end at an
// end-of-line code; the list stops at a line that does not, and at the
// return to control.
std::vector<std::uint32_t> line_widths(std::span<const std::uint8_t> bytes, BitOrder order, Coding coding,
                                       LeadingEol leading, std::size_t count) {
  std::vector<std::uint32_t> widths;
  fax::BitInput in;
  load(in, bytes, order);
  if (!skip_start(in, coding, leading)) return widths;
  std::vector<std::uint8_t> row(kWidestLine / 8, 0);
  fax::EolSeparatedDecoder decoder;
  while (widths.size() < count) {
    decoder.start_picture();
    std::uint64_t produced = 0;
    if (decoder.decode(in, in.limit(), row.data(), static_cast<std::uint32_t>(row.size()), kNoRunLimit, produced) !=
            fax::EolSeparatedDecoder::Status::EndOfLine ||
        produced == 0 || produced > kWidestLine)
      break;
    widths.push_back(static_cast<std::uint32_t>(produced));
  }
  return widths;
}

bool page_width(std::uint32_t pels) {
  return std::find(std::begin(kPageWidths), std::end(kPageWidths), pels) != std::end(kPageWidths);
}

// The bit order and coding under which the first line is a whole line of a
// fax page.
std::optional<Layout> page_layout(std::span<const std::uint8_t> bytes, LeadingEol leading) {
  for (Coding coding : {Coding::OneDimensional, Coding::TwoDimensional}) {
    for (BitOrder order : {BitOrder::MostSignificantFirst, BitOrder::LeastSignificantFirst}) {
      const auto widths = line_widths(bytes, order, coding, leading, 1);
      if (!widths.empty() && page_width(widths[0])) return Layout{order, coding, widths[0]};
    }
  }
  return std::nullopt;
}

// For a file named as fax whose first line fits no page: a picture at its
// own width (pbmtog3 -nofixedwidth), taken when the first two lines agree
// in the usual bit order (in the reversed order short lines of garbage
// agree too often), or a two-dimensional stream.
std::optional<Layout> own_layout(std::span<const std::uint8_t> bytes) {
  const auto own = line_widths(bytes, BitOrder::MostSignificantFirst, Coding::OneDimensional, LeadingEol::Optional, 2);
  if (!own.empty() && (own.size() == 1 || own[1] == own[0]))
    return Layout{BitOrder::MostSignificantFirst, Coding::OneDimensional, own[0]};
  for (BitOrder order : {BitOrder::MostSignificantFirst, BitOrder::LeastSignificantFirst}) {
    const auto widths = line_widths(bytes, order, Coding::TwoDimensional, LeadingEol::Required, 1);
    if (!widths.empty()) return Layout{order, Coding::TwoDimensional, widths[0]};
  }
  return std::nullopt;
}

struct Outcome {
  std::uint32_t lines = 0;
  std::string problem;  // empty: the picture is whole
};

// Decodes the lines of a one-dimensional stream, handing each to `on_line`
// as picture bytes (a set bit white); stops at the return to control, the
// end of the data, a bad code or `most_lines`.
template <typename OnLine>
Outcome decode_lines(std::span<const std::uint8_t> bytes, const Layout& layout, std::uint32_t most_lines,
                     OnLine on_line) {
  fax::BitInput in;
  load(in, bytes, layout.order);
  skip_start(in, layout.coding, LeadingEol::Optional);
  const std::uint32_t row_bytes = (layout.width + 7) / 8;
  // The decoder writes black as 1 bits; the picture wants white lit.
  const std::uint8_t last_mask =
      layout.width % 8 ? static_cast<std::uint8_t>(0xFF00u >> (layout.width % 8)) : std::uint8_t{0xFF};
  std::vector<std::uint8_t> row(row_bytes);
  auto deliver = [&]() {
    for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(~b);
    row.back() &= last_mask;
    on_line(row);
  };
  fax::EolSeparatedDecoder decoder;
  Outcome outcome;
  for (;;) {
    if (outcome.lines == most_lines) {
      outcome.problem = "the fax data goes on past " + std::to_string(most_lines) + " lines; cut there";
      return outcome;
    }
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    decoder.start_picture();
    std::uint64_t produced = 0;
    const auto status = decoder.decode(in, in.limit(), row.data(), row_bytes, kNoRunLimit, produced);
    if (status == fax::EolSeparatedDecoder::Status::EndOfLine) {
      // An end-of-line code straight behind another: the return to control.
      if (produced == 0) return outcome;
      deliver();
      ++outcome.lines;
      continue;
    }
    const std::string line_number = std::to_string(outcome.lines + 1);
    if (produced > 0) {
      deliver();
      ++outcome.lines;
    }
    if (status == fax::EolSeparatedDecoder::Status::BadCode) {
      outcome.problem = "line " + line_number + " of the fax data holds a code that is none; the picture ends there";
    } else if (produced > 0 && produced < layout.width) {
      outcome.problem = "the fax data ends inside line " + line_number;
    }
    return outcome;
  }
}

class RawG3Reader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    m_bytes.clear();
    m_size = {};
    std::uint8_t chunk[65536];
    for (;;) {
      const std::size_t got = context.source.read(chunk, sizeof chunk);
      if (got == 0) break;
      m_bytes.insert(m_bytes.end(), chunk, chunk + got);
      if (m_bytes.size() > kLargestFile)
        return ReadResult::refused("a raw fax file larger than " + std::to_string(kLargestFile >> 20) +
                                   " MB is not read");
    }
    auto layout = page_layout(m_bytes, LeadingEol::Optional);
    if (!layout) layout = own_layout(m_bytes);
    if (!layout) return ReadResult::refused("the data does not start with a line of Group 3 fax codes");
    m_layout = *layout;
    if (m_layout.coding == Coding::TwoDimensional)
      return ReadResult::refused("two-dimensional Group 3 fax (Modified READ) is not read");
    m_outcome = decode_lines(m_bytes, m_layout, kMostLines, [](const std::vector<std::uint8_t>&) {});
    if (m_outcome.lines == 0) return ReadResult::refused("no line of Group 3 fax data decodes");
    m_size.width_bytes = (m_layout.width + 7) / 8;
    m_size.width_pels = m_layout.width;
    m_size.height = m_outcome.lines;
    info.size = m_size;
    info.compression = m_layout.order == BitOrder::MostSignificantFirst
                           ? "Group 3 fax"
                           : "Group 3 fax, least significant bit first";
    info.pages = 1;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
    std::uint32_t placed = 0;
    bool full = false;
    decode_lines(m_bytes, m_layout, m_outcome.lines, [&](const std::vector<std::uint8_t>& row) {
      if (full) return;
      full = context.sink.place(row.data(), row.size());
      line_steps.reached(++placed);
    });
    if (!m_outcome.problem.empty()) return ReadResult::ended_early(m_outcome.problem);
    return body_result(context.sink, m_size, "the fax lines end early");
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  Layout m_layout;
  Outcome m_outcome;
  PictureSize m_size;
};

}  // namespace

Certainty sniff_raw_g3(std::span<const std::uint8_t> head) {
  return page_layout(head, LeadingEol::Required) ? Certainty::Weak : Certainty::None;
}

std::unique_ptr<Reader> make_raw_g3_reader() { return std::make_unique<RawG3Reader>(); }

}  // namespace veldra::formats
