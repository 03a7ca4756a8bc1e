#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "formats/codecs/modified_huffman.h"
#include "formats/codecs/row_batch.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/frame.h"

namespace veldra::formats {
namespace {

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{1});
  return v;
}

TEST(FrameTest, StreamOutSplitsAnywhereAndStopsWhenTheSinkIsFull) {
  // 3 lines of 5 bytes, written as runs and single bytes crossing lines and
  // batches; bytes past the picture are dropped.
  BitmapSink sink;
  sink.begin({5, 0, 3});
  StreamOut out(sink);
  out.fill(0xAA, 7);
  out.put(0x01);
  std::vector<std::uint8_t> tail = {2, 3, 4, 5, 6, 7, 8, 9, 10};
  out.write(tail.data(), tail.size());
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.done());
  Bitmap b = sink.take();
  ASSERT_EQ(b.height, 3u);
  std::vector<std::uint8_t> want = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(b.bytes, want);
}

TEST(FrameTest, BitmapSinkGrowsOnlyWithWhatArrives) {
  BitmapSink sink;
  sink.begin({8192, 0, 65535});  // a header that claims 512 MB
  std::vector<std::uint8_t> row(100, 0x55);
  EXPECT_FALSE(sink.place(row.data(), row.size()));
  Bitmap b = sink.take();
  EXPECT_EQ(b.height, 1u);
  EXPECT_EQ(b.bytes.size(), 8192u);
}

// Room given to a reader holds what it wrote only once handed over: rows
// written and never taken (a line that failed to decode) leave no trace.
TEST(FrameTest, BitmapSinkRoomCountsOnlyWhatIsTaken) {
  BitmapSink sink;
  sink.begin({4, 0, 5});
  std::span<std::uint8_t> room = sink.room(100);
  ASSERT_EQ(room.size(), 20u);  // no more than the picture
  std::fill(room.begin(), room.end(), 0xEE);
  EXPECT_FALSE(sink.take_room(6));  // a line and a half: the rest of the half is cleared
  EXPECT_EQ(sink.placed(), 6u);
  EXPECT_TRUE(sink.room(4).empty());  // not at a line boundary
  const std::uint8_t part[2] = {1, 2};
  sink.place(part, 2);
  const std::uint8_t line[4] = {3, 3, 3, 3};
  sink.place(line, 4);  // the third line, over bytes the room had
  Bitmap b = sink.take(true);
  ASSERT_EQ(b.height, 5u);
  const std::vector<std::uint8_t> want = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 3, 3, 3,
                                          0,    0,    0,    0,    0,    0,    0, 0};
  EXPECT_EQ(b.bytes, want);

  BitmapSink other;
  other.begin({4, 0, 5});
  room = other.room(8);
  std::fill(room.begin(), room.end(), 0xEE);  // never taken
  Bitmap nothing = other.take();
  EXPECT_EQ(nothing.height, 0u);
  EXPECT_TRUE(nothing.bytes.empty());

  // Room once the picture is complete: none.
  BitmapSink full;
  full.begin({4, 0, 1});
  EXPECT_EQ(full.line_room(), static_cast<LineRoom*>(&full));
  full.place(line, 4);
  EXPECT_TRUE(full.room(4).empty());
}

TEST(FrameTest, PlaceLineOutOfOrderReplacesWhatIsThere) {
  BitmapSink sink;
  sink.begin({2, 0, 4});
  std::uint8_t a[2] = {0xF0, 0x0F};
  std::uint8_t again[2] = {0x00, 0x3C};
  sink.place_line(3, a);
  sink.place_line(9, a);  // not in the picture: dropped
  sink.place_line(3, again);
  sink.place_line(1, a);
  Bitmap b = sink.take(true);
  ASSERT_EQ(b.height, 4u);
  EXPECT_EQ(b.line(3)[0], 0);
  EXPECT_EQ(b.line(3)[1], 0x3C);
  EXPECT_EQ(b.line(1)[0], 0xF0);
}

// The row batch makes its rows in the sink's memory when the sink lends
// some, and places rows of its own otherwise: the picture is the same.
TEST(FrameTest, RowBatchUsesLentRoomOrPlacesItsOwnRows) {
  struct Recording final : LineSink {
    void begin(const PictureSize&) override {}
    bool place(const std::uint8_t* bytes, std::size_t n) override {
      ++calls;
      got.insert(got.end(), bytes, bytes + n);
      return done();
    }
    void place_line(std::uint32_t, const std::uint8_t*) override {}
    std::uint64_t placed() const override { return got.size(); }
    bool done() const override { return got.size() >= 15; }
    std::vector<std::uint8_t> got;
    int calls = 0;
  } recording;
  EXPECT_EQ(recording.line_room(), nullptr);
  BitmapSink bitmap;
  bitmap.begin({5, 0, 3});
  ASSERT_NE(bitmap.line_room(), nullptr);
  FixedAnswers answers;
  MemorySource nothing({});
  const auto rows = counting_bytes(15);
  for (LineSink* sink : {static_cast<LineSink*>(&recording), static_cast<LineSink*>(&bitmap)}) {
    ReadContext context{nothing, *sink, answers};
    RowBatch batch(context, 5);
    if (sink == &bitmap) {
      EXPECT_EQ(batch.row(), bitmap.room(5).data());  // straight into the bitmap
    }
    for (int r = 0; r < 3; ++r) {
      std::copy(rows.begin() + 5 * r, rows.begin() + 5 * r + 5, batch.row());
      batch.commit();
    }
    EXPECT_TRUE(batch.flush());  // the picture is complete
  }
  EXPECT_EQ(recording.calls, 1);
  EXPECT_EQ(recording.got, rows);
  EXPECT_EQ(bitmap.take().bytes, rows);
}

TEST(FrameTest, RawBodyReportsEarlyEndAndKeepsWhatCame) {
  auto body = counting_bytes(25);
  MemorySource source(body);
  BitmapSink sink;
  FixedAnswers answers;
  ReadContext context{source, sink, answers};
  sink.begin({10, 0, 3});
  ReadResult r = read_raw_body(context, {10, 0, 3});
  EXPECT_EQ(r.status, ReadStatus::EndedEarly);
  EXPECT_EQ(sink.placed(), 25u);

  MemorySource whole(body);
  BitmapSink sink2;
  ReadContext context2{whole, sink2, answers};
  sink2.begin({5, 0, 4});
  EXPECT_TRUE(read_raw_body(context2, {5, 0, 4}).is_complete());
  EXPECT_EQ(sink2.take().bytes, std::vector<std::uint8_t>(body.begin(), body.begin() + 20));
}

TEST(FrameTest, InputStreamReadsAcrossChunksAndSeeks) {
  auto bytes = counting_bytes(40000);
  MemorySource source(bytes);
  InputStream in(source);
  EXPECT_EQ(in.get(), 1);
  std::vector<std::uint8_t> got(20000);
  EXPECT_EQ(in.read(got.data(), got.size()), 20000u);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(in.position(), 20001u);
  EXPECT_TRUE(in.skip(19998));
  EXPECT_EQ(in.get(), bytes[39999]);
  EXPECT_EQ(in.get(), -1);
  EXPECT_TRUE(in.at_end());
  EXPECT_TRUE(in.seek(2));
  EXPECT_EQ(in.get(), 3);
}

TEST(FrameTest, EgaPaletteValues) {
  EXPECT_EQ(ega_palette_value({0, 0, 0}), 0x00);
  EXPECT_EQ(ega_palette_value({255, 255, 255}), 0x3F);
  EXPECT_EQ(ega_palette_value({0xAA, 0, 0}), 0x04);  // top bits 2 -> 1: primary red only
  EXPECT_EQ(ega_palette_value({0x55, 0, 0}), 0x20);  // 1 -> 2: secondary red only
  EXPECT_EQ(ega_palette_value({0, 0xAA, 0xAA}), 0x03);
}

}  // namespace
}  // namespace veldra::formats
