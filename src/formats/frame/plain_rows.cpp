/*
 * Builds the one reader that the plain-row formats share. The header check tests the length first,
 * then runs the format's rule and keeps the size that the rule found. The body is then read raw at
 * that size.
 */
#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

// The header rule gives the size, the body is the rows as stored.
class PlainRowsReader final : public Reader {
 public:
  PlainRowsReader(HeaderRule rule, std::size_t header_length) : m_rule(rule), m_header_length(header_length) {}

  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) override {
    if (header.size() < m_header_length) return ReadResult::refused("the header is short");
    // The size is kept whatever the rule returns, so decode_body reads with the size the last
    // header check found.
    ReadResult result = m_rule(header, info.size);
    m_size = info.size;
    return result;
  }
  ReadResult decode_body(ReadContext& context) override { return read_raw_body(context, m_size); }

 private:
  HeaderRule m_rule;
  std::size_t m_header_length;
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_plain_rows_reader(HeaderRule rule, std::size_t header_length) {
  return std::make_unique<PlainRowsReader>(rule, header_length);
}

}  // namespace veldra::formats
