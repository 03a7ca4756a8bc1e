/*
 * Identifies a file's format from its leading bytes in two ways. guess_format tests a few fixed
 * prefixes in order and falls back to MacPaint. check_verdict needs all kCheckLength bytes: it
 * tests Mac-style headers first, then walks a signature table where the first match wins.
 * GuessReader rewinds the source, peeks four bytes, picks a row with guess_format and hands both
 * the header check and the body to that row's reader, so check_header must run before decode_body.
 */
#include "formats/table/identify.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/families/isf.h"
#include "formats/families/lotus.h"
#include "formats/families/macpaint.h"
#include "formats/families/msp.h"
#include "formats/families/tiff.h"
#include "formats/families/wips.h"

namespace veldra::formats {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> sig) {
  // An empty signature always matches, and input shorter than the signature never does.
  return bytes.size() >= sig.size() && std::equal(sig.begin(), sig.end(), bytes.begin());
}

bool starts_with(std::span<const std::uint8_t> bytes, const char* text) {
  std::size_t n = std::strlen(text);
  return bytes.size() >= n && std::memcmp(bytes.data(), text, n) == 0;
}

bool is_pcx(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0x0A && b[2] == 0x01; }

// PCX of any version, as CHECK sees it (the rows' test wants version 5 or
// below).
Certainty pcx_any_version(std::span<const std::uint8_t> b) { return is_pcx(b) ? Certainty::Sure : Certainty::None; }

// A CHECK verdict: the leading bytes it wants, or a test; the rows' own
// signature tests where CHECK tests the same bytes.
struct Signature {
  std::vector<std::uint8_t> bytes;
  SignatureTest test;
  const char* verdict;
};

class GuessReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t>, ReadContext& context, HeaderInfo& info) override {
    ByteSource& source = context.source;
    std::uint8_t probe[4];
    // Rewinds first, because the caller may already have read past the start.
    if (!source.seek(0)) return ReadResult::refused("cannot go back to the start");
    std::size_t got = source.read(probe, sizeof probe);
    // Rewinds again so the chosen reader sees its header from byte 0.
    if (!source.seek(0)) return ReadResult::refused("cannot go back to the start");
    // got may be under four at end of file; the starts_with tests check the length, so short input
    // still yields a format.
    const FormatRow* row = find_format(guess_format({probe, got}));
    if (!row || !row->make_reader) return ReadResult::refused("no reader for the format it looks like");
    m_reader = row->make_reader();
    return read_and_check_header(*m_reader, row->header_length, context, info);
  }

  ReadResult decode_body(ReadContext& context) override {
    // decode_body called without a successful check_header ends early instead of dereferencing
    // null.
    if (!m_reader) return ReadResult::ended_early("no format chosen");
    return m_reader->decode_body(context);
  }

 private:
  std::unique_ptr<Reader> m_reader;
};

}  // namespace

FormatId guess_format(std::span<const std::uint8_t> b) {
  if (starts_with(b, "Dan") || starts_with(b, "LinS")) return FormatId::Msp;
  if (starts_with(b, "GIF")) return FormatId::Gif;
  if (starts_with(b, "II*") || starts_with(b, {'M', 'M', 0, '*'})) return FormatId::Tiff;
  if (is_pcx(b)) return FormatId::Pcx;
  if (starts_with(b, {0x00, 0x01, 0x00})) return FormatId::GemImg;
  // Anything unmatched, including empty input, is taken as MacPaint.
  return FormatId::MacPaint;
}

std::string check_verdict(std::span<const std::uint8_t> b) {
  // Requiring the full length keeps every fixed index below safe, up to b[131].
  if (b.size() < kCheckLength) return " Error reading header or file too small";

  // Macintosh files first.
  if (std::all_of(b.begin() + 2, b.begin() + 66, [](std::uint8_t c) { return c == 0; })) {
    return " Probably a Mac file, but binary header is zeroes";
  }
  if (looks_like_macbinary(b)) {
    if (b[128] == 0 && b[129] == 0 && b[130] == 0 && b[131] <= 5) {
      // The name goes into a field of eleven blanks.
      std::string name(11, ' ');
      // Copies name bytes up to the first zero or eleven bytes, whichever comes first; the rest
      // stay blanks.
      for (std::size_t i = 0; i < 11 && b[2 + i] != 0; ++i) name[i] = static_cast<char>(b[2 + i]);
      return " Mac header found, name is:" + name;
    }
  } else if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] <= 5) {
    return " This is a MAC file, but the binary header is missing";
  }

  static const Signature kSignatures[] = {
      {{}, sniff_msp, " Looks like a Microsoft Paint file"},  // DanM or LinS
      {{0x00, 0x01, 0x00, 0x08}, nullptr, " This might be a GEM paint file"},
      {{0x1B, 0x47}, nullptr, " This must be an RLE file"},
      {{}, pcx_any_version, " Looks like a ZSOFT PC Paintbrush file"},
      {{'V', 'D', 'X'}, nullptr, "\x07 This is an VELDRA file"},
      {{0xFD, 0x00, 0xB8}, nullptr, " This is a CGA basic BLOAD/BSAVE file"},
      {{}, sniff_wips, " This just might be Datacopy WIPS file"},  // FF FF
      {{0xFE, 0x00, 0xB8}, nullptr, " This could be a PC PAINT 1.50 PIC file"},
      {{0x34, 0x12}, nullptr, " This could be a PC PAINT 2.00 PIC file"},
      {{}, sniff_isf, " Could this be an IBM ISF file? I doubt it."},
      {{}, sniff_lotus, " This is Lotus .PIC file."},
  };
  for (const Signature& s : kSignatures) {
    // An entry with a test uses only the test, otherwise its bytes; b's minimum length keeps this
    // compare in range.
    const bool match = s.test ? s.test(b) != Certainty::None : std::equal(s.bytes.begin(), s.bytes.end(), b.begin());
    // Table order is precedence: the first entry that matches gives the verdict, even if a later
    // one also would.
    if (match) return s.verdict;
  }
  return " Unrecognizable file header";
}

std::unique_ptr<Reader> make_guess_reader() { return std::make_unique<GuessReader>(); }

}  // namespace veldra::formats
