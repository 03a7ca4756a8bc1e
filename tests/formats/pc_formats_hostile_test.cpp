#include <gtest/gtest.h>

#include "formats/frame/bitmap.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

// Every fixture cut at many lengths and with bytes changed, through its own
// row and through GUESS: the readers stop where the data stops, never hold
// more than the picture they declared, and never touch memory they do not
// own (run this under the sanitizers).
TEST(PcFormatsHostileTest, CutAndChangedFixtures) {
  struct Case {
    const char* file;
    FormatId row;
  };
  const Case cases[] = {{"formats/macpaint/macbinary.mac", FormatId::MacPaint},
                        {"formats/macpaint/bare.mac", FormatId::MacPaint},
                        {"formats/pcx/netpbm_16.pcx", FormatId::Pcx},
                        {"formats/pcx/magick_two.dcx", FormatId::Dcx},
                        {"formats/msp/lins_v2.msp", FormatId::Msp},
                        {"formats/cut/halo.cut", FormatId::Cut},
                        {"formats/rle/medium.rle", FormatId::Rle}};
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> whole = test::read_fixture(c.file);
    for (int round = 0; round < 60; ++round) {
      std::vector<std::uint8_t> bytes = whole;
      bytes.resize(next() % (whole.size() + 1));
      for (int k = round % 4; k > 0 && !bytes.empty(); --k) bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 16);
      for (FormatId id : {c.row, FormatId::Guess}) {
        ReadSettings settings;
        settings.planes = round % 2 ? 4 : 1;
        FixedAnswers answers(true, round % 3 ? "2" : "1");
        DecodedPicture d = test::decode_as(id, bytes, answers, settings);
        EXPECT_LE(d.bitmap.bytes.size(), d.info.size.total_bytes());
      }
    }
  }
}

}  // namespace
}  // namespace veldra::formats
