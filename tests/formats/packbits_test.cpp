#include "formats/codecs/packbits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/families/macpaint.h"
#include "formats/frame/bitmap.h"

namespace veldra::formats {
namespace {

using packbits::Dialect;
using packbits::Marks;
using packbits::Sense;
using packbits::Stop;
using packbits::Unpacked;

// PackBits a byte at a time, the way the format is described: the reference
// the word-at-a-time decoder must agree with.
Unpacked slow_unpack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, Dialect dialect,
                     Sense sense, Marks marks) {
  const std::uint8_t flip = sense == Sense::Inverted ? 0xFF : 0x00;
  const std::size_t n = out.size();
  Unpacked r;
  std::size_t i = 0, done = 0;
  auto put = [&](std::uint8_t byte) { out[done++] = static_cast<std::uint8_t>(byte ^ flip); };
  while (done < n && done < marks.output && i < in.size() && i < marks.input) {
    const std::uint8_t control = in[i];
    if (control < 128) {
      const std::size_t count = control + 1u;
      std::size_t k = 0;
      for (; k < count && done < n; ++k) {
        if (i + 1 + k >= in.size()) {
          // The input ends before the row is full: a cut packet.
          r.stop = Stop::Cut;
          r.need = 1 + std::min(count, k + (n - done));
          r.partial = k;
          done -= k;
          r.used = i;
          r.written = done;
          return r;
        }
        put(in[i + 1 + k]);
      }
      if (i + 1 + count > in.size()) {
        r.owed = i + 1 + count - in.size();
        i = in.size();
      } else {
        i += 1 + count;
      }
    } else if (control > 128 || dialect == Dialect::MacPaint) {
      if (i + 1 >= in.size()) {
        r.stop = Stop::Cut;
        r.need = 2;
        r.used = i;
        r.written = done;
        return r;
      }
      for (unsigned k = 0; k < 257u - control && done < n; ++k) put(in[i + 1]);
      i += 2;
    } else {
      i += 1;
    }
  }
  r.used = i;
  r.written = done;
  if (done == n) {
    r.stop = Stop::Full;
  } else if (done >= marks.output || i < in.size()) {
    r.stop = Stop::Mark;
  } else {
    r.stop = Stop::Cut;
    r.need = 1;
  }
  return r;
}

// Random packets (long literals, long runs, control byte 128, cut packets at
// the end) against the reference, in both dialects and senses, with rows
// shorter and longer than the data and marks here and there.
TEST(PackBitsTest, MatchesTheByteAtATimeDecoderOnRandomInput) {
  std::mt19937 random(19);
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<std::uint8_t> in(random() % 700);
    for (auto& b : in) b = static_cast<std::uint8_t>(random());
    // Some inputs favour the packets near the edges of the control range.
    if (trial % 3 == 0) {
      for (std::size_t k = 0; k < in.size(); k += 1 + random() % 40)
        in[k] = static_cast<std::uint8_t>(std::array<int, 5>{0, 127, 128, 129, 255}[random() % 5]);
    }
    const Dialect dialect = trial % 2 ? Dialect::MacPaint : Dialect::Standard;
    const Sense sense = (trial / 2) % 2 ? Sense::Inverted : Sense::AsStored;
    const std::size_t n = random() % 900;
    Marks marks;
    if (trial % 5 == 1) marks.input = 1 + random() % 300;
    if (trial % 7 == 2) marks.output = 1 + random() % 300;
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << in.size() << " bytes into " << n);

    std::vector<std::uint8_t> want(n, 0x5A), got(n, 0x5A);
    const Unpacked expected = slow_unpack(in, want, dialect, sense, marks);
    const Unpacked actual = packbits::unpack(in, got, dialect, sense, marks);
    ASSERT_EQ(actual.stop, expected.stop);
    ASSERT_EQ(actual.used, expected.used);
    ASSERT_EQ(actual.written, expected.written);
    ASSERT_EQ(actual.owed, expected.owed);
    ASSERT_EQ(actual.need, expected.need);
    ASSERT_EQ(actual.partial, expected.partial);
    const std::size_t valid = expected.written + expected.partial;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(valid), want.begin()));
  }
}

// What each dialect makes of the edge cases, one packet or two.
TEST(PackBitsTest, DialectsAndCutPackets) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::size_t room;
    Dialect dialect;
    std::vector<std::uint8_t> out;  // the bytes written, and for a cut literal the bytes it had
    Stop stop;
    std::size_t used;
  };
  const Case cases[] = {
      {"128 passed over", {0x80, 0xFE, 0x11}, 8, Dialect::Standard, {0x11, 0x11, 0x11}, Stop::Cut, 3},
      {"128 repeats 129 times", {0x80, 0x22}, 200, Dialect::MacPaint, std::vector<std::uint8_t>(129, 0x22), Stop::Cut, 2},
      {"a run clipped by the row", {0xFB, 0x33, 0x00, 0x44}, 4, Dialect::Standard, {0x33, 0x33, 0x33, 0x33}, Stop::Full, 2},
      {"a literal clipped by the row", {0x03, 1, 2, 3, 4, 0x00, 5}, 2, Dialect::Standard, {1, 2}, Stop::Full, 5},
      {"a literal cut by the data", {0x00, 9, 0x04, 1, 2}, 10, Dialect::MacPaint, {9, 1, 2}, Stop::Cut, 2},
      {"a run with no byte", {0x00, 9, 0xFE}, 10, Dialect::Standard, {9}, Stop::Cut, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out(c.room);
    const Unpacked r = packbits::unpack(c.in, out, c.dialect, Sense::AsStored);
    EXPECT_EQ(r.stop, c.stop);
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.written + r.partial)),
              c.out);
  }
}

// MacPaint steps its busy indicator at the end of the first packet that has
// used another 16 KB of the body since the last step, and stops stepping once
// the picture is full: the count a long body of odd-sized packets gives.
TEST(PackBitsTest, MacPaintStepsEvery16KBOfPacketsUntilThePictureIsFull) {
  std::vector<std::uint8_t> file(512, 0);
  file[3] = 2;
  std::vector<std::size_t> packet_ends;  // in body bytes
  std::size_t body = 0, produced = 0;
  std::mt19937 random(7);
  while (produced < 72u * 720u + 2000) {
    if (random() % 4 == 0) {
      const std::uint8_t control = static_cast<std::uint8_t>(129 + random() % 127);
      file.insert(file.end(), {control, 0x0F});
      body += 2;
      produced += 257u - control;
    } else {
      const std::size_t count = 1 + random() % 128;
      file.push_back(static_cast<std::uint8_t>(count - 1));
      for (std::size_t k = 0; k < count; ++k) file.push_back(static_cast<std::uint8_t>(random()));
      body += 1 + count;
      produced += count;
    }
    packet_ends.push_back(body);
  }
  // The reference count. The sink takes 8 KB batches, and the packet that
  // completes the batch holding the picture's last line is the last one read.
  int expected = 0;
  std::size_t stepped = 0, made = 0, at = 0;
  for (std::size_t end : packet_ends) {
    const std::uint8_t control = file[512 + at];
    at = end;
    made += control < 128 ? control + 1u : 257u - control;
    if (end - stepped >= 16384) {
      stepped = end;
      ++expected;
    }
    if (made / 8192 * 8192 >= 72u * 720u) break;
  }
  ASSERT_GT(expected, 1);

  MemorySource source(file);
  auto reader = make_macpaint_reader();
  std::vector<std::uint8_t> header(128);
  ASSERT_TRUE(source.read_exact(header.data(), header.size()));
  BitmapSink sink;
  FixedAnswers answers;
  int steps = 0;
  ReadContext context{source, sink, answers, {}, [&steps] { ++steps; }};
  HeaderInfo info;
  ASSERT_FALSE(reader->check_header(header, context, info).refused_header());
  sink.begin(info.size);
  EXPECT_TRUE(reader->decode_body(context).is_complete());
  EXPECT_EQ(steps, expected);
}

}  // namespace
}  // namespace veldra::formats
