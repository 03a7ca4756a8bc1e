// The one sequence every read follows (header bytes, check, begin, body)
// with the program's hooks between the steps, and the reasons writers give
// when they fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/families/bsave.h"
#include "formats/families/macpaint.h"
#include "formats/families/msp.h"
#include "formats/frame/bitmap.h"
#include "formats/frame/frame.h"

namespace veldra::formats {
namespace {

// Writes down every step it is taken through, and the size the sink was
// begun with when the body starts; refuses a header that starts with 'R'.
// Its picture is one line of two bytes, the two after the header.
class StepReader final : public Reader {
 public:
  // Keeps references to the caller's log and sink, so both must outlive the reader; traced_run
  // builds all three in one scope.
  StepReader(std::vector<std::string>& log, const BitmapSink& sink) : m_log(log), m_sink(sink) {}
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    // The logged position shows run_reader has already consumed the three header bytes before
    // calling check: "ABC" is checked at 3.
    m_log.push_back("check " + std::string(header.begin(), header.end()) + " at " +
                    std::to_string(context.source.position()));
    // Returns before info.size is set, and run_reader then calls neither after_check nor
    // decode_body, so the refused case's log stops at the check.
    if (!header.empty() && header[0] == 'R') return ReadResult::refused("R");
    info.size = {2, 0, 1};
    return ReadResult::complete();
  }
  ReadResult decode_body(ReadContext& context) override {
    // Reading the sink's declared size here shows run_reader began the sink with info.size after
    // after_check and before the body: width 2, height 1 gives "body into 2x1".
    m_log.push_back("body into " + std::to_string(m_sink.declared().width_bytes) + "x" +
                    std::to_string(m_sink.declared().height));
    // Takes the two bytes after the header as the single line; with "ABCx" only one is there, and
    // the read ends with EndedEarly.
    return read_raw_body(context, {2, 0, 1});
  }

 private:
  std::vector<std::string>& m_log;
  const BitmapSink& m_sink;
};

struct Traced {
  ReadResult result;
  std::vector<std::string> log;
};

// Runs StepReader with a header length of 3; go_on_after_check becomes after_check's return value,
// and false stops the read after the check while it still reports Complete.
Traced traced_run(const std::string& file, bool go_on_after_check) {
  Traced r;
  std::vector<std::uint8_t> bytes(file.begin(), file.end());
  MemorySource source(bytes);
  BitmapSink sink;
  FixedAnswers answers;
  ReadContext context{source, sink, answers};
  StepReader reader(r.log, sink);
  ReadHooks hooks;
  hooks.before_check = [&r] { r.log.push_back("before check"); };
  hooks.after_check = [&r, &sink, go_on_after_check](const HeaderInfo& info) {
    r.log.push_back("after check " + std::to_string(info.size.width_bytes));
    // Height 0 proves the sink has not been begun yet when after_check runs.
    EXPECT_EQ(sink.declared().height, 0u) << "the sink began before the hook";
    return go_on_after_check;
  };
  HeaderInfo info;
  r.result = run_reader(reader, 3, context, info, hooks);
  return r;
}

TEST(RunReaderTest, StepsAndHooksInOrder) {
  struct Case {
    const char* what;
    std::string file;
    bool go_on;
    ReadStatus status;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"whole read", "ABCxy", true, ReadStatus::Complete,
       {"before check", "check ABC at 3", "after check 2", "body into 2x1"}},
      {"body short", "ABCx", true, ReadStatus::EndedEarly,
       {"before check", "check ABC at 3", "after check 2", "body into 2x1"}},
      {"INFO stops after the check", "ABCxy", false, ReadStatus::Complete,
       {"before check", "check ABC at 3", "after check 2"}},
      {"refused header: no begin, no body", "RBCxy", true, ReadStatus::HeaderRefused,
       {"before check", "check RBC at 3"}},
      {"shorter than the header: nothing runs", "AB", true, ReadStatus::HeaderRefused, {}},
  };
  // For "AB", shorter than the three-byte header, no hook and no reader step runs: the log is
  // empty and the status is HeaderRefused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Traced r = traced_run(c.file, c.go_on);
    EXPECT_EQ(r.result.status, c.status);
    EXPECT_EQ(r.log, c.log);
  }
  EXPECT_EQ(traced_run("AB", true).result.detail, "the file is shorter than its header");
}

// A disk that is full after `room` bytes.
class FullSink final : public ByteSink {
 public:
  explicit FullSink(std::size_t room) : m_room(room) {}
  bool write(const std::uint8_t*, std::size_t n) override {
    // A write that would pass `room` fails whole and leaves the position unmoved, so the writer
    // sees the first write that does not fit.
    if (m_position + n > m_room) return false;
    m_position += n;
    return true;
  }
  bool seek(std::uint64_t offset) override {
    // Seeking always succeeds, even past `room`; only writes are limited.
    m_position = offset;
    return true;
  }
  std::uint64_t position() const override { return m_position; }

 private:
  std::size_t m_room;
  std::uint64_t m_position = 0;
};

Bitmap blank(std::uint32_t pels, std::uint32_t lines) {
  Bitmap b;
  // Rounds pels up to whole bytes: 577 pels gives 73 bytes and 0 pels gives 0 bytes.
  b.width_bytes = (pels + 7) / 8;
  b.width_pels = pels;
  b.height = lines;
  b.bytes.assign(std::size_t{b.width_bytes} * lines, 0);
  return b;
}

TEST(WriterTest, AFailedWriteSaysWhy) {
  struct Case {
    const char* what;
    std::unique_ptr<Writer> (*make)();
    Bitmap picture;
    int variant;
    WriteStatus status;
  };
  // The MacPaint cases bracket its limits: 577 wide or 721 high is TooLarge, while 576 x 720 is
  // written; BSAVE with variant 99 has no layout.
  const Case cases[] = {
      {"MacPaint too wide", make_macpaint_writer, blank(577, 10), 0, WriteStatus::TooLarge},
      {"MacPaint too high", make_macpaint_writer, blank(8, 721), 1, WriteStatus::TooLarge},
      {"MacPaint that fits", make_macpaint_writer, blank(576, 720), 1, WriteStatus::Written},
      {"MSP of nothing", make_msp_writer, blank(0, 0), 0, WriteStatus::CannotWrite},
      {"MSP too high", make_msp_writer, blank(8, 65536), 0, WriteStatus::TooLarge},
      {"BSAVE without a layout", make_bsave_writer, blank(8, 8), 99, WriteStatus::CannotWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteResult outcome;
    WriteContext context;
    context.variant = c.variant;
    auto writer = c.make();
    const auto bytes = encode_bitmap(*writer, c.picture, context, outcome);
    EXPECT_EQ(outcome.status, c.status);
    // encode_bitmap returns bytes exactly when the status is Written, and no value for each
    // refusal.
    EXPECT_EQ(bytes.has_value(), c.status == WriteStatus::Written);
  }
  // A disk that fills up.
  const Bitmap picture = blank(64, 64);
  FullSink full(200);
  BitmapRows rows(picture);
  auto writer = make_msp_writer();
  // The header must fit in the 200 bytes, so the failure comes from write_body running out of room
  // partway.
  ASSERT_TRUE(writer->write_header(full, picture.size(), {}).ok());
  EXPECT_EQ(writer->write_body(full, rows, {}).status, WriteStatus::OutputFailed);
}

}  // namespace
}  // namespace veldra::formats
